#include "session/TranslatorSession.h"

#include "persistence/PresetFile.h"

#include <algorithm>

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
}

//==============================================================================
TranslatorSession::TranslatorSession (Options options)
    : devices (orDefaultLayer (std::move (options.devices))),
      outputConnection (devices, std::move (options.outputClock)),
      engine (std::move (options.batchTimer), std::move (options.clock)),
      inputMonitor (devices),
      deviceTimer (options.deviceTimer != nullptr ? std::move (options.deviceTimer) : std::make_unique<JuceBatchTimer>()),
      settingsWriter (std::make_unique<AppSettingsWriter> ([this] { return captureAppSettings(); },
                                                           AppSettingsWriter::writeToFile (getAppSettingsFile()),
                                                           std::move (options.settingsTimer)))
{
    passthrough.send = [this] (const juce::MidiMessage& message) { outputConnection.sendNow (message); };

    engine.onOutputMessage = [this] (const juce::MidiMessage& message) { outputConnection.sendWithAutoNoteOff (message); };
    engine.onPassThrough = [this] (const MidiMessageEvent& event) {
        const juce::ScopedLock sl (outputConnection.getSendLock());
        passthrough.forwardToPassthroughChannels (event.message, fallbackNotes);
    };
    engine.onRefresh = [this] { listeners.call ([] (Listener& l) { l.sessionStateChanged(); }); };
    engine.onSave = [this] { settingsWriter->changed(); };

    // What inputs leave sounding is released when they close, and before the
    // output changes, on the device that played it.
    inputMonitor.onInputClosed = [this] (SoundingNotes& notes) { release (notes); };
    outputConnection.releaseSoundingNotes = [this] { releaseSoundingNotes(); };

    settingsWriter->onWriteFinished = [this, file = getAppSettingsFile()] (const juce::Result& result) {
        noteSettingsWrite (file, result);
    };

    restoreAppSettings();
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
        const juce::ScopedLock sl (outputConnection.getSendLock());
        return passthrough.forwardToPassthroughChannels (message, notes);
    };

    // Delivered by the monitor on the message thread, in its own turns, which end with it.
    inputMonitor.onMessage = [this] (MidiMessageEvent event, bool passedThrough) {
        handleIncomingEvent (std::move (event), passedThrough);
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
    outputConnection.releaseSoundingNotes = nullptr;
    engine.getBatchTimer().stop();
    settingsWriter->flush();
}

void TranslatorSession::addListener (Listener* listener) { listeners.add (listener); }
void TranslatorSession::removeListener (Listener* listener) { listeners.remove (listener); }

void TranslatorSession::stateChanged()
{
    listeners.call ([] (Listener& l) { l.sessionStateChanged(); });
    settingsWriter->changed();
}

void TranslatorSession::devicesChanged()
{
    listeners.call ([] (Listener& l) { l.sessionDevicesChanged(); });
}

//==============================================================================
void TranslatorSession::handleIncomingEvent (MidiMessageEvent event, bool passedThrough)
{
    engine.handleIncomingEvent (std::move (event), passedThrough);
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
    engine.getModel().setOutputType (rows, type);
    stateChanged();
}

void TranslatorSession::applyOutputValueEdits (const std::vector<OutputValueEdit>& edits)
{
    engine.getModel().applyOutputValueEdits (edits);
    stateChanged();
}

void TranslatorSession::applyOutputChannelEdits (const std::vector<OutputChannelEdit>& edits)
{
    engine.getModel().applyOutputChannelEdits (edits);
    stateChanged();
}

void TranslatorSession::removeStrokes (const std::vector<int>& rows)
{
    engine.getModel().clearRows (rows);
    stateChanged();
}

void TranslatorSession::assignInputFromMessage (const std::vector<int>& rows, MidiMessageEvent event)
{
    if (engine.getModel().assignInputFromMessage (rows, std::move (event)) > 0)
        stateChanged();
}

void TranslatorSession::setListeningChannel (int channel, bool on)
{
    if (channel < 1 || channel > 16)
        return;

    auto channels = engine.getListeningChannels();
    channels[(size_t) channel - 1] = on;
    engine.setListeningChannels (channels);
    stateChanged();
}

void TranslatorSession::setPassthroughChannels (const std::array<bool, 16>& channels)
{
    passthrough.setChannels (channels);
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
    currentPresetPath = {};
    engine.getModel().resetRows();
    stateChanged();
}

juce::Result TranslatorSession::openPreset (const juce::File& file)
{
    PresetState state;

    if (file.getFullPathName().isEmpty() || ! readPresetFile (file, state))
        return juce::Result::fail (openFailedMessage);

    currentPresetPath = file.getFullPathName();
    applyPresetState (state);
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
    stateChanged();
    return juce::Result::ok();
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
}

AppSettings TranslatorSession::captureAppSettings() const
{
    AppSettings settings;
    settings.presetFile = currentPresetPath.isNotEmpty() ? juce::File (currentPresetPath) : juce::File();
    settings.currentState = capturePresetState();
    settings.midiInputIdentifiers = chosenInputs;
    settings.midiOutputIdentifier = chosenOutput;
    settings.passthroughChannels = passthrough.getChannels();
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
