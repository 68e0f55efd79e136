/*
 * The main view lays out the menu bar, channel filter, table, preview and two notices through
 * computeTranslatorViewLayout. It forwards each user action from its children to the
 * TranslatorSession, and refreshes the children when the session reports changes through listener
 * calls. Key presses are mapped by viewKeyCommandFor into commands, and keys with no command go to
 * the table. Opening and saving presets go through launchFileDialog, which an injected launcher
 * can replace, and failures reach showResult or an injected presenter. updateTitle rebuilds the
 * window title and announces it only when it changes.
 */
#include "view/MidiTranslatorView.h"

#include "dialogs/AlertBox.h"
#include "dialogs/PopupCleanup.h"
#include "dialogs/PreferencesPanel.h"
#include "dialogs/SetlistPanel.h"
#include "persistence/PresetFile.h"
#include "view/PanicShortcut.h"

#include <algorithm>

namespace velmarr
{

namespace
{
    // The open and save dialogs offer both the preset extension and plain XML.
    const juce::String presetPatterns { "*.velmarr.xml;*.xml" };

    /** What the preview shows as the row's input: the stroke message with the
        input's key, or else a message made from the key itself.
    */
    std::optional<MidiMessageEvent> previewInputFor (const Mapping& row)
    {
        if (! row.input.has_value())
            return std::nullopt;

        // A stroke message with the input's key wins, so the preview shows that message as it was
        // received.
        for (const auto& message : row.stroke)
            if (sameKey (message, *row.input))
                return message;

        MidiMessageEvent event;
        event.type = row.input->type;
        event.value = row.input->value;
        event.channel = row.input->channel;
        event.signature = row.input->signature;
        event.message = juce::MidiMessage(); // F0 F7

        // The data value is copied only when the row has one, and hasDataValue marks it.
        if (row.inputDataValue.has_value())
        {
            event.dataValue = *row.inputDataValue;
            event.hasDataValue = true;
        }

        return event;
    }
}

TranslatorViewLayout computeTranslatorViewLayout (int width, int height)
{
    // Leaves an 8 px margin on every side; sizes below that clamp to 0.
    const auto w = std::max (width - 16, 0);
    const auto h = std::max (height - 16, 0);

    // Each part takes what it wants, up to what is left. A short view therefore loses space from
    // the bottom: the menu comes first, then the gap, the filter and the second gap.
    const auto menuHeight = std::min (40, h);
    auto rest = h - menuHeight;
    const auto gap1 = std::min (8, rest);
    rest -= gap1;
    // The filter is h / 10, clamped to 58 to 68: h = 600 gives 60, and h = 300 gives 58. It is
    // also capped by what is left.
    const auto filterHeight = std::min (rest, juce::jlimit (58, 68, h / 10));
    rest -= filterHeight;
    const auto gap2 = std::min (8, rest);
    rest -= gap2;

    const auto remaining = rest;
    // The preview gets 20% of what is left, but at least 130: 800 left gives 160, and 500 left
    // gives 130.
    auto previewHeight = (int) std::round ((float) remaining * 0.2f);

    if (previewHeight < 130)
        previewHeight = 130;
    else
        previewHeight = std::min (previewHeight, std::max (130, remaining / 3));

    // Even the 130 minimum yields to a short view: 100 left gives a 100 px preview and no table.
    previewHeight = std::min (previewHeight, remaining);
    // The table gets the rest, less an 8 px gap above the preview. With 800 left and a 160
    // preview, that is 640 - 8 = 632. With only 5 px of rest, the gap is 5 and the table is 0.
    const auto tableHeight = (remaining - previewHeight) - std::min (remaining - previewHeight, 8);
    const auto tableY = 8 + menuHeight + gap1 + filterHeight + gap2;

    const juce::Rectangle<int> tableBounds { 8, tableY, w, tableHeight };
    // The preview sits at the bottom of the remaining space, below the table and its gap.
    const juce::Rectangle<int> previewBounds { 8, tableY + remaining - previewHeight, w, previewHeight };
    // The settings notice is centred in the table, 16 px above its bottom, and is never wider than
    // the table less 32 or taller than the table.
    const auto noticeWidth = std::min (SettingsWriteNotice::noticeWidth, std::max (w - 32, 0));
    const auto noticeHeight = std::min (SettingsWriteNotice::noticeHeight, tableHeight);

    // The Panic notice covers no row: it lies in the right part of the Incoming
    // messages heading, where that heading's own notes are shown.
    const auto panicWidth = std::min (PanicNotice::noticeWidth, std::max (w - 210, 0));
    // The width leaves at least 210 px at the heading's left, and the height never exceeds the
    // preview's.
    const auto panicHeight = std::min (PanicNotice::noticeHeight, previewHeight);

    // The fields are the menu bar, channel filter, table, preview, settings notice and Panic
    // notice, in that order. The Panic notice sits 10 px in from the preview's right and 8 px
    // below its top.
    return { { 8, 8, w, menuHeight },
             { 8, 8 + menuHeight + gap1, w, filterHeight },
             tableBounds,
             previewBounds,
             { tableBounds.getCentreX() - noticeWidth / 2, tableBounds.getBottom() - noticeHeight - 16, noticeWidth, noticeHeight },
             { previewBounds.getRight() - 10 - panicWidth, previewBounds.getY() + 8, panicWidth, panicHeight } };
}

PresetFileDialog makeOpenPresetDialog()
{
    // The leading false marks an open dialog; launchFileDialog reads it as the saving flag.
    return { false, "Open Velmarr preset...", getDefaultPresetFolder(), presetPatterns,
             juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles };
}

PresetFileDialog makeSavePresetDialog (const juce::String& currentPresetPath)
{
    auto initialFile = getDefaultPresetFile();

    if (currentPresetPath.isNotEmpty())
    {
        // Always the default folder, never the current preset's own.
        const auto name = currentPresetPath.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);

        // A path ending in a separator yields an empty name, and the default file stays.
        if (name.isNotEmpty())
            initialFile = getDefaultPresetFolder().getChildFile (name);
    }

    return { true, "Save Velmarr preset...", initialFile, presetPatterns,
             juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                 | juce::FileBrowserComponent::warnAboutOverwriting };
}

//==============================================================================
MidiTranslatorView::MidiTranslatorView (TranslatorSession& sessionToShow)
    : session (sessionToShow),
      trafficLights ({ [this] (std::vector<juce::String>* busy) { return session.getInputMonitor().takeTraffic (busy); },
                       [this] { return session.takeOutputTraffic(); },
                       [this] { return session.getOutputConnection().hasQueuedMessages(); } },
                     [this] (const TrafficLightLevels& levels, const std::vector<juce::String>& busy) {
                         // Receives the levels and busy inputs that the three sources above give,
                         // and puts them on the menu bar.
                         showTraffic (levels, busy);
                     })
{
    addAndMakeVisible (menuBar);
    addAndMakeVisible (channelFilterPanel);
    addAndMakeVisible (table);
    addAndMakeVisible (previewPanel);
    addChildComponent (settingsWriteNotice);
    addChildComponent (panicNotice);

    // The Panic key works in Velmarr's own dialogs too, and the button behind them
    // (see panicShortcut::attachTo).
    panicShortcut::setHandler ([this] { panic(); });
    panicShortcut::setButton (&menuBar.panicButton);

    // The callbacks are wired before the listener is added and before the first refresh below.
    wireChildren();
    session.addListener (this);
    setSize (designWidth, designHeight);

    // Fills every child from the session's current state once, as the listener calls do later.
    sessionStateChanged();
    sessionDevicesChanged();
    detectedTempoChanged (session.getDetectedTempo());
    settingsWriteProblemChanged();
    showSkippedUnderLoad();
}

MidiTranslatorView::~MidiTranslatorView()
{
    panicShortcut::setButton (nullptr);
    panicShortcut::setHandler (nullptr);
    session.removeListener (this);
}

void MidiTranslatorView::panic()
{
    session.panic(); // the session tells panicked()
}

void MidiTranslatorView::panicked (int notesReleased)
{
    panicNotice.show (TranslatorSession::describePanic (notesReleased));
}

juce::DialogWindow* MidiTranslatorView::showPreferences()
{
    juce::DialogWindow::LaunchOptions options;
    // The callback may run after the view is gone; the SafePointer drops the change then.
    setUpPreferencesDialog (
        options, session.getPreferences(),
        [safe = juce::Component::SafePointer<MidiTranslatorView> (this)] (const Preferences& p) {
            if (safe != nullptr)
                safe->session.setPreferences (p);
        },
        session.getInputDevices());

    auto* window = options.launchAsync();

    if (window != nullptr)
    {
        // A dialog window sits on the desktop without a parent, so it is given the view's
        // look-and-feel.
        window->setLookAndFeel (&getLookAndFeel());
        panicShortcut::attachTo (*window);
    }

    return window;
}

juce::DialogWindow* MidiTranslatorView::showSetlist()
{
    // A second request brings the open setlist window to the front instead of opening another.
    if (setlistWindow != nullptr)
    {
        setlistWindow->toFront (true);
        return setlistWindow.getComponent();
    }

    // Files changed while the window was elsewhere are read before the list is shown.
    session.refreshSetlistFiles();

    juce::DialogWindow::LaunchOptions options;
    setUpSetlistDialog (options, session);
    auto* window = options.launchAsync();

    if (window != nullptr)
    {
        window->setLookAndFeel (&getLookAndFeel());
        panicShortcut::attachTo (*window);
        // Remembered so the next request reuses this window.
        setlistWindow = window;
    }

    return window;
}

void MidiTranslatorView::updateRowHint()
{
    const auto& model = session.getModel();
    // A stroke-without-input hint takes precedence; the encoder hint is used only when that one is
    // empty.
    auto hint = strokeWithoutInputHint (model, model.selectedRow);

    if (hint.isEmpty())
        hint = encoderHint (model, model.selectedRow);

    previewPanel.setHint (hint);
}

void MidiTranslatorView::wireChildren()
{
    menuBar.onNewPreset = [this] { newPreset(); };
    menuBar.onOpenPreset = [this] { openPreset(); };
    menuBar.onSavePreset = [this] { savePreset(); };
    menuBar.onSavePresetAs = [this] { savePresetAs(); };
    menuBar.onPanic = [this] { panic(); };
    menuBar.onPreferences = [this] { showPreferences(); };
    menuBar.onSetlist = [this] { showSetlist(); };
    menuBar.onNextSong = [this] { session.nextSong(); };
    menuBar.onPreviousSong = [this] { session.previousSong(); };
    menuBar.setlistReadout.onClick = [this] { showSetlist(); };

    menuBar.onInputDevicesChanged = [this] (std::vector<juce::String> identifiers) {
        session.chooseInputDevices (std::move (identifiers));
    };

    menuBar.onOutputDevicesChanged = [this] (std::vector<juce::String> identifiers) {
        session.chooseOutputDevices (std::move (identifiers));
    };

    menuBar.onPassthroughChannelsChanged = [this] (std::array<bool, 16> channels) { session.setPassthroughChannels (channels); };
    menuBar.onPassthroughSourcesChanged = [this] (PassthroughSources sources) { session.setPassthroughSources (sources); };
    menuBar.onTempoToCcSettingsChanged = [this] (TempoToCcSettings settings) { session.setTempoToCcSettings (settings); };
    menuBar.onTempoTestRequested = [this] { session.sendTempoTest(); };
    menuBar.onTempoOutputDeviceChanged = [this] (juce::String device) { session.setTempoOutputDevice (device); };
    menuBar.onSelectToSendChanged = [this] (bool on) { session.setSelectToSend (on); };
    menuBar.onRefreshDevicesRequested = [this] { session.refreshDevices(); };

    channelFilterPanel.onChannelToggled = [this] (int channel, bool on) { session.setListeningChannel (channel, on); };

    table.onSelectedRowChanged = [this] (int row) { session.selectRow (row); };
    table.onLearnClicked = [this] (int row) { session.learnClicked (row); };
    table.onOutputDeviceChanged = [this] (std::vector<int> rows, juce::String device) { session.setOutputDevice (rows, device); };
    table.onOutputTypeChanged = [this] (std::vector<int> rows, MidiMessageType type) { session.setOutputType (rows, type); };
    table.onSetlistActionChanged = [this] (std::vector<int> rows, SetlistAction action) { session.setSetlistAction (rows, action); };
    table.onOutputValuesChanged = [this] (std::vector<OutputValueEdit> edits) { session.applyOutputValueEdits (edits); };
    table.onOutputChannelsChanged = [this] (std::vector<OutputChannelEdit> edits) { session.applyOutputChannelEdits (edits); };
    table.onRemoveStrokes = [this] (std::vector<int> rows) { session.removeStrokes (rows); };
    table.onResponseModeChanged = [this] (std::vector<int> rows, ResponseMode mode) { session.setResponseMode (rows, mode); };
    table.onNoteLengthChanged = [this] (std::vector<int> rows, NoteLength length) { session.setNoteLength (rows, length); };
    // At most one field of the choice is applied, checked in the order mode, speed, pickup. A
    // choice with none set does nothing.
    table.onInputChoice = [this] (std::vector<int> rows, cellMenus::InputModeChoice choice) {
        if (choice.mode.has_value())
            session.setInputMode (rows, *choice.mode);
        else if (choice.speed.has_value())
            session.setRelativeSpeed (rows, *choice.speed);
        else if (choice.pickup.has_value())
            session.setPickup (rows, *choice.pickup);
    };
    table.onFeedbackChanged = [this] (std::vector<int> rows, FeedbackSettings feedback) { session.setFeedback (rows, feedback); };
    table.onOutputShapingChanged = [this] (std::vector<OutputShapingEdit> edits) { session.applyOutputShapingEdits (edits); };

    previewPanel.onMessageChosen = [this] (MidiMessageEvent event) {
        // Assigns the message to every selected row of the table.
        session.assignInputFromMessage (table.selectedRows, std::move (event));
    };

    // After a message button is clicked, the focus goes back to the table so its keys keep
    // working.
    previewPanel.onMessageButtonClicked = [this] { table.grabKeyboardFocus(); };
}

//==============================================================================
void MidiTranslatorView::paint (juce::Graphics& g)
{
    g.fillAll (colours::windowBackground);
}

void MidiTranslatorView::resized()
{
    const auto layout = computeTranslatorViewLayout (getWidth(), getHeight());
    menuBar.setBounds (layout.menuBar);
    channelFilterPanel.setBounds (layout.channelFilter);
    table.setBounds (layout.table);
    previewPanel.setBounds (layout.preview);
    settingsWriteNotice.setBounds (layout.settingsNotice);
    panicNotice.setBounds (layout.panicNotice);
}

juce::String makeWindowTitle (const juce::String& presetName, bool modified)
{
    // An empty name on an unmodified preset gives "Velmarr". A modified untitled preset gives
    // "Velmarr - Untitled (modified)".
    if (presetName.isEmpty() && ! modified)
        return "Velmarr";

    return "Velmarr - " + (presetName.isNotEmpty() ? presetName : juce::String ("Untitled"))
           + (modified ? " (modified)" : "");
}

juce::String makeWindowTitle (const juce::String& presetName, bool modified, std::optional<int> songIndex, int songCount)
{
    // With no current song, or an empty setlist, the plain form is used.
    if (! songIndex.has_value() || songCount <= 0)
        return makeWindowTitle (presetName, modified);

    // The song index is zero-based and shown one-based. Name "Gig", index 2 of 5, modified gives
    // "Velmarr - Gig (3/5) (modified)".
    return "Velmarr - " + presetName + " (" + juce::String (*songIndex + 1) + "/" + juce::String (songCount) + ")"
           + (modified ? " (modified)" : "");
}

ViewKeyCommand viewKeyCommandFor (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    // Any combination with Alt is left alone.
    if (mods.isAltDown())
        return ViewKeyCommand::none;

    // Command-PageDown and Command-PageUp switch songs; with Shift added they do nothing here.
    if (mods.isCommandDown() && ! mods.isShiftDown() && code == juce::KeyPress::pageDownKey)
        return ViewKeyCommand::nextSong;

    if (mods.isCommandDown() && ! mods.isShiftDown() && code == juce::KeyPress::pageUpKey)
        return ViewKeyCommand::previousSong;

    // Only plain Escape stops learning; with Command or Shift it is ignored.
    if (code == juce::KeyPress::escapeKey)
        return mods.isCommandDown() || mods.isShiftDown() ? ViewKeyCommand::none : ViewKeyCommand::stopLearning;

    // The remaining commands need Command and a key code between 1 and 255.
    if (! mods.isCommandDown() || code <= 0 || code >= 256)
        return ViewKeyCommand::none;

    const auto shift = mods.isShiftDown();

    // Lowercasing lets an upper-case code match too. Command-Shift-Z redoes like Command-Y, and
    // Command-Shift-S is Save As.
    switch (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code))
    {
        case 'z': return shift ? ViewKeyCommand::redo : ViewKeyCommand::undo;
        case 'y': return shift ? ViewKeyCommand::none : ViewKeyCommand::redo;
        case 'n': return shift ? ViewKeyCommand::none : ViewKeyCommand::newPreset;
        case 'o': return shift ? ViewKeyCommand::none : ViewKeyCommand::openPreset;
        case 's': return shift ? ViewKeyCommand::savePresetAs : ViewKeyCommand::savePreset;
        case 'p': return shift ? ViewKeyCommand::none : ViewKeyCommand::panic;
        case ',': return shift ? ViewKeyCommand::none : ViewKeyCommand::preferences;
        default: break;
    }

    return ViewKeyCommand::none;
}

bool MidiTranslatorView::keyPressed (const juce::KeyPress& key)
{
    switch (viewKeyCommandFor (key))
    {
        case ViewKeyCommand::undo: session.undo(); return true;
        case ViewKeyCommand::redo: session.redo(); return true;
        case ViewKeyCommand::newPreset: newPreset(); return true;
        case ViewKeyCommand::openPreset: openPreset(); return true;
        case ViewKeyCommand::savePreset: savePreset(); return true;
        case ViewKeyCommand::savePresetAs: savePresetAs(); return true;
        case ViewKeyCommand::panic: panic(); return true;
        case ViewKeyCommand::preferences: showPreferences(); return true;
        case ViewKeyCommand::nextSong: session.nextSong(); return true;
        case ViewKeyCommand::previousSong: session.previousSong(); return true;

        case ViewKeyCommand::stopLearning:
            // Escape is consumed only while a row is learning; otherwise it returns false and
            // passes on.
            if (! session.getModel().learningRow.has_value())
                return false;

            session.stopLearning();
            return true;

        case ViewKeyCommand::none: break;
    }

    // The table's keys (rows up and down, removing strokes) work wherever the
    // keyboard focus is, for instance on a button of the menu bar after a click.
    return table.keyPressed (key);
}

void MidiTranslatorView::sessionStateChanged()
{
    // Pushes the whole session state into the children, whatever changed.
    menuBar.setPassthroughChannels (session.getPassthroughChannels());
    menuBar.setPassthroughSources (session.getPassthroughSources());
    menuBar.setTempoToCcSettings (session.getTempoToCcSettings());
    menuBar.setTempoOutputDevice (session.getTempoOutputDevice());
    menuBar.setSelectToSend (session.isSelectToSendOn());

    channelFilterPanel.setListeningChannels (session.getListeningChannels());

    const auto& model = session.getModel();
    table.setMappings (model.rows, model.selectedRow);

    // One flag per row, where index r is row r.
    std::vector<bool> waiting (model.rows.size());

    for (size_t r = 0; r < waiting.size(); ++r)
        waiting[r] = session.isWaitingForPickup ((int) r);

    table.setPickupWaiting (std::move (waiting));

    // An invalid selection clears the preview's messages and its input.
    if (model.isValidRow (model.selectedRow))
    {
        const auto& row = model.rows[(size_t) model.selectedRow];
        previewPanel.setMessages (row.stroke);
        previewPanel.setRowInput (model.selectedRow, previewInputFor (row));
    }
    else
    {
        previewPanel.setMessages ({});
        previewPanel.setRowInput (model.selectedRow, std::nullopt);
    }

    updateRowHint();

    updateTitle();
}

void MidiTranslatorView::updateTitle()
{
    const auto& setlist = session.getSetlist();
    menuBar.setSetlistReadout (makeSetlistReadout (setlist));

    // The title is rebuilt each time but announced only on change, so listeners rename the window
    // only then.
    if (auto title = makeWindowTitle (session.getPresetName(), session.isModified(), setlist.getCurrent(), setlist.size());
        title != windowTitle)
    {
        windowTitle = std::move (title);

        if (onWindowTitleChanged != nullptr)
            onWindowTitleChanged (windowTitle);
    }
}

void MidiTranslatorView::setlistChanged()
{
    updateTitle();
}

void MidiTranslatorView::showSkippedUnderLoad()
{
    auto& monitor = session.getInputMonitor();
    previewPanel.setSkippedUnderLoad (monitor.getSupersededCount(), monitor.getLostCount());
}

void MidiTranslatorView::skippedUnderLoadChanged()
{
    // The first growth shows at once; more within half a second shows when it ends.
    if (skippedCountsTimer.isTimerRunning())
        return;

    // Shows the counts now and starts the 500 ms timer that the check above waits on.
    showSkippedUnderLoad();
    skippedCountsTimer.startTimer (500);
}

void MidiTranslatorView::midiTraffic (const MidiMessageEvent* incoming)
{
    // Every event lights the traffic lights; only incoming ones update the preview's latest value.
    trafficLights.trafficFlowed();

    if (incoming != nullptr)
        previewPanel.showLatestValue (*incoming);
}

void MidiTranslatorView::showTraffic (const TrafficLightLevels& levels, const std::vector<juce::String>& busyInputs)
{
    menuBar.midiInButton.setTrafficLevel (levels.in);
    menuBar.midiOutButton.setTrafficLevel (levels.out);
    menuBar.midiInButton.noteBusyDevices (busyInputs);
    // The skipped counts are refreshed with each traffic-light update as well.
    showSkippedUnderLoad();
}

void MidiTranslatorView::sessionDevicesChanged()
{
    menuBar.setAvailableInputDevices (session.getInputDevices());
    menuBar.setAvailableOutputDevices (session.getOutputDevices());

    std::vector<OutputDestination> destinations;

    // Lists each chosen output together with whether it is present now.
    for (const auto& name : session.getChosenOutputNames())
        destinations.push_back ({ name, session.isOutputPresent (name) });

    // The table gets a copy, and the menu bar takes the vector itself.
    table.setOutputDestinations (destinations);
    menuBar.setOutputDestinations (std::move (destinations));

    // Feedback goes to any output present, chosen or not.
    std::vector<juce::String> feedbackOutputs;

    for (const auto& entry : session.getOutputDevices())
        if (! entry.missing && std::find (feedbackOutputs.begin(), feedbackOutputs.end(), entry.name) == feedbackOutputs.end())
            feedbackOutputs.push_back (entry.name);

    table.setFeedbackOutputs (std::move (feedbackOutputs));
}

void MidiTranslatorView::detectedTempoChanged (std::optional<int> bpm)
{
    menuBar.setDetectedTempo (bpm);
}

void MidiTranslatorView::settingsWriteProblemChanged()
{
    // With no problem, the notice is hidden.
    if (const auto problem = session.getSettingsWriteProblem())
        settingsWriteNotice.showProblem (problem->folder, problem->reason);
    else
        settingsWriteNotice.setVisible (false);
}

//==============================================================================
void MidiTranslatorView::newPreset()
{
    session.newPreset();
}

void MidiTranslatorView::openPreset()
{
    // The completion takes the view as a parameter, because launchFileDialog calls it only while
    // the view exists.
    launchFileDialog (makeOpenPresetDialog(), [] (MidiTranslatorView& view, juce::File chosen) {
        view.openPresetChosen (chosen);
    });
}

void MidiTranslatorView::openPresetChosen (const juce::File& chosen)
{
    // An empty path, as from a cancelled dialog, does nothing.
    if (chosen.getFullPathName().isNotEmpty())
        showResult (session.openPreset (chosen));
}

void MidiTranslatorView::savePreset()
{
    const auto& current = session.getCurrentPresetPath();

    // Saves over the current file without asking; with no current file it falls back to Save As.
    if (current.isNotEmpty())
        showResult (session.savePreset (juce::File (current)));
    else
        savePresetAs();
}

void MidiTranslatorView::savePresetAs()
{
    launchFileDialog (makeSavePresetDialog (session.getCurrentPresetPath()), [] (MidiTranslatorView& view, juce::File chosen) {
        view.savePresetAsChosen (chosen);
    });
}

void MidiTranslatorView::savePresetAsChosen (const juce::File& chosen)
{
    // A path without a file name part is ignored as well.
    if (chosen.getFullPathName().isNotEmpty() && chosen.getFileName().isNotEmpty())
        showResult (session.savePreset (chosen));
}

// An injected launcher replaces the system chooser in launchFileDialog.
void MidiTranslatorView::setFileDialogLauncher (FileDialogLauncher launcher)
{
    fileDialogLauncher = std::move (launcher);
}

// An injected presenter replaces the alert box in showResult.
void MidiTranslatorView::setErrorPresenter (std::function<void (const juce::String&)> presenter)
{
    errorPresenter = std::move (presenter);
}

void MidiTranslatorView::launchFileDialog (const PresetFileDialog& dialog,
                                           std::function<void (MidiTranslatorView&, juce::File)> completion)
{
    // The dialog may outlive the view: its answer only counts while the view exists.
    auto finish = [safeThis = juce::Component::SafePointer<MidiTranslatorView> (this),
                   completion = std::move (completion)] (juce::File chosen) {
        if (auto* view = safeThis.getComponent())
            completion (*view, std::move (chosen));
    };

    if (fileDialogLauncher != nullptr)
    {
        // The injected launcher receives the guarded completion, not the raw one.
        fileDialogLauncher (dialog, std::move (finish));
        return;
    }

    // The view holds the chooser so it stays alive while its asynchronous dialog is open; a later
    // dialog replaces it. The final true asks for the system's own dialog where there is one.
    fileChooser = std::make_shared<juce::FileChooser> (dialog.title, dialog.initialLocation, dialog.patterns, true);
    // The raw pointer identifies this chooser for the release below.
    const auto* launched = fileChooser.get();

    fileChooser->launchAsync (dialog.flags,
                              [safeThis = juce::Component::SafePointer<MidiTranslatorView> (this),
                               finish = std::move (finish), launched] (const juce::FileChooser& chooser) {
                                  // Passes the view pointer, which is null once the view is gone.
                                  repaintAfterPopup (safeThis.getComponent());
                                  finish (chooser.getResult());

                                  // Released once the chooser has returned from this call, and only if no
                                  // other dialog has replaced it meanwhile.
                                  juce::MessageManager::callAsync ([safeThis, launched] {
                                      if (safeThis != nullptr && safeThis->fileChooser.get() == launched)
                                          safeThis->fileChooser.reset();
                                  });
                              });

    // Velmarr's own dialog, where the system offers none, opens without the
    // keyboard: it goes to the name box or the file list at once, and again
    // once the window system has shown the dialog. Panic works there too.
    const auto focus = [saving = dialog.saving] {
        if (auto* modal = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent()))
        {
            panicShortcut::attachTo (*modal);
            focusFileDialog (*modal, saving);
        }
    };

    // Tried at once and again 150 ms later. When no FileChooserDialogBox is modal, as with a
    // system dialog, both calls do nothing.
    focus();
    juce::Timer::callAfterDelay (150, focus);
}

void MidiTranslatorView::showResult (const juce::Result& result)
{
    // Success shows nothing.
    if (result.wasOk())
        return;

    if (errorPresenter != nullptr)
    {
        errorPresenter (result.getErrorMessage());
        return;
    }

    showAlertBox (juce::MessageBoxOptions()
                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                      .withTitle ("Velmarr")
                      .withMessage (result.getErrorMessage())
                      .withButton ("OK")
                      .withAssociatedComponent (this),
                  [safeThis = juce::Component::SafePointer<MidiTranslatorView> (this)] (int) {
                      // Repaints once the alert closes, and only while the view exists.
                      repaintAfterPopup (safeThis.getComponent());
                  });
}

} // namespace velmarr
