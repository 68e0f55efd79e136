#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace velmarr
{

/** Which notes one input has sounding on the output, per output channel, and
    where it has the sustain pedal down: 16 × 128 bits and 16 more.

    The MIDI thread of the input marks and clears while the message thread may
    take everything at once (releaseAll): every operation is a single atomic
    access, nothing allocates and nothing waits.
*/
class SoundingNotes
{
public:
    /** Bit c - 1 stands for output channel c. */
    using ChannelMask = juce::uint16;

    void noteStarted (int channel, int note) noexcept;
    void noteEnded (int channel, int note) noexcept;

    /** The output channels where the note is sounding. */
    ChannelMask channelsOf (int note) const noexcept;

    void pedalDown (int channel) noexcept;
    void pedalUp (int channel) noexcept;
    ChannelMask pedalChannels() const noexcept { return pedals.load (std::memory_order_relaxed); }

    bool isSilent() const noexcept;

    /** Forgets everything and calls send with a Note Off (velocity 0) for every
        note that was sounding, channel by channel, then a sustain off (controller
        64 at 0) for every channel where the pedal was down. A note marked
        meanwhile by the MIDI thread stays marked.
    */
    template <typename Send>
    void releaseAll (Send&& send)
    {
        for (int channel = 1; channel <= 16; ++channel)
        {
            for (int word = 0; word < wordsPerChannel; ++word)
            {
                auto bits = words[index (channel, word)].exchange (0, std::memory_order_acq_rel);

                for (int bit = 0; bits != 0; ++bit, bits >>= 1)
                    if ((bits & 1u) != 0)
                        send (juce::MidiMessage::noteOff (channel, word * 64 + bit, (juce::uint8) 0));
            }
        }

        const auto pedalsDown = pedals.exchange (0, std::memory_order_acq_rel);

        for (int channel = 1; channel <= 16; ++channel)
            if ((pedalsDown & (1u << (channel - 1))) != 0)
                send (juce::MidiMessage::controllerEvent (channel, 64, 0));
    }

private:
    static constexpr int wordsPerChannel = 2;

    static constexpr size_t index (int channel, int word) noexcept
    {
        return (size_t) ((channel - 1) * wordsPerChannel + word);
    }

    std::array<std::atomic<juce::uint64>, 16 * wordsPerChannel> words {};
    std::atomic<ChannelMask> pedals { 0 };
};

} // namespace velmarr
