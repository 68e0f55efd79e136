/*
 * Keeps, per output channel, a 128-bit set of sounding notes as two 64-bit atomic words, plus a
 * 16-bit atomic set of channels whose sustain pedal is down. Each update is one atomic OR or AND
 * on a single word, so the input thread can mark and clear while another thread reads or releases.
 * Out-of-range channels and notes are ignored rather than reported.
 */
#include "midi/SoundingNotes.h"

namespace velmarr
{

namespace
{
    bool inRange (int channel, int note) noexcept
    {
        return channel >= 1 && channel <= 16 && note >= 0 && note <= 127;
    }

    juce::uint64 bitOf (int note) noexcept
    {
        // Note 70 lives in word 70 / 64 = 1 at bit 70 % 64 = 6. On channel 3 that word is index (3
        // - 1) * 2 + 1 = 5.
        return juce::uint64 { 1 } << (note % 64);
    }
}

void SoundingNotes::noteStarted (int channel, int note) noexcept
{
    if (inRange (channel, note))
        words[index (channel, note / 64)].fetch_or (bitOf (note), std::memory_order_acq_rel);
}

void SoundingNotes::noteEnded (int channel, int note) noexcept
{
    if (inRange (channel, note))
        words[index (channel, note / 64)].fetch_and (~bitOf (note), std::memory_order_acq_rel);
}

SoundingNotes::ChannelMask SoundingNotes::channelsOf (int note) const noexcept
{
    // Channel 1 is passed only so that the note alone is range-checked.
    if (! inRange (1, note))
        return 0;

    ChannelMask mask = 0;

    // Each channel's word is loaded separately, so the mask is not one snapshot if marks change
    // during the loop.
    for (int channel = 1; channel <= 16; ++channel)
        if ((words[index (channel, note / 64)].load (std::memory_order_acquire) & bitOf (note)) != 0)
            mask = (ChannelMask) (mask | (1u << (channel - 1)));

    return mask;
}

void SoundingNotes::pedalDown (int channel) noexcept
{
    if (channel >= 1 && channel <= 16)
        pedals.fetch_or ((ChannelMask) (1u << (channel - 1)), std::memory_order_acq_rel);
}

void SoundingNotes::pedalUp (int channel) noexcept
{
    if (channel >= 1 && channel <= 16)
        pedals.fetch_and ((ChannelMask) ~(1u << (channel - 1)), std::memory_order_acq_rel);
}

bool SoundingNotes::isSilent() const noexcept
{
    for (const auto& word : words)
        if (word.load (std::memory_order_acquire) != 0)
            return false;

    // Reached only when no note bit is set anywhere. Silence also requires that no pedal is down.
    return pedals.load (std::memory_order_acquire) == 0;
}

} // namespace velmarr
