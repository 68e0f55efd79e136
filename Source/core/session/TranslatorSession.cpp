#include "session/TranslatorSession.h"

#include "persistence/PresetFile.h"

#include <algorithm>
#include <utility>

namespace velmarr
{

const juce::String TranslatorSession::openFailedMessage { "Could not open the selected Velmarr preset." };
const juce::String TranslatorSession::saveFailedMessage { "Could not save the Velmarr preset." };

namespace
{
    std::shared_ptr<MidiDeviceLayer> orDefaultLayer (std::shared_ptr<MidiDeviceLayer> layer)
    {
        return layer != nullptr ? std::move (layer) : getMidiDeviceLayer();
    }

    /** The Master Keyboard channels of the settings, from the older single-channel
        form when that is all there is; never none.
    */
    std::array<bool, 16> restoredPassthroughChannels (const AppSettings& settings)
    {
        std::array<bool, 16> channels {};

        if (settings.passthroughChannels.has_value())
            channels = *settings.passthroughChannels;
        else
            channels[(size_t) juce::jlimit (0, 15, settings.passthroughChannel.value_or (1) - 1)] = true;

        if (std::none_of (channels.begin(), channels.end(), [] (bool on) { return on; }))
            channels[0] = true;

        return channels;
    }

    /** About how many kilobytes a list of rows takes: what a step costs in the history. */
    int approximateKilobytes (const std::vector<Mapping>& rows)
    {
        size_t bytes = rows.size() * sizeof (Mapping);

        for (const auto& row : rows)
            for (const auto& message : row.stroke)
                bytes += sizeof (MidiMessageEvent) + (size_t) message.message.getRawDataSize()
                         + (size_t) message.signature.getNumBytesAsUTF8();

        return (int) (bytes / 1024) + 1;
    }
}

//==============================================================================
/** One step of the history: the state before and after it, whole. */
class TranslatorSession::EditStep final : public juce::UndoableAction
{
public:
    EditStep (TranslatorSession& s, EditState b, juce::uint64 bStep, EditState a, juce::uint64 aStep,
              StepKind k, juce::uint64 gestureToUse)
        : session (s), before (std::move (b)), after (std::move (a)), beforeStep (bStep), afterStep (aStep),
          kind (k), gesture (gestureToUse)
    {
    }

    bool perform() override
    {
        // The first time, the edit has just been made: the state is already there.
        if (std::exchange (alreadyApplied, false))
            session.documentStep = afterStep;
        else
            session.applyEditState (after, kind, afterStep);

        return true;
    }

    bool undo() override
    {
        session.applyEditState (before, kind, beforeStep);
        return true;
    }

    int getSizeInUnits() override { return approximateKilobytes (before.rows) + approximateKilobytes (after.rows); }

    /** Messages of one gesture make one step: from before its first to after its last. */
    juce::UndoableAction* createCoalescedAction (juce::UndoableAction* next) override
    {
        auto* step = dynamic_cast<EditStep*> (next);

        if (step == nullptr || kind != StepKind::gesture || step->kind != StepKind::gesture || step->gesture != gesture)
            return nullptr;

        auto joined = std::make_unique<EditStep> (session, before, beforeStep, step->after, step->afterStep, kind, gesture);
        joined->alreadyApplied = false;
        return joined.release();
    }

private:
    TranslatorSession& session;
    const EditState before, after;
    const juce::uint64 beforeStep, afterStep;
    const StepKind kind;
    const juce::uint64 gesture;
    bool alreadyApplied = true;
};

//==============================================================================
TranslatorSession::TranslatorSession (Options options)
    : devices (orDefaultLayer (std::move (options.devices))),
      outputConnection (devices, std::move (options.outputClock)),
      engine (std::move (options.batchTimer), std::move (options.clock), std::move (options.followTimer)),
      inputMonitor (devices),
      deviceTimer (options.deviceTimer != nullptr ? std::move (options.deviceTimer) : std::make_unique<JuceBatchTimer>()),
      settingsWriter (std::make_unique<AppSettingsWriter> ([this] { return captureAppSettings(); },
                                                           AppSettingsWriter::writeToFile (getAppSettingsFile()),
                                                           std::move (options.settingsTimer)))
{
    passthrough.send = [this] (const juce::MidiMessage& message) { outputConnection.sendNow (message); };

    engine.onOutputMessage = [this] (const juce::MidiMessage& message) { outputConnection.sendWithAutoNoteOff (message); };
    engine.onLatchedMessage = [this] (const juce::MidiMessage& message) { outputConnection.sendNow (message); };
    engine.onPassThrough = [this] (const MidiMessageEvent& event) {
        const juce::ScopedLock sl (outputConnection.getSendLock());
        passthrough.forwardToPassthroughChannels (event.message, fallbackNotes);
    };
    engine.onRefresh = [this] { listeners.call ([] (Listener& l) { l.sessionStateChanged(); }); };
    engine.onSave = [this] {
        rowsChanged(); // a learned stroke leaves its row without an input
        settingsWriter->changed();
    };

    // What inputs leave sounding is released when they close, and before the
    // output changes, on the device that played it.
    inputMonitor.onInputClosed = [this] (SoundingNotes& notes) { release (notes); };
    outputConnection.releaseSoundingNotes = [this] { releaseSoundingNotes(); };

    settingsWriter->onWriteFinished = [this, file = getAppSettingsFile()] (const juce::Result& result) {
        noteSettingsWrite (file, result);
    };

    restoreAppSettings();
    noteRestoredDocument();
    rememberDeviceNames();

    // The output opens before any input delivers.
    if (chosenOutput.has_value())
        outputConnection.setOutputDevice (*chosenOutput);

    if (chosenInputs.has_value())
        inputMonitor.setInputDevices (*chosenInputs);

    // On the MIDI thread; the monitor stops before anything it uses goes away.
    // The send lock is held for the whole message, so that a release of what is
    // sounding never falls between marking a note and sending it.
    inputMonitor.passThrough = [this] (const juce::MidiMessage& message, SoundingNotes& notes) {
        // Left out on purpose counts as handled, so that the message thread does not copy it either.
        if (! passthrough.admits (message, notes))
            return isPassthroughEligible (message);

        const juce::ScopedLock sl (outputConnection.getSendLock());
        return passthrough.forwardToPassthroughChannels (message, notes);
    };

    // Delivered by the monitor on the message thread, in its own turns, which end with it.
    inputMonitor.onMessage = [this] (MidiMessageEvent event, bool passedThrough) {
        handleIncomingEvent (std::move (event), passedThrough);

        // Whatever the monitor skips, a delivery follows: the counts are looked at then, not on a timer.
        if (const auto skipped = inputMonitor.getSupersededCount() + inputMonitor.getLostCount(); skipped != skippedUnderLoadSeen)
        {
            skippedUnderLoadSeen = skipped;
            listeners.call ([] (Listener& l) { l.skippedUnderLoadChanged(); });
        }
    };

    inputMonitor.onClockTick = [this] (double timeMs) { handleClockTick (timeMs); };

    inputMonitor.start();

    deviceTimer->onTimeout = [this] {
        deviceTimer->stop();
        reconcileDevices();
    };

    deviceWatch = devices->watchDeviceLists ([this] { deviceListChanged(); });
}

TranslatorSession::~TranslatorSession()
{
    // No MIDI callback runs after this, so nothing is sent once shutdown begins,
    // and no batch closes once the session starts going away.
    deviceWatch.reset();
    deviceTimer->stop();
    inputMonitor.stop(); // releases what each input left sounding
    release (fallbackNotes);
    engine.releaseLatchedNotes();
    outputConnection.releaseSoundingNotes = nullptr;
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

    // Only "rows take their notes" looks at the rows.
    if (passthrough.getSources().skipMapped)
        passthrough.setSources (passthrough.getSources(), engine.getModel().rows);
}

void TranslatorSession::devicesChanged()
{
    listeners.call ([] (Listener& l) { l.sessionDevicesChanged(); });
}

//==============================================================================
void TranslatorSession::handleIncomingEvent (MidiMessageEvent event, bool passedThrough)
{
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

    engine.handleIncomingEvent (std::move (event), passedThrough);

    if (engine.getGestureCount() != gestureBefore && learningRowBefore.has_value())
    {
        auto before = captureEditState();
        before.rows[(size_t) *learningRow] = *learningRowBefore;
        before.learningRow = learningRow;
        recordGestureStep (std::move (before), true);
    }
    else if (strokeRow.has_value() && engine.getStrokeRow() == strokeRow && model.isValidRow (*strokeRow)
             && model.rows[(size_t) *strokeRow].stroke.size() > strokeSizeBefore)
    {
        auto before = captureEditState();
        before.rows[(size_t) *strokeRow].stroke.resize (strokeSizeBefore);
        recordGestureStep (std::move (before), false);
    }
}

void TranslatorSession::handleClockTick (double timeMs)
{
    const auto previousTempo = tempoEstimator.getCurrentTempo();

    if (const auto message = tempoEstimator.onClockTick (timeMs))
        outputConnection.sendNow (*message);

    const auto currentTempo = tempoEstimator.getCurrentTempo();

    if (currentTempo != previousTempo)
        listeners.call ([currentTempo] (Listener& l) { l.detectedTempoChanged (currentTempo); });
}

//==============================================================================
void TranslatorSession::selectRow (int row)
{
    engine.selectedRowChanged (row);
}

void TranslatorSession::learnClicked (int row)
{
    engine.learnClicked (row);
}

void TranslatorSession::setOutputType (const std::vector<int>& rows, MidiMessageType type)
{
    auto before = captureEditState();
    engine.getModel().setOutputType (rows, type);
    recordStep (std::move (before), StepKind::edit, "Message type");
    stateChanged();
}

void TranslatorSession::applyOutputValueEdits (const std::vector<OutputValueEdit>& edits)
{
    auto before = captureEditState();
    engine.getModel().applyOutputValueEdits (edits);
    recordStep (std::move (before), StepKind::edit, "Value");
    stateChanged();
}

void TranslatorSession::applyOutputChannelEdits (const std::vector<OutputChannelEdit>& edits)
{
    auto before = captureEditState();
    engine.getModel().applyOutputChannelEdits (edits);
    recordStep (std::move (before), StepKind::edit, "Channel");
    stateChanged();
}

void TranslatorSession::applyOutputShapingEdits (const std::vector<OutputShapingEdit>& edits)
{
    auto before = captureEditState();
    engine.getModel().applyOutputShapingEdits (edits);
    recordStep (std::move (before), StepKind::edit, "Output shaping");
    stateChanged();
}

void TranslatorSession::removeStrokes (const std::vector<int>& rows)
{
    auto before = captureEditState();
    engine.getModel().clearRows (rows);
    recordStep (std::move (before), StepKind::edit, "Remove Stroke");
    stateChanged();
}

void TranslatorSession::setResponseMode (const std::vector<int>& rows, ResponseMode mode)
{
    auto before = captureEditState();

    if (engine.getModel().setResponseMode (rows, mode))
    {
        recordStep (std::move (before), StepKind::edit, "Response");
        stateChanged();
    }
}

void TranslatorSession::assignInputFromMessage (const std::vector<int>& rows, MidiMessageEvent event)
{
    auto before = captureEditState();

    if (engine.getModel().assignInputFromMessage (rows, std::move (event)) > 0)
    {
        recordStep (std::move (before), StepKind::edit, "Input message");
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
        recordStep (std::move (before), StepKind::edit, "Listening channels");
    }

    stateChanged();
}

void TranslatorSession::setPassthroughChannels (const std::array<bool, 16>& channels)
{
    if (channels != passthrough.getChannels())
    {
        auto before = captureEditState();
        passthrough.setChannels (channels);
        recordStep (std::move (before), StepKind::masterKeyboard, "Master Keyboard");
    }

    stateChanged();
}

void TranslatorSession::setPassthroughSources (const PassthroughSources& sources)
{
    if (sources != passthrough.getSources())
    {
        auto before = captureEditState();
        passthrough.setSources (sources, engine.getModel().rows);
        recordStep (std::move (before), StepKind::masterKeyboard, "Master Keyboard");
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
        outputConnection.sendRepeated (makeTempoControllerMessage (tempoToCcValue (tempoEstimator.getSettings(), *tempo)));
}

//==============================================================================
void TranslatorSession::chooseInputDevices (std::vector<juce::String> identifiers)
{
    chosenInputs = identifiers;
    inputMonitor.setInputDevices (std::move (identifiers));
    settingsWriter->changed();
    devicesChanged();
}

void TranslatorSession::chooseOutputDevice (juce::String identifier)
{
    chosenOutput = identifier;
    outputConnection.setOutputDevice (std::move (identifier)); // releases what sounds on the old one first
    settingsWriter->changed();
    devicesChanged();
}

void TranslatorSession::refreshDevices()
{
    reconcileDevices();
}

void TranslatorSession::deviceListChanged()
{
    if (! deviceTimer->isRunning())
        deviceTimer->start (deviceChangeDelayMs);
}

void TranslatorSession::reconcileDevices()
{
    rememberDeviceNames();
    followMovedDevices();
    inputMonitor.refreshInputs();

    if (chosenOutput.has_value() && chosenOutput->isNotEmpty())
    {
        const auto outputs = devices->getAvailableOutputs();
        const auto present = std::any_of (outputs.begin(), outputs.end(), [this] (const juce::MidiDeviceInfo& info) {
            return info.identifier == *chosenOutput;
        });

        // Back: opened again. Gone: closed, so nothing is sent into the void.
        if (present != outputConnection.isDeviceOpen())
            outputConnection.reconnect();
    }

    devicesChanged();
}

void TranslatorSession::rememberDeviceNames()
{
    for (const auto& info : devices->getAvailableInputs())
        inputNames[info.identifier] = info.name;

    for (const auto& info : devices->getAvailableOutputs())
        outputNames[info.identifier] = info.name;
}

void TranslatorSession::followMovedDevices()
{
    bool moved = false;

    if (chosenInputs.has_value())
    {
        const auto present = devices->getAvailableInputs();
        auto inputs = *chosenInputs;

        for (auto& identifier : inputs)
        {
            if (const auto name = inputNames.find (identifier); name != inputNames.end())
            {
                if (const auto found = findMovedDevice (identifier, name->second, present, inputs))
                {
                    identifier = *found;
                    moved = true;
                }
            }
        }

        if (moved)
        {
            chosenInputs = inputs;
            inputMonitor.setInputDevices (inputs);
        }
    }

    if (chosenOutput.has_value())
    {
        if (const auto name = outputNames.find (*chosenOutput); name != outputNames.end())
        {
            if (const auto found = findMovedDevice (*chosenOutput, name->second, devices->getAvailableOutputs(), {}))
            {
                chosenOutput = *found;
                outputConnection.setOutputDevice (*found);
                moved = true;
            }
        }
    }

    if (moved)
        settingsWriter->changed();
}

namespace
{
    /** The chosen devices that are not in the list, added to it as missing. */
    std::vector<MidiDeviceEntry> withMissing (std::vector<MidiDeviceEntry> entries,
                                              const std::vector<juce::String>& chosen,
                                              const std::map<juce::String, juce::String>& names)
    {
        for (const auto& identifier : chosen)
        {
            if (identifier.isEmpty()
                || std::any_of (entries.begin(), entries.end(), [&] (const MidiDeviceEntry& e) { return e.identifier == identifier; }))
                continue;

            const auto name = names.find (identifier);
            entries.push_back ({ identifier, name != names.end() ? name->second : juce::String(), true, true });
        }

        return entries;
    }
}

std::vector<MidiDeviceEntry> TranslatorSession::getInputDevices() const
{
    return withMissing (inputMonitor.getDeviceList(), chosenInputs.value_or (std::vector<juce::String>()), inputNames);
}

std::vector<MidiDeviceEntry> TranslatorSession::getOutputDevices() const
{
    std::vector<juce::String> chosen;

    if (chosenOutput.has_value())
        chosen.push_back (*chosenOutput);

    return withMissing (outputConnection.getDeviceList(), chosen, outputNames);
}

//==============================================================================
void TranslatorSession::release (SoundingNotes& notes)
{
    const juce::ScopedLock sl (outputConnection.getSendLock());
    notes.releaseAll ([this] (const juce::MidiMessage& message) { outputConnection.sendNow (message); });
}

void TranslatorSession::releaseSoundingNotes()
{
    const juce::ScopedLock sl (outputConnection.getSendLock());
    inputMonitor.forEachSoundingNotes ([this] (SoundingNotes& notes) { release (notes); });
    release (fallbackNotes);
    engine.releaseLatchedNotes();
}

void TranslatorSession::panic()
{
    releaseSoundingNotes();
    outputConnection.endPendingNotes();

    for (int channel = 1; channel <= 16; ++channel)
    {
        outputConnection.sendNow (juce::MidiMessage::allNotesOff (channel));
        outputConnection.sendNow (juce::MidiMessage::controllerEvent (channel, 64, 0));
    }
}

//==============================================================================
void TranslatorSession::newPreset()
{
    auto before = captureEditState();
    engine.endGesture();
    currentPresetPath = {};
    engine.getModel().resetRows();
    recordStep (std::move (before), StepKind::document, "New");
    savedSteps[currentPresetPath] = documentStep;
    stateChanged();
}

juce::Result TranslatorSession::openPreset (const juce::File& file)
{
    PresetState state;

    if (file.getFullPathName().isEmpty() || ! readPresetFile (file, state))
        return juce::Result::fail (openFailedMessage);

    auto before = captureEditState();
    engine.endGesture();
    currentPresetPath = file.getFullPathName();
    applyPresetState (state);
    recordStep (std::move (before), StepKind::document, "Open");
    savedSteps[currentPresetPath] = documentStep;
    stateChanged();
    return juce::Result::ok();
}

juce::Result TranslatorSession::savePreset (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || file.getFileName().isEmpty())
        return juce::Result::fail (saveFailedMessage);

    const auto target = withPresetExtension (file);

    if (! writePresetFile (capturePresetState(), target))
        return juce::Result::fail (saveFailedMessage);

    currentPresetPath = target.getFullPathName();
    savedSteps[currentPresetPath] = documentStep;
    stateChanged();
    return juce::Result::ok();
}

juce::String TranslatorSession::getPresetName() const
{
    if (currentPresetPath.isEmpty())
        return {};

    // "Pads.velmarr.xml" and "Pads.xml" are both "Pads".
    auto name = juce::File (currentPresetPath).getFileName();

    for (const juce::String extension : { presetFileExtension, ".xml" })
        if (name.endsWithIgnoreCase (extension) && name.length() > extension.length())
            return name.dropLastCharacters (extension.length());

    return name;
}

bool TranslatorSession::isModified() const
{
    const auto saved = savedSteps.find (currentPresetPath);
    return saved == savedSteps.end() || saved->second != documentStep;
}

//==============================================================================
bool TranslatorSession::undo()
{
    engine.endGesture();
    openGesture = 0;

    if (! undoManager.canUndo() || ! undoManager.undo())
        return false;

    stateChanged();
    return true;
}

bool TranslatorSession::redo()
{
    engine.endGesture();
    openGesture = 0;

    if (! undoManager.canRedo() || ! undoManager.redo())
        return false;

    stateChanged();
    return true;
}

TranslatorSession::EditState TranslatorSession::captureEditState() const
{
    const auto& model = engine.getModel();
    return { model.rows, engine.getListeningChannels(), passthrough.getChannels(), passthrough.getSources(),
             currentPresetPath, model.learningRow };
}

void TranslatorSession::recordStep (EditState before, StepKind kind, const juce::String& name)
{
    const auto afterStep = kind == StepKind::masterKeyboard ? documentStep : nextDocumentStep++;
    openGesture = 0;
    undoManager.beginNewTransaction (name);
    undoManager.perform (new EditStep (*this, std::move (before), documentStep, captureEditState(), afterStep, kind, 0));
}

void TranslatorSession::recordGestureStep (EditState before, bool startsGesture)
{
    const auto gesture = engine.getGestureCount();

    // A further message joins its gesture's step, unless another step came between.
    if (startsGesture || openGesture != gesture)
        undoManager.beginNewTransaction ("Learn");

    openGesture = gesture;
    undoManager.perform (new EditStep (*this, std::move (before), documentStep, captureEditState(), nextDocumentStep++,
                                       StepKind::gesture, gesture));

    // The engine has told the listeners already, before the step existed.
    listeners.call ([] (Listener& l) { l.sessionStateChanged(); });
}

void TranslatorSession::applyEditState (const EditState& state, StepKind kind, juce::uint64 step)
{
    auto& model = engine.getModel();
    model.rows = state.rows;
    engine.setListeningChannels (state.listeningChannels);
    passthrough.setChannels (state.passthroughChannels);

    if (state.passthroughSources != passthrough.getSources())
        passthrough.setSources (state.passthroughSources, model.rows);

    if (kind == StepKind::document)
        currentPresetPath = state.presetPath;

    // While learning goes on, it follows the gestures taken back and done again;
    // learning that was stopped is never started again by an undo.
    if (kind == StepKind::gesture && model.learningRow.has_value())
    {
        model.learningRow = state.learningRow;

        if (state.learningRow.has_value())
            model.setSelectedRow (*state.learningRow);
    }

    model.updateLearningFlags();
    documentStep = step;
}

void TranslatorSession::noteRestoredDocument()
{
    // Unmodified when the working state is what its preset file holds (or, with
    // no preset file, what New leaves); compared as the file would be written.
    PresetState reference;

    if (currentPresetPath.isNotEmpty() && ! readPresetFile (juce::File (currentPresetPath), reference))
        return;

    const auto current = createPresetXml (capturePresetState());
    const auto held = createPresetXml (reference);

    if (current != nullptr && held != nullptr && current->isEquivalentTo (held.get(), true))
        savedSteps[currentPresetPath] = documentStep;
}

//==============================================================================
PresetState TranslatorSession::capturePresetState() const
{
    PresetState state;
    state.listeningChannels = engine.getListeningChannels();
    state.rows = engine.getModel().rows;
    return state;
}

void TranslatorSession::applyPresetState (const PresetState& state)
{
    engine.setListeningChannels (state.listeningChannels);
    engine.getModel().replaceRows (state.rows);
}

void TranslatorSession::restoreAppSettings()
{
    const auto settings = loadAppSettings();

    currentPresetPath = settings.presetFile.getFullPathName();
    chosenInputs = settings.midiInputIdentifiers;
    chosenOutput = settings.midiOutputIdentifier;
    passthrough.setChannels (restoredPassthroughChannels (settings));

    if (settings.tempoToCc.has_value())
        tempoEstimator.setSettings (*settings.tempoToCc);

    engine.setSelectToSend (settings.selectToSend.value_or (false));
    toldAboutTray = settings.toldAboutTray.value_or (false);

    if (settings.currentState.has_value())
        applyPresetState (*settings.currentState);

    passthrough.setSources (settings.passthroughSources, engine.getModel().rows);
}

AppSettings TranslatorSession::captureAppSettings() const
{
    AppSettings settings;
    settings.presetFile = currentPresetPath.isNotEmpty() ? juce::File (currentPresetPath) : juce::File();
    settings.currentState = capturePresetState();
    settings.midiInputIdentifiers = chosenInputs;
    settings.midiOutputIdentifier = chosenOutput;
    settings.passthroughChannels = passthrough.getChannels();
    settings.passthroughSources = passthrough.getSources();
    settings.tempoToCc = tempoEstimator.getSettings();
    settings.selectToSend = engine.isSelectToSendOn();
    settings.toldAboutTray = toldAboutTray;
    return settings;
}

void TranslatorSession::flushSettings()
{
    settingsWriter->flush();
}

void TranslatorSession::noteSettingsWrite (const juce::File& file, const juce::Result& result)
{
    const auto wasFailing = ! failedWrites.empty();

    if (result.wasOk())
        failedWrites.erase (file.getFullPathName());
    else
        failedWrites[file.getFullPathName()] = result.getErrorMessage();

    if (wasFailing != ! failedWrites.empty())
        listeners.call ([] (Listener& l) { l.settingsWriteProblemChanged(); });
}

std::optional<TranslatorSession::SettingsWriteProblem> TranslatorSession::getSettingsWriteProblem() const
{
    if (failedWrites.empty())
        return std::nullopt;

    const auto& [path, reason] = *failedWrites.begin();
    return SettingsWriteProblem { juce::File (path).getParentDirectory(), reason };
}

} // namespace velmarr
