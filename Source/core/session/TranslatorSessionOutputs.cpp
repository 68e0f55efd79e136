// The session's outputs: choosing them, where the tempo controller goes, and
// releasing what sounds on them, each on the output it sounds on.

#include "session/TranslatorSession.h"

#include <algorithm>

namespace velmarr
{

void TranslatorSession::setTempoOutputDevice (const juce::String& device)
{
    if (device == tempoOutputDevice)
        return;

    tempoOutputDevice = device;
    stateChanged();
}

void TranslatorSession::chooseOutputDevice (juce::String identifier)
{
    rig.chooseOutput (std::move (identifier));
    outputsChosen();
}

void TranslatorSession::chooseOutputDevices (std::vector<juce::String> identifiers)
{
    rig.chooseOutputs (std::move (identifiers));
    outputsChosen();
}

void TranslatorSession::outputsChosen()
{
    // The outputs that stay play on; a row's note meant for one that went alone ends.
    engine.endNotesForOutputsOtherThan (getChosenOutputNames());
    settingsWriter->changed();
    devicesChanged();
}

std::vector<juce::String> TranslatorSession::getChosenOutputNames() const
{
    std::vector<juce::String> names;

    for (const auto& output : rig.getOutputs())
        if (output->identifier.isNotEmpty() && output->name.isNotEmpty()
            && std::find (names.begin(), names.end(), output->name) == names.end())
            names.push_back (output->name);

    return names;
}

bool TranslatorSession::isOutputPresent (const juce::String& device) const
{
    return device.isEmpty() || rig.isOutputPresent (device);
}

int TranslatorSession::release (SoundingNotes& notes)
{
    // On the outputs the Master Keyboard plays on, where the notes started.
    const juce::ScopedLock sl (rig.getSendLock());
    int released = 0;

    notes.releaseAll ([this, &released] (const juce::MidiMessage& message) {
        released += message.isNoteOff() ? 1 : 0;
        routing.sendPassthrough (message);
    });

    return released;
}

int TranslatorSession::releasePassthroughNotes()
{
    const juce::ScopedLock sl (rig.getSendLock());
    int released = 0;
    inputMonitor.forEachSoundingNotes ([this, &released] (SoundingNotes& notes) { released += release (notes); });
    released += release (fallbackNotes);
    return released;
}

int TranslatorSession::releaseSoundingNotes()
{
    const juce::ScopedLock sl (rig.getSendLock());
    return releasePassthroughNotes() + engine.releaseLatchedNotes();
}

void TranslatorSession::applyPassthroughSources (const PassthroughSources& sources)
{
    if (sources.outputDevice != routing.getPassthroughDevice())
    {
        // Held throughout, so that no note passes through between its release and the new route.
        const juce::ScopedLock sl (rig.getSendLock());
        releasePassthroughNotes();
        routing.setPassthroughDevice (sources.outputDevice);
    }

    passthrough.setSources (sources, engine.getModel().rows);
}

bool TranslatorSession::takeOutputTraffic()
{
    bool any = false;

    // Every output's flag is taken, so that none stays set for the next look.
    for (const auto& output : rig.getOutputs())
        any = output->connection->takeTraffic() || any;

    return any;
}

int TranslatorSession::panic()
{
    // First: whatever a controller sends back in the next moment, an echo in flight among it,
    // sets nothing off again, so a feedback loop stops here.
    echoGuard.holdOff();
    auto released = releaseSoundingNotes();

    for (const auto& output : rig.getOutputs())
    {
        auto& connection = *output->connection;
        released += (int) connection.endPendingNotes();

        for (int channel = 1; channel <= 16; ++channel)
        {
            connection.sendNow (juce::MidiMessage::allNotesOff (channel));
            connection.sendNow (juce::MidiMessage::controllerEvent (channel, 64, 0));
        }
    }

    {
        // What pickup rows wait for: the sustain pedal is up everywhere.
        const juce::ScopedLock sl (rig.getSendLock());

        for (int channel = 1; channel <= 16; ++channel)
            engine.getSentValues().note ({}, channel, 64, 0);
    }

    // The feedback of the rows Panic ended went out with them; the reset switches every LED off.
    if (preferences.resetFeedback)
        feedback.switchEverythingOff();

    listeners.call ([released] (Listener& l) { l.panicked (released); });
    trafficFlowed();
    return released;
}

juce::String TranslatorSession::describePanic (int notesReleased)
{
    const auto notes = notesReleased == 1 ? juce::String ("1 note") : juce::String (notesReleased) + " notes";
    return "Panic: " + notes + " released, all channels reset";
}

} // namespace velmarr
