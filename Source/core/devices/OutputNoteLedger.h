#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <utility>

namespace velmarr
{

/** What one output has been sent and still owes: the notes (and sustain
    pedals) sounding on its device, the releases owed to it while its device is
    away, and the releases it must not hear any more, because it heard them
    already or never heard the note they end.

    An output's connection keeps it under its send lock, whichever thread
    sends; it is of fixed size, so that following a message never allocates.
    Channels are kept as masks: bit c - 1 stands for channel c.
*/
class OutputNoteLedger
{
public:
    OutputNoteLedger() noexcept;

    /** Whether the message may go to the output: false for a release that the
        output must not hear (which is then forgotten). Anything else may go.
    */
    bool admits (const juce::MidiMessage&) noexcept;

    /** The message reached the device at timeMs (on the connection's clock). */
    void delivered (const juce::MidiMessage&, double timeMs) noexcept;

    /** The message could not reach the device, which is away: the release of a
        note sounding there is owed, and a note that starts without it is one
        whose release it must not hear later.
    */
    void missed (const juce::MidiMessage&) noexcept;

    /** The device went away: whatever sounds on it is owed to it, and the later
        releases of those notes are not sent there.
    */
    void deviceWentAway() noexcept;

    /** The device may have been gone already since timeMs without anyone
        knowing: the releases delivered since then are owed again.
    */
    void oweReleasesSince (double timeMs) noexcept;

    /** Calls send with a Note Off (velocity 0) for every note owed, key by key
        and channel by channel, then a sustain off for every pedal owed, and
        forgets them: for the device that came back.
    */
    template <typename Send>
    void payOwed (Send&& send)
    {
        for (int note = 0; note < 128; ++note)
            forEachChannel (std::exchange (owed[(size_t) note], Mask {}),
                            [&] (int channel) { send (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0)); });

        forEachChannel (std::exchange (pedalsOwed, Mask {}), [&] (int channel) { send (juce::MidiMessage::controllerEvent (channel, 64, 0)); });
    }

    /** Calls send with the release of everything sounding, for the device that
        leaves now while it still hears; the later releases of those notes are
        not sent there.
    */
    template <typename Send>
    void releaseSounding (Send&& send)
    {
        for (int note = 0; note < 128; ++note)
        {
            const auto channels = std::exchange (sounding[(size_t) note], Mask {});
            withheld[(size_t) note] |= channels;
            forEachChannel (channels, [&] (int channel) { send (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0)); });
        }

        const auto pedals = std::exchange (pedalsDown, Mask {});
        pedalsWithheld |= pedals;
        forEachChannel (pedals, [&] (int channel) { send (juce::MidiMessage::controllerEvent (channel, 64, 0)); });
    }

    /** The notes sounding on another output will not be released here: this
        one joins while they sound, and never heard them.
    */
    void withholdReleasesOf (const OutputNoteLedger& other) noexcept;

    bool owesNothing() const noexcept;

private:
    using Mask = juce::uint16;

    template <typename Function>
    static void forEachChannel (Mask mask, Function&& function)
    {
        for (int channel = 1; mask != 0; ++channel, mask = (Mask) (mask >> 1))
            if ((mask & 1u) != 0)
                function (channel);
    }

    std::array<Mask, 128> sounding {}, owed {}, withheld {};
    Mask pedalsDown = 0, pedalsOwed = 0, pedalsWithheld = 0;

    // When each key's (and each pedal's) release last reached the device.
    std::array<std::array<double, 16>, 128> releasedAt;
    std::array<double, 16> pedalReleasedAt;
};

} // namespace velmarr
