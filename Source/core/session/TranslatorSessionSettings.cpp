// The session's state as files hold it: the working preset, and the settings
// that are read at start and written whenever something worth keeping changed.

#include "session/TranslatorSession.h"

#include <algorithm>

namespace velmarr
{

namespace
{
    /** The Master Keyboard channels of the settings, from the older single-channel
        form when that is all there is; never none.
    */
    std::array<bool, 16> restoredPassthroughChannels (const AppSettings& settings)
    {
        // A channel index comes from the older single value, 1-based, clamped into 0..15: a stored
        // 20 marks the sixteenth channel, a missing value marks the first.
        std::array<bool, 16> channels {};

        if (settings.passthroughChannels.has_value())
            channels = *settings.passthroughChannels;
        else
            channels[(size_t) juce::jlimit (0, 15, settings.passthroughChannel.value_or (1) - 1)] = true;

        // A stored list with every channel off would leave the Master Keyboard on no channel, so
        // the first one is switched on.
        if (std::none_of (channels.begin(), channels.end(), [] (bool on) { return on; }))
            channels[0] = true;

        return channels;
    }
}

// The preset holds only the listening channels and a copy of the rows, nothing about devices or
// the setlist.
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

// Settings are taken directly, not through the setters, so no edit step is recorded and no change
// is announced while restoring.
void TranslatorSession::restoreAppSettings (const juce::File& settingsFile)
{
    const auto settings = loadAppSettings (settingsFile);

    document.setPath (settings.presetFile.getFullPathName());
    passthrough.setChannels (restoredPassthroughChannels (settings));

    if (settings.tempoToCc.has_value())
        tempoEstimator.setSettings (*settings.tempoToCc);

    engine.setSelectToSend (settings.selectToSend.value_or (false));
    toldAboutTray = settings.toldAboutTray.value_or (false);
    preferences = settings.preferences;

    // Comes before the passthrough sources, because applyPassthroughSources hands the model's rows
    // to the passthrough.
    if (settings.currentState.has_value())
        applyPresetState (*settings.currentState);

    tempoOutputDevice = settings.tempoOutputDevice;
    applyPassthroughSources (settings.passthroughSources);

    // Left empty when the settings hold no output identifier, so rig.restore is told of no output
    // choice; an empty stored identifier gives an empty list, followed by any further outputs.
    std::optional<std::vector<juce::String>> outputs;

    if (settings.midiOutputIdentifier.has_value())
    {
        outputs.emplace();

        if (settings.midiOutputIdentifier->isNotEmpty())
            outputs->push_back (*settings.midiOutputIdentifier);

        for (const auto& identifier : settings.moreMidiOutputIdentifiers)
            outputs->push_back (identifier);
    }

    rig.restore (settings.midiInputIdentifiers, std::move (outputs));

    setlist.setFiles (settings.setlist, settings.setlistCurrent);

    // Kept edits whose file is no song of the restored setlist are still kept, outside it, so they
    // can be saved or discarded later.
    for (const auto& [file, state] : settings.keptEdits)
    {
        if (const auto index = setlist.find (file))
            setlist.keepEdits (*index, state);
        else
            editsOutsideSetlist.emplace_back (file, state);
    }

    // A song is current only while its preset is the one open.
    if (const auto current = setlist.getCurrent(); current.has_value() && setlist[*current].file.getFullPathName() != document.getPath())
        setlist.setCurrent (setlist.find (juce::File (document.getPath())));

    // Needed here because preferences were assigned above without setPreferences, which would
    // otherwise store the switch channel and input tag.
    applySetlistSwitchPreference();
}

AppSettings TranslatorSession::captureAppSettings() const
{
    AppSettings settings;
    settings.presetFile = document.getPath().isNotEmpty() ? juce::File (document.getPath()) : juce::File();
    settings.currentState = capturePresetState();
    settings.midiInputIdentifiers = rig.getChosenInputs();
    settings.midiOutputIdentifier = rig.getChosenOutput();

    // Only the outputs after the first are written as further outputs; the first is stored through
    // getChosenOutput.
    if (const auto& outputs = rig.getChosenOutputs(); outputs.has_value() && outputs->size() > 1)
        settings.moreMidiOutputIdentifiers.assign (outputs->begin() + 1, outputs->end());
    settings.passthroughChannels = passthrough.getChannels();
    settings.passthroughSources = passthrough.getSources();
    settings.tempoToCc = tempoEstimator.getSettings();
    settings.tempoOutputDevice = tempoOutputDevice;
    settings.selectToSend = engine.isSelectToSendOn();
    settings.toldAboutTray = toldAboutTray;
    settings.preferences = preferences;
    settings.setlist = setlist.getFiles();
    settings.setlistCurrent = setlist.getCurrent();

    for (const auto& entry : setlist.getEntries())
        if (entry.hasKeptEdits())
            settings.keptEdits.emplace_back (entry.file, *entry.keptEdits);

    // Setlist songs' kept edits come first, then those of files outside the setlist, matching how
    // restoreAppSettings sorts them back.
    settings.keptEdits.insert (settings.keptEdits.end(), editsOutsideSetlist.begin(), editsOutsideSetlist.end());
    return settings;
}

void TranslatorSession::flushSettings()
{
    settingsWriter->flush();
}

void TranslatorSession::noteSettingsWrite (const juce::File& file, const juce::Result& result)
{
    // Listeners hear of it only when note reports a change in the write problem, not on every
    // write.
    if (writeProblems.note (file, result))
        listeners.call ([] (Listener& l) { l.settingsWriteProblemChanged(); });
}

std::optional<TranslatorSession::SettingsWriteProblem> TranslatorSession::getSettingsWriteProblem() const
{
    return writeProblems.get();
}

} // namespace velmarr
