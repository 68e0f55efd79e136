#include "session/TranslatorSession.h"

#include "persistence/PresetFile.h"

#include <algorithm>
#include <utility>

namespace velmarr
{

namespace
{
    std::shared_ptr<MidiDeviceLayer> orDefaultLayer (std::shared_ptr<MidiDeviceLayer> layer)
    {
        return layer != nullptr ? std::move (layer) : getMidiDeviceLayer();
    }

    juce::File orDefaultSettingsFile (const juce::File& file)
    {
        return file != juce::File() ? file : getAppSettingsFile();
    }
}

//==============================================================================
TranslatorSession::TranslatorSession (Options options)
    : rig (orDefaultLayer (std::move (options.devices)), inputMonitor, std::move (options.outputClock),
           std::move (options.deviceTimer)),
      engine (std::move (options.batchTimer), std::move (options.clock), std::move (options.followTimer)),
      echoGuard (options.feedbackClock),
      feedback (rig.getLayer(), echoGuard, options.feedbackClock, options.feedbackClock == nullptr),
      history ([this] (const EditState& state, EditKind kind) { applyEditState (state, kind); }),
      inputMonitor (rig.getLayer()),
      settingsWriter (std::make_unique<AppSettingsWriter> ([this] { return captureAppSettings(); },
                                                           options.writeSettings != nullptr ? std::move (options.writeSettings)
                                                                                            : AppSettingsWriter::writeToFile (orDefaultSettingsFile (options.settingsFile)),
                                                           std::move (options.settingsTimer)))
{
    // What the rows have sounding is kept under the send lock, which the MIDI
    // threads hold while they answer At once rows.
    engine.setStateLock (rig.getSendLock());

    // The Master Keyboard sends under the rig's send lock, from either thread.
    passthrough.send = [this] (const juce::MidiMessage& message) { routing.sendPassthrough (message); };

    // A row's message goes to its named output, or to every chosen output.
    engine.onOutputMessage = [this] (const juce::MidiMessage& message) {
        routing.sendWithAutoNoteOff (engine.getSendingDevice(), message);
    };
    engine.onLatchedMessage = [this] (const juce::MidiMessage& message) {
        routing.sendUntilReleased (engine.getSendingDevice(), message);
    };
    engine.onPassThrough = [this] (const MidiMessageEvent& event) {
        const juce::ScopedLock sl (rig.getSendLock());
        passthrough.forwardToPassthroughChannels (event.message, fallbackNotes);
    };
    engine.onRefresh = [this] { listeners.call ([] (Listener& l) { l.sessionStateChanged(); }); };
    engine.onSetlistAction = [this] (const SetlistAction& action) { performSetlistAction (action); };
    engine.onSave = [this] {
        rowsChanged(); // a learned stroke leaves its row without an input
        settingsWriter->changed();
    };

    // What an input leaves sounding (passed through, or held by rows) is
    // released when it closes, on the outputs that play it. An output that
    // comes or goes settles what it owes by itself (see DeviceRig).
    inputMonitor.onInputClosed = [this] (SoundingNotes& notes) {
        release (notes);
        engine.endHeldNotesOf (notes.getInputTag());
    };
    engine.isInputGone = [this] (juce::uint64 tag) { return tag != 0 && ! inputMonitor.isInputOpen (tag); };
    rig.onOutputsChanged = [this] { routing.rebuild(); };

    settingsWriter->onWriteFinished = [this, file = orDefaultSettingsFile (options.settingsFile)] (const juce::Result& result) {
        noteSettingsWrite (file, result);
    };

    rig.onReconciled = [this] (bool choicesMoved) {
        if (choicesMoved)
            settingsWriter->changed();

        feedback.reconcileDevices();

        devicesChanged();
    };

    restoreAppSettings (orDefaultSettingsFile (options.settingsFile));
    noteRestoredDocument();
    engine.publishAnsweringRows();

    startFeedback (options.feedbackAtStart.tellControllers);

    // On the MIDI thread; the monitor stops before anything it uses goes away.
    // The send lock is held for the whole message, so that a release of what is
    // sounding never falls between marking a note and sending it.
    inputMonitor.passThrough = [this] (const juce::MidiMessage& message, SoundingNotes& notes) {
        // Left out on purpose counts as handled, so that the message thread does not copy it either.
        if (! passthrough.admits (message, notes))
            return isPassthroughEligible (message);

        const juce::ScopedLock sl (rig.getSendLock());
        return passthrough.forwardToPassthroughChannels (message, notes);
    };

    // Delivered by the monitor on the message thread, in its own turns, which end with it.
    // On the MIDI thread too: At once rows answer there, under the send lock,
    // from the rows the engine was last given (rowsChanged).
    inputMonitor.answer = [this] (const MidiMessageEvent& event) {
        // A song switch is the message thread's; what the input sends next waits for it.
        if (isSetlistSwitch (event))
            return AtOnceAnswer { AtOnceAnswer::Kind::keepOrder };

        return engine.answerAtOnce (event);
    };

    inputMonitor.onMessage = [this] (MidiMessageEvent event, bool passedThrough, int answeredRow) {
        handleIncomingEvent (std::move (event), passedThrough, answeredRow);

        // Whatever the monitor skips, a delivery follows: the counts are looked at then, not on a timer.
        if (const auto skipped = inputMonitor.getSupersededCount() + inputMonitor.getLostCount(); skipped != skippedUnderLoadSeen)
        {
            skippedUnderLoadSeen = skipped;
            listeners.call ([] (Listener& l) { l.skippedUnderLoadChanged(); });
        }
    };

    inputMonitor.onClockTick = [this] (double timeMs) { handleClockTick (timeMs); };

    inputMonitor.start();
    rig.startWatching();
}

TranslatorSession::~TranslatorSession()
{
    // No MIDI callback runs after this, so nothing is sent once shutdown begins,
    // and no batch closes once the session starts going away.
    rig.stopWatching();
    inputMonitor.stop(); // releases what each input left sounding
    release (fallbackNotes);
    releaseLatchedNotesAtQuit();
    engine.getBatchTimer().stop();
    engine.getFollowTimer().stop();
    settingsWriter->flush();
}

void TranslatorSession::addListener (Listener* listener) { listeners.add (listener); }
void TranslatorSession::removeListener (Listener* listener) { listeners.remove (listener); }

void TranslatorSession::stateChanged()
{
    rowsChanged();
    listeners.call ([] (Listener& l) { l.sessionStateChanged(); });
    settingsWriter->changed();
}

void TranslatorSession::rowsChanged()
{
    engine.reconcileToggles();
    engine.publishAnsweringRows();
    feedback.publish (engine.getModel().rows);

    // Only "rows take their notes" looks at the rows.
    if (passthrough.getSources().skipMapped)
        passthrough.setSources (passthrough.getSources(), engine.getModel().rows);
}

void TranslatorSession::devicesChanged()
{
    listeners.call ([] (Listener& l) { l.sessionDevicesChanged(); });
}

//==============================================================================
void TranslatorSession::handleIncomingEvent (MidiMessageEvent event, bool passedThrough, int answeredRow)
{
    // Program Change N of the chosen input and channel plays song N + 1, and does nothing else.
    if (isSetlistSwitch (event))
    {
        switchToSong (event.value - 1); // the event counts programs from 1
        listeners.call ([&event] (Listener& l) { l.midiTraffic (&event); });
        return;
    }

    // Only the learning row (a new gesture) or the gesture's row (a further
    // message) can change. Their state before is kept cheaply: the learning row
    // is copied only while learning, and a further message is only ever appended.
    const auto& model = engine.getModel();
    const auto gestureBefore = engine.getGestureCount();
    const auto learningRow = model.learningRow;
    std::optional<Mapping> learningRowBefore;

    if (learningRow.has_value() && model.isValidRow (*learningRow))
        learningRowBefore = model.rows[(size_t) *learningRow];

    const auto strokeRow = engine.getStrokeRow();
    const auto strokeSizeBefore = strokeRow.has_value() && model.isValidRow (*strokeRow)
                                      ? model.rows[(size_t) *strokeRow].stroke.size()
                                      : (size_t) 0;

    // A further message may also take back an input picked for a clear stroke.
    std::optional<Mapping> strokeRowBefore;

    if (preferences.learnPicksClearInput && strokeRow.has_value() && model.isValidRow (*strokeRow))
        strokeRowBefore = model.rows[(size_t) *strokeRow];

    // The listeners hear of the message after the session showed what it did,
    // so that the latest value is what they show last.
    const auto arrived = event;
    engine.handleIncomingEvent (std::move (event), passedThrough, answeredRow);

    if (engine.getGestureCount() != gestureBefore && learningRowBefore.has_value())
    {
        rememberInputDevice (*learningRow, arrived);
        applyPreferencesToLearnedRow (*learningRow, true);
        auto before = captureEditState();
        before.rows[(size_t) *learningRow] = *learningRowBefore;
        before.learningRow = learningRow;
        recordGestureStep (std::move (before), true);
    }
    else if (strokeRow.has_value() && engine.getStrokeRow() == strokeRow && model.isValidRow (*strokeRow)
             && model.rows[(size_t) *strokeRow].stroke.size() > strokeSizeBefore)
    {
        applyPreferencesToLearnedRow (*strokeRow, false);
        auto before = captureEditState();
        if (strokeRowBefore.has_value())
            before.rows[(size_t) *strokeRow] = *strokeRowBefore;
        else
            before.rows[(size_t) *strokeRow].stroke.resize (strokeSizeBefore);
        recordGestureStep (std::move (before), false);
    }

    listeners.call ([&arrived] (Listener& l) { l.midiTraffic (&arrived); });
}

void TranslatorSession::handleClockTick (double timeMs)
{
    const auto previousTempo = tempoEstimator.getCurrentTempo();

    if (const auto message = tempoEstimator.onClockTick (timeMs))
        routing.sendNow (tempoOutputDevice, *message);

    trafficFlowed();

    const auto currentTempo = tempoEstimator.getCurrentTempo();

    if (currentTempo != previousTempo)
        listeners.call ([currentTempo] (Listener& l) { l.detectedTempoChanged (currentTempo); });
}

//==============================================================================
void TranslatorSession::selectRow (int row)
{
    engine.selectedRowChanged (row);

    // Select to Send may have sent the row's message.
    if (engine.isSelectToSendOn())
        trafficFlowed();
}

void TranslatorSession::trafficFlowed()
{
    listeners.call ([] (Listener& l) { l.midiTraffic (nullptr); });
}

void TranslatorSession::learnClicked (int row)
{
    engine.learnClicked (row);
}

void TranslatorSession::setOutputType (const std::vector<int>& rows, MidiMessageType type)
{
    auto before = captureEditState();
    engine.getModel().setOutputType (rows, type);

    for (const auto row : rows)
        if (engine.getModel().isValidRow (row))
            engine.getModel().rows[(size_t) row].setlistAction.reset();

    recordStep (std::move (before), EditKind::edit, "Message type");
    stateChanged();
}

void TranslatorSession::setSetlistAction (const std::vector<int>& rows, std::optional<SetlistAction> action)
{
    auto before = captureEditState();

    for (const auto row : rows)
    {
        if (engine.getModel().isValidRow (row))
        {
            auto& mapping = engine.getModel().rows[(size_t) row];
            mapping.setlistAction = action;
            normalizeMapping (mapping);
        }
    }

    if (recordStep (std::move (before), EditKind::edit, "Message type"))
        stateChanged();
}

void TranslatorSession::applyOutputValueEdits (const std::vector<OutputValueEdit>& edits)
{
    auto before = captureEditState();
    engine.getModel().applyOutputValueEdits (edits);
    recordStep (std::move (before), EditKind::edit, "Value");
    stateChanged();
}

void TranslatorSession::applyOutputChannelEdits (const std::vector<OutputChannelEdit>& edits)
{
    auto before = captureEditState();
    engine.getModel().applyOutputChannelEdits (edits);
    recordStep (std::move (before), EditKind::edit, "Channel");
    stateChanged();
}

void TranslatorSession::setOutputDevice (const std::vector<int>& rows, const juce::String& device)
{
    auto before = captureEditState();
    auto& model = engine.getModel();
    bool changed = false;

    for (const auto row : rows)
    {
        if (model.isValidRow (row) && model.rows[(size_t) row].outputDevice != device)
        {
            model.rows[(size_t) row].outputDevice = device;
            changed = true;
        }
    }

    // A latched note of a row that changes output ends on the old one (rowsChanged).
    if (changed)
    {
        recordStep (std::move (before), EditKind::edit, "Output device");
        stateChanged();
    }
}

void TranslatorSession::applyOutputShapingEdits (const std::vector<OutputShapingEdit>& edits)
{
    auto before = captureEditState();
    engine.getModel().applyOutputShapingEdits (edits);
    recordStep (std::move (before), EditKind::edit, "Output shaping");
    stateChanged();
}

void TranslatorSession::removeStrokes (const std::vector<int>& rows)
{
    auto before = captureEditState();
    engine.getModel().clearRows (rows);
    recordStep (std::move (before), EditKind::edit, "Remove Stroke");
    stateChanged();
}

void TranslatorSession::setResponseMode (const std::vector<int>& rows, ResponseMode mode)
{
    auto before = captureEditState();

    if (engine.getModel().setResponseMode (rows, mode))
    {
        recordStep (std::move (before), EditKind::edit, "Response");
        stateChanged();
    }
}

void TranslatorSession::setInputMode (const std::vector<int>& rows, InputMode mode)
{
    auto before = captureEditState();

    if (engine.getModel().setInputMode (rows, mode))
    {
        recordStep (std::move (before), EditKind::edit, "Input");
        stateChanged();
    }
}

void TranslatorSession::setRelativeSpeed (const std::vector<int>& rows, int speed)
{
    auto before = captureEditState();

    if (engine.getModel().setRelativeSpeed (rows, speed))
    {
        recordStep (std::move (before), EditKind::edit, "Speed");
        stateChanged();
    }
}

void TranslatorSession::setPickup (const std::vector<int>& rows, bool pickup)
{
    auto before = captureEditState();

    if (engine.getModel().setPickup (rows, pickup))
    {
        recordStep (std::move (before), EditKind::edit, "Pickup");
        stateChanged();
    }
}

void TranslatorSession::setNoteLength (const std::vector<int>& rows, NoteLength length)
{
    auto before = captureEditState();

    if (engine.getModel().setNoteLength (rows, length))
    {
        recordStep (std::move (before), EditKind::edit, "Note length");
        stateChanged();
    }
}

void TranslatorSession::assignInputFromMessage (const std::vector<int>& rows, MidiMessageEvent event)
{
    auto before = captureEditState();

    const auto inputTag = event.inputTag;

    if (engine.getModel().assignInputFromMessage (rows, std::move (event)) > 0)
    {
        for (const auto row : rows)
            if (engine.getModel().isValidRow (row) && engine.getModel().rows[(size_t) row].input.has_value())
                rememberInputDevice (row, inputTag);

        recordStep (std::move (before), EditKind::edit, "Input message");
        stateChanged();
    }
}

void TranslatorSession::stopLearning()
{
    engine.stopLearning();
}

void TranslatorSession::setListeningChannel (int channel, bool on)
{
    if (channel < 1 || channel > 16)
        return;

    auto channels = engine.getListeningChannels();

    if (channels[(size_t) channel - 1] != on)
    {
        auto before = captureEditState();
        channels[(size_t) channel - 1] = on;
        engine.setListeningChannels (channels);
        recordStep (std::move (before), EditKind::edit, "Listening channels");
    }

    stateChanged();
}

void TranslatorSession::setPassthroughChannels (const std::array<bool, 16>& channels)
{
    if (channels != passthrough.getChannels())
    {
        auto before = captureEditState();
        passthrough.setChannels (channels);
        recordStep (std::move (before), EditKind::masterKeyboard, "Master Keyboard");
    }

    stateChanged();
}

void TranslatorSession::setPassthroughSources (const PassthroughSources& sources)
{
    if (sources != passthrough.getSources())
    {
        auto before = captureEditState();
        applyPassthroughSources (sources);
        recordStep (std::move (before), EditKind::masterKeyboard, "Master Keyboard");
    }

    stateChanged();
}

void TranslatorSession::setTempoToCcSettings (TempoToCcSettings settings)
{
    tempoEstimator.setSettings (settings);
    stateChanged();
}

void TranslatorSession::setSelectToSend (bool on)
{
    engine.setSelectToSend (on);
    stateChanged();
}

void TranslatorSession::noteToldAboutTray()
{
    if (toldAboutTray)
        return;

    toldAboutTray = true;
    settingsWriter->changed();
}

void TranslatorSession::sendTempoTest()
{
    if (const auto tempo = tempoEstimator.getCurrentTempo())
    {
        routing.sendRepeated (tempoOutputDevice, makeTempoControllerMessage (tempoToCcValue (tempoEstimator.getSettings(), *tempo)));
        trafficFlowed();
    }
}

//==============================================================================
void TranslatorSession::chooseInputDevices (std::vector<juce::String> identifiers)
{
    rig.chooseInputs (std::move (identifiers));
    settingsWriter->changed();
    devicesChanged();
}

void TranslatorSession::refreshDevices()
{
    reconcileDevices();
}

void TranslatorSession::deviceListChanged()
{
    rig.deviceListChanged();
}

void TranslatorSession::reconcileDevices()
{
    rig.reconcile();
}

std::vector<MidiDeviceEntry> TranslatorSession::getInputDevices() const
{
    return rig.getInputDevices();
}

std::vector<MidiDeviceEntry> TranslatorSession::getOutputDevices() const
{
    return rig.getOutputDevices();
}

//==============================================================================
//==============================================================================
void TranslatorSession::newPreset()
{
    auto before = captureEditState();
    engine.endGesture();
    feedback.forgetLeds();        // the controllers get every row's state
    engine.releaseLatchedNotes(); // whatever the new rows hold, nothing stays latched
    document.setPath ({});
    setlist.setCurrent (std::nullopt);
    engine.getModel().resetRows();
    recordStep (std::move (before), EditKind::document, "New");
    history.markSaved (document.getPath());
    stateChanged();
}

juce::Result TranslatorSession::openPreset (const juce::File& file)
{
    PresetState state;

    if (auto result = PresetDocument::read (file, state); result.failed())
        return result;

    auto before = captureEditState();
    engine.endGesture();
    feedback.forgetLeds();        // the controllers get every row's state
    engine.releaseLatchedNotes(); // also when the preset has the same toggle rows
    document.setPath (file.getFullPathName());
    applyPresetState (state);
    setlist.setCurrent (setlist.find (file));
    recordStep (std::move (before), EditKind::document, "Open");
    history.markSaved (document.getPath());
    stateChanged();
    return juce::Result::ok();
}

juce::Result TranslatorSession::savePreset (const juce::File& file)
{
    if (auto result = document.save (capturePresetState(), file); result.failed())
        return result;

    // What the setlist plays of this file is what was written.
    const juce::File written (document.getPath());

    if (const auto index = setlist.find (written))
        setlist.noteSaved (*index, capturePresetState());

    editsOutsideSetlist.erase (std::remove_if (editsOutsideSetlist.begin(), editsOutsideSetlist.end(),
                                               [&written] (const auto& kept) { return kept.first == written; }),
                               editsOutsideSetlist.end());
    setlist.setCurrent (setlist.find (written));
    history.markSaved (document.getPath());
    stateChanged();
    return juce::Result::ok();
}

juce::String TranslatorSession::getPresetName() const
{
    return document.getName();
}

bool TranslatorSession::isModified() const
{
    return history.isModified (document.getPath());
}

//==============================================================================
bool TranslatorSession::undo()
{
    engine.endGesture();

    if (! history.undo())
        return false;

    feedback.forgetLeds(); // the controllers get every row's state as it was

    stateChanged();
    return true;
}

bool TranslatorSession::redo()
{
    engine.endGesture();

    if (! history.redo())
        return false;

    feedback.forgetLeds(); // the controllers get every row's state as it was

    stateChanged();
    return true;
}

TranslatorSession::EditState TranslatorSession::captureEditState() const
{
    const auto& model = engine.getModel();
    return { model.rows, engine.getListeningChannels(), passthrough.getChannels(), passthrough.getSources(),
             document.getPath(), model.learningRow };
}

bool TranslatorSession::recordStep (EditState before, EditKind kind, const juce::String& name)
{
    return history.record (std::move (before), captureEditState(), kind, name);
}

void TranslatorSession::recordGestureStep (EditState before, bool startsGesture)
{
    history.recordGesture (std::move (before), captureEditState(), engine.getGestureCount(), startsGesture);

    // The engine has told the listeners already, before the step existed.
    listeners.call ([] (Listener& l) { l.sessionStateChanged(); });
}

void TranslatorSession::applyEditState (const EditState& state, EditKind kind)
{
    auto& model = engine.getModel();
    model.rows = state.rows;
    engine.setListeningChannels (state.listeningChannels);
    passthrough.setChannels (state.passthroughChannels);

    if (state.passthroughSources != passthrough.getSources())
        applyPassthroughSources (state.passthroughSources);

    if (kind == EditKind::document)
        document.setPath (state.presetPath);

    // While learning goes on, it follows the gestures taken back and done again;
    // learning that was stopped is never started again by an undo.
    if (kind == EditKind::gesture && model.learningRow.has_value())
    {
        model.learningRow = state.learningRow;

        if (state.learningRow.has_value())
            model.setSelectedRow (*state.learningRow);
    }

    model.updateLearningFlags();
}

void TranslatorSession::noteRestoredDocument()
{
    // Unmodified when the working state is what its preset file holds (or, with
    // no preset file, what New leaves).
    if (document.holds (capturePresetState()))
        history.markSaved (document.getPath());
}

} // namespace velmarr
