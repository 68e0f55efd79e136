/*
 * Carries the translator view's behaviour: it lays out the four children, wires their callbacks to
 * the engine and its model, and runs the preset Open, Save and Save As commands. User actions
 * follow one path: a child's callback changes the engine or model, refreshChildren pushes the
 * whole state back into every child, and storeAppSettings marks the settings as changed. The
 * constructor restores the settings file before the first refresh. The restoringState flag keeps a
 * state restore from counting as a user change. File dialogs and error messages go through
 * replaceable launchers, so tests can answer them without any windows.
 */
#include "ui/MidiTranslatorView.h"

#include "persistence/PresetFile.h"

#include <algorithm>

namespace velmarr
{

namespace
{
    const juce::String openFailedMessage { "Could not open the selected Velmarr preset." };
    const juce::String saveFailedMessage { "Could not save the Velmarr preset." };
    // Both dialogs accept these two patterns.
    const juce::String presetPatterns { "*.velmarr.xml;*.xml" };

    /** What the preview shows as the row's input: the stroke message with the
        input's key, or else a message made from the key itself.
    */
    std::optional<MidiMessageEvent> previewInputFor (const Mapping& row)
    {
        // A row with no learned input has nothing to preview.
        if (! row.input.has_value())
            return std::nullopt;

        // A stroke message with the same key as the input is preferred, so that the preview shows
        // the bytes that were really received.
        for (const auto& message : row.stroke)
            if (sameKey (message, *row.input))
                return message;

        // Without such a message, an event is built from the stored key alone.
        MidiMessageEvent event;
        event.type = row.input->type;
        event.value = row.input->value;
        event.channel = row.input->channel;
        event.signature = row.input->signature;
        event.message = juce::MidiMessage(); // F0 F7

        // The data value is copied only when the row stores one.
        if (row.inputDataValue.has_value())
        {
            event.dataValue = *row.inputDataValue;
            event.hasDataValue = true;
        }

        return event;
    }

    // A saved channel set wins; otherwise the single 1-based channel setting is used, clamped, so
    // 20 turns on index 15 and a missing value turns on channel 1.
    std::array<bool, 16> restoredPassthroughChannels (const AppSettings& settings)
    {
        std::array<bool, 16> channels {};

        if (settings.passthroughChannels.has_value())
            channels = *settings.passthroughChannels;
        else
            channels[(size_t) juce::jlimit (0, 15, settings.passthroughChannel.value_or (1) - 1)] = true;

        // At least one channel stays on, even when the saved set had every channel off.
        if (std::none_of (channels.begin(), channels.end(), [] (bool on) { return on; }))
            channels[0] = true;

        return channels;
    }
}

// At the design size 1253 x 834: h is 818, the menu gets 40, the filter gets jlimit (58, 68, 81) =
// 68, and after two 8-pixel gaps 694 remain. The preview gets round (138.8) = 139 at y 687. The
// table starts at y 132 and gets 694 - 139 - 8 = 547.
TranslatorViewLayout computeTranslatorViewLayout (int width, int height)
{
    const auto w = std::max (width - 16, 0);
    const auto h = std::max (height - 16, 0);

    // Every band takes only what is left, so a tiny window gives later bands zero height rather
    // than negative height.
    const auto menuHeight = std::min (40, h);
    auto rest = h - menuHeight;
    const auto gap1 = std::min (8, rest);
    rest -= gap1;
    const auto filterHeight = std::min (rest, juce::jlimit (58, 68, h / 10));
    rest -= filterHeight;
    const auto gap2 = std::min (8, rest);
    rest -= gap2;

    const auto remaining = rest;
    auto previewHeight = (int) std::round ((float) remaining * 0.2f);

    // The preview never drops below 130 pixels while that much space remains; above that it is
    // capped at a third of the remaining height.
    if (previewHeight < 130)
        previewHeight = 130;
    else
        previewHeight = std::min (previewHeight, std::max (130, remaining / 3));

    // In a very small window the preview takes all that remains and the table gets 0.
    previewHeight = std::min (previewHeight, remaining);
    // The 8-pixel gap between table and preview comes out of the table, but only as far as the
    // table has height to give.
    const auto tableHeight = (remaining - previewHeight) - std::min (remaining - previewHeight, 8);
    const auto tableY = 8 + menuHeight + gap1 + filterHeight + gap2;

    return { { 8, 8, w, menuHeight },
             { 8, 8 + menuHeight + gap1, w, filterHeight },
             { 8, tableY, w, tableHeight },
             { 8, tableY + remaining - previewHeight, w, previewHeight } };
}

PresetFileDialog makeOpenPresetDialog()
{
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

        if (name.isNotEmpty())
            initialFile = getDefaultPresetFolder().getChildFile (name);
    }

    return { true, "Save Velmarr preset...", initialFile, presetPatterns,
             juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                 | juce::FileBrowserComponent::warnAboutOverwriting };
}

//==============================================================================
MidiTranslatorView::MidiTranslatorView() : MidiTranslatorView (Options {})
{
}

// The callback references bind to the engine's own members, which is why the engine is declared
// first. The settings writer is given a function that snapshots the current settings on demand.
MidiTranslatorView::MidiTranslatorView (Options options)
    : engine (std::move (options.batchTimer), std::move (options.clock)),
      onPassthroughMessage (engine.onPassthroughMessage),
      onOutputMessage (engine.onOutputMessage),
      settingsWriter (std::make_unique<AppSettingsWriter> ([this] { return captureAppSettings(); },
                                                           AppSettingsWriter::writeToFile (getAppSettingsFile()),
                                                           std::move (options.settingsTimer)))
{
    addAndMakeVisible (menuBar);
    addAndMakeVisible (channelFilterPanel);
    addAndMakeVisible (table);
    addAndMakeVisible (previewPanel);
    // The filter panel gets the engine's initial listening channels before any settings are
    // restored.
    channelFilterPanel.setListeningChannels (engine.listeningChannels);

    wireChildren();
    // The restore sets passthrough, tempo and Select to Send directly, without a refresh; the
    // refresh below pushes them to the menu bar.
    restoreAppSettings();
    setSize (designWidth, designHeight);
    refreshChildren();
}

MidiTranslatorView::~MidiTranslatorView()
{
    // No batch may close once the view starts going away.
    engine.getBatchTimer().stop();
    // Any pending settings change is written while every member it captures still exists.
    settingsWriter->flush();
}

void MidiTranslatorView::wireChildren()
{
    // The engine refreshes the children on its own changes and asks for a settings save, which is
    // skipped while a state is being restored.
    engine.onRefresh = [this] { refreshChildren(); };
    engine.onSave = [this] { storeAppSettings (false); };

    menuBar.onNewPreset = [this] { newPreset(); };
    menuBar.onOpenPreset = [this] { openPreset(); };
    menuBar.onSavePreset = [this] { savePreset(); };
    menuBar.onSavePresetAs = [this] { savePresetAs(); };

    menuBar.onInputDevicesChanged = [this] (std::vector<juce::String> identifiers)
    {
        // The identifiers are stored before they are moved into the outward callback.
        midiInputIdentifiers = identifiers;
        storeAppSettings (false);

        if (onInputDevicesChanged != nullptr)
            onInputDevicesChanged (std::move (identifiers));
    };

    menuBar.onOutputDevicesChanged = [this] (std::vector<juce::String> identifiers)
    {
        // Only the first output is kept; an empty list means no output device.
        const auto identifier = identifiers.empty() ? juce::String() : identifiers.front();
        midiOutputIdentifier = identifier;
        storeAppSettings (false);

        if (onOutputDeviceChanged != nullptr)
            onOutputDeviceChanged (identifier);
    };

    menuBar.onPassthroughChannelsChanged = [this] (std::array<bool, 16> channels)
    {
        engine.passthroughChannels = channels;
        storeAppSettings (false);

        if (onPassthroughChannelsChanged != nullptr)
            onPassthroughChannelsChanged (channels);
    };

    menuBar.onTempoToCcSettingsChanged = [this] (TempoToCcSettings settings)
    {
        tempoToCc = settings;
        storeAppSettings (false);

        if (onTempoToCcSettingsChanged != nullptr)
            onTempoToCcSettingsChanged (settings);
    };

    menuBar.onTempoTestRequested = [this]
    {
        if (onTempoTestRequested != nullptr)
            onTempoTestRequested();
    };

    menuBar.onSelectToSendChanged = [this] (bool on)
    {
        engine.selectToSend = on;
        storeAppSettings (false);
    };

    menuBar.onRefreshDevicesRequested = [this]
    {
        if (onRefreshDevicesRequested != nullptr)
            onRefreshDevicesRequested();
    };

    channelFilterPanel.onChannelToggled = [this] (int channel, bool on)
    {
        // Channels are 1-based; out-of-range values are ignored, so the array index stays within
        // 0..15.
        if (channel < 1 || channel > 16)
            return;

        engine.listeningChannels[(size_t) channel - 1] = on;
        refreshChildren();
        storeAppSettings (false);
    };

    // Selection and Learn go straight to the engine; no refresh or settings save happens here.
    table.onSelectedRowChanged = [this] (int row) { engine.selectedRowChanged (row); };
    table.onLearnClicked = [this] (int row) { engine.learnClicked (row); };

    table.onOutputTypeChanged = [this] (std::vector<int> rows, MidiMessageType type)
    {
        // Each model edit follows the same order: change the model, push the rows back to the
        // table with setMappings (which raises no callback), then mark the settings as changed.
        engine.model.setOutputType (rows, type);
        refreshChildren();
        storeAppSettings (false);
    };

    table.onOutputValuesChanged = [this] (std::vector<OutputValueEdit> edits)
    {
        engine.model.applyOutputValueEdits (edits);
        refreshChildren();
        storeAppSettings (false);
    };

    table.onOutputChannelsChanged = [this] (std::vector<OutputChannelEdit> edits)
    {
        engine.model.applyOutputChannelEdits (edits);
        refreshChildren();
        storeAppSettings (false);
    };

    table.onRemoveStrokes = [this] (std::vector<int> rows)
    {
        engine.model.clearRows (rows);
        refreshChildren();
        storeAppSettings (false);
    };

    previewPanel.onMessageChosen = [this] (MidiMessageEvent event)
    {
        // The message becomes the input of every selected row; nothing is refreshed or saved when
        // no row took it.
        if (engine.model.assignInputFromMessage (table.selectedRows, std::move (event)) > 0)
        {
            refreshChildren();
            storeAppSettings (false);
        }
    };

    // Focus returns to the table so that its arrow keys work after the button press.
    previewPanel.onMessageButtonClicked = [this] { table.grabKeyboardFocus(); };
}

//==============================================================================
void MidiTranslatorView::handleIncomingEvent (MidiMessageEvent event, bool passedThrough)
{
    engine.handleIncomingEvent (std::move (event), passedThrough);
}

void MidiTranslatorView::setDetectedTempo (std::optional<int> bpm)
{
    menuBar.setDetectedTempo (bpm);
}

void MidiTranslatorView::setAvailableInputDevices (std::vector<MidiDeviceEntry> devices)
{
    menuBar.setAvailableInputDevices (std::move (devices));
}

void MidiTranslatorView::setAvailableOutputDevices (std::vector<MidiDeviceEntry> devices)
{
    menuBar.setAvailableOutputDevices (std::move (devices));
}

//==============================================================================
void MidiTranslatorView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF141414));
}

void MidiTranslatorView::resized()
{
    const auto layout = computeTranslatorViewLayout (getWidth(), getHeight());
    menuBar.setBounds (layout.menuBar);
    channelFilterPanel.setBounds (layout.channelFilter);
    table.setBounds (layout.table);
    previewPanel.setBounds (layout.preview);
}

void MidiTranslatorView::refreshChildren()
{
    menuBar.setPassthroughChannels (engine.passthroughChannels);
    menuBar.setTempoToCcSettings (tempoToCc);
    menuBar.setSelectToSend (engine.selectToSend);

    channelFilterPanel.setListeningChannels (engine.listeningChannels);

    const auto& model = engine.model;
    // The table receives the model's rows and current row on every refresh.
    table.setMappings (model.rows, model.selectedRow);

    // With no valid current row, the preview is cleared but still receives the row index.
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
}

//==============================================================================
void MidiTranslatorView::newPreset()
{
    // Clearing the path means the next Save asks for a file.
    currentPresetPath = {};
    engine.model.resetRows();
    refreshChildren();
    // Forced, so that this change is recorded even if it happens during a restore.
    storeAppSettings (true);
}

void MidiTranslatorView::openPreset()
{
    // The completion takes the view as a parameter instead of capturing this, so it can only run
    // through launchFileDialog's guard.
    launchFileDialog (makeOpenPresetDialog(), [] (MidiTranslatorView& view, juce::File chosen)
    {
        view.openPresetChosen (chosen);
    });
}

void MidiTranslatorView::openPresetChosen (const juce::File& chosen)
{
    const auto path = chosen.getFullPathName();

    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;

    PresetState state;

    // A failed read leaves the rows and the current path unchanged.
    if (! readPresetFile (chosen, state))
    {
        showErrorMessage (openFailedMessage);
        return;
    }

    // The path is set before the state is applied, so the settings snapshot holds the new path
    // together with the new rows.
    currentPresetPath = path;
    applyPresetState (state);
    storeAppSettings (false);
}

void MidiTranslatorView::savePreset()
{
    // A preset that has never been saved falls through to Save As.
    if (currentPresetPath.isNotEmpty())
        savePresetToFile (currentPresetPath);
    else
        savePresetAs();
}

void MidiTranslatorView::savePresetAs()
{
    launchFileDialog (makeSavePresetDialog (currentPresetPath), [] (MidiTranslatorView& view, juce::File chosen)
    {
        view.savePresetAsChosen (chosen);
    });
}

void MidiTranslatorView::savePresetAsChosen (const juce::File& chosen)
{
    // A cancelled dialog gives the empty file, which is ignored.
    if (chosen.getFullPathName().isNotEmpty() && chosen.getFileName().isNotEmpty())
        savePresetToFile (chosen.getFullPathName());
}

bool MidiTranslatorView::savePresetToFile (const juce::String& path)
{
    // The preset extension rule may change the path, so the current path becomes the adjusted
    // target, not the typed one.
    const auto target = withPresetExtension (juce::File (path));

    // On failure, neither the current path nor the settings change.
    if (! writePresetFile (capturePresetState(), target))
    {
        showErrorMessage (saveFailedMessage);
        return false;
    }

    currentPresetPath = target.getFullPathName();
    storeAppSettings (false);
    return true;
}

void MidiTranslatorView::setFileDialogLauncher (FileDialogLauncher launcher)
{
    fileDialogLauncher = std::move (launcher);
}

void MidiTranslatorView::setErrorPresenter (std::function<void (const juce::String&)> presenter)
{
    errorPresenter = std::move (presenter);
}

void MidiTranslatorView::launchFileDialog (const PresetFileDialog& dialog,
                                           std::function<void (MidiTranslatorView&, juce::File)> completion)
{
    // The dialog may outlive the view: its answer only counts while the view exists.
    auto finish = [safeThis = juce::Component::SafePointer<MidiTranslatorView> (this),
                   completion = std::move (completion)] (juce::File chosen)
    {
        if (auto* view = safeThis.getComponent())
            completion (*view, std::move (chosen));
    };

    // An installed launcher replaces the native chooser entirely.
    if (fileDialogLauncher != nullptr)
    {
        fileDialogLauncher (dialog, std::move (finish));
        return;
    }

    // The chooser is kept as a member so it stays alive while shown; a second dialog replaces it.
    fileChooser = std::make_shared<juce::FileChooser> (dialog.title, dialog.initialLocation, dialog.patterns, true);
    // This pointer is used only to check whether the member still holds this chooser.
    const auto* launched = fileChooser.get();

    fileChooser->launchAsync (dialog.flags,
                              [safeThis = juce::Component::SafePointer<MidiTranslatorView> (this),
                               finish = std::move (finish), launched] (const juce::FileChooser& chooser)
    {
        finish (chooser.getResult());

        // Released once the chooser has returned from this call, and only if no
        // other dialog has replaced it meanwhile.
        juce::MessageManager::callAsync ([safeThis, launched]
        {
            if (safeThis != nullptr && safeThis->fileChooser.get() == launched)
                safeThis->fileChooser.reset();
        });
    });
}

void MidiTranslatorView::showErrorMessage (const juce::String& message)
{
    // An installed presenter replaces the alert window.
    if (errorPresenter != nullptr)
    {
        errorPresenter (message);
        return;
    }

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Velmarr", message, "OK");
}

//==============================================================================
PresetState MidiTranslatorView::capturePresetState() const
{
    // A preset holds only the listening channels and the rows; passthrough, tempo and device
    // choices live in the app settings.
    PresetState state;
    state.listeningChannels = engine.listeningChannels;
    state.rows = engine.model.rows;
    return state;
}

void MidiTranslatorView::applyPresetState (const PresetState& state)
{
    // The previous flag value is restored afterwards, so nested restores keep the outer setting;
    // non-forced saves during the apply are skipped.
    const auto wasRestoring = std::exchange (restoringState, true);
    engine.listeningChannels = state.listeningChannels;
    engine.model.replaceRows (state.rows);
    refreshChildren();
    restoringState = wasRestoring;
}

void MidiTranslatorView::restoreAppSettings()
{
    const auto settings = loadAppSettings();

    currentPresetPath = settings.presetFile.getFullPathName();
    midiInputIdentifiers = settings.midiInputIdentifiers;
    midiOutputIdentifier = settings.midiOutputIdentifier;
    engine.passthroughChannels = restoredPassthroughChannels (settings);

    // Saved tempo settings are clamped to their limits; without them the current values stay.
    if (settings.tempoToCc.has_value())
        tempoToCc = limitTempoToCcSettings (*settings.tempoToCc);

    engine.selectToSend = settings.selectToSend.value_or (false);

    // The last working state is applied from the settings themselves; the preset file named there
    // is not read.
    if (settings.currentState.has_value())
        applyPresetState (*settings.currentState);
}

void MidiTranslatorView::storeAppSettings (bool force)
{
    // While a state is being applied, only forced stores get through.
    if (restoringState && ! force)
        return;

    // This only marks a change; flushAppSettings and the destructor write any unwritten change at
    // once.
    settingsWriter->changed();
}

void MidiTranslatorView::flushAppSettings()
{
    settingsWriter->flush();
}

AppSettings MidiTranslatorView::captureAppSettings() const
{
    AppSettings settings;
    // An empty path is stored as the default File rather than a file built from an empty string.
    settings.presetFile = currentPresetPath.isNotEmpty() ? juce::File (currentPresetPath) : juce::File();
    settings.currentState = capturePresetState();
    settings.midiInputIdentifiers = midiInputIdentifiers;
    settings.midiOutputIdentifier = midiOutputIdentifier;
    settings.passthroughChannels = engine.passthroughChannels;
    settings.tempoToCc = tempoToCc;
    settings.selectToSend = engine.selectToSend;
    return settings;
}

} // namespace velmarr
