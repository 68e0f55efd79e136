#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace velmarr
{

/** Which notes one input has sounding on the output, and on which output
    channels, and where it has the sustain pedal down: a 16-bit channel mask for
    each of the 128 keys and one for the pedal.

    The MIDI thread of the input marks and takes while the message thread may
    take everything at once (releaseAll): every operation is one atomic access
    of one key's mask, so a message costs the same whatever the channels, and
    nothing allocates or waits.
*/
class SoundingNotes
{
public:
    /** Bit c - 1 stands for output channel c. */
    using ChannelMask = juce::uint16;

    /** The key now sounds on these channels too. */
    void addNote (int note, ChannelMask channels) noexcept;

    /** Forgets the key and returns the channels where it was sounding. */
    ChannelMask takeNote (int note) noexcept;

    ChannelMask channelsOf (int note) const noexcept;

    /** Whether the key's release is still owed after all: false once releaseAll
        has ended the key, until it is pressed again (addNote). Takes the mark,
        so that it answers false once only. One Note Off per Note On.
    */
    bool takeReleaseOwed (int note) noexcept;

    void addPedal (ChannelMask channels) noexcept
    {
        pedalEnded.store (false, std::memory_order_release);
        pedals.fetch_or (channels, std::memory_order_acq_rel);
    }
    ChannelMask takePedal() noexcept { return pedals.exchange (0, std::memory_order_acq_rel); }

    /** The same for the pedal: false once releaseAll has lifted it, until it goes down again. */
    bool takePedalReleaseOwed() noexcept { return ! pedalEnded.exchange (false, std::memory_order_acq_rel); }
    ChannelMask pedalChannels() const noexcept { return pedals.load (std::memory_order_acquire); }

    bool isSilent() const noexcept;

    /** Stands for the input these notes belong to (see passthroughInputTag);
        set once, before the input delivers. 0 for callers that are no input.
    */
    void setInputTag (juce::uint64 tag) noexcept { inputTag = tag; }
    juce::uint64 getInputTag() const noexcept { return inputTag; }

    /** Forgets everything and calls send with a Note Off (velocity 0) for every
        note that was sounding, key by key and channel by channel, then a sustain
        off (controller 64 at 0) for every channel where the pedal was down. What
        the MIDI thread marks meanwhile stays marked. The keys and the pedal it
        ended owe no release any more (takeReleaseOwed).
    */
    template <typename Send>
    void releaseAll (Send&& send)
    {
        for (int note = 0; note < 128; ++note)
        {
            const auto sounding = takeNote (note);

            if (sounding != 0)
                ended[(size_t) note].store (true, std::memory_order_release);

            forEachChannel (sounding, [&] (int channel) { send (juce::MidiMessage::noteOff (channel, note, (juce::uint8) 0)); });
        }

        const auto down = takePedal();

        if (down != 0)
            pedalEnded.store (true, std::memory_order_release);

        forEachChannel (down, [&] (int channel) { send (juce::MidiMessage::controllerEvent (channel, 64, 0)); });
    }

    /** Calls the function with each channel (1..16) of the mask, lowest first. */
    template <typename Function>
    static void forEachChannel (ChannelMask mask, Function&& function)
    {
        for (int channel = 1; mask != 0; ++channel, mask = (ChannelMask) (mask >> 1))
            if ((mask & 1u) != 0)
                function (channel);
    }

private:
    std::array<std::atomic<ChannelMask>, 128> notes {};
    std::atomic<ChannelMask> pedals { 0 };
    std::array<std::atomic<bool>, 128> ended {}; // released by releaseAll while down
    std::atomic<bool> pedalEnded { false };
    juce::uint64 inputTag = 0;
};

} // namespace velmarr
