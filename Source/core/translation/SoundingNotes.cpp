/*
 * Members of SoundingNotes that index one key ignore keys outside 0..127, and isSilent reads every
 * key and the pedal.
 */
#include "translation/SoundingNotes.h"

namespace velmarr
{

void SoundingNotes::addNote (int note, ChannelMask channels) noexcept
{
    if (note >= 0 && note < 128)
    {
        // The ended mark is cleared before the channels are added, so a releaseAll that takes
        // these channels sets its mark after this clear.
        ended[(size_t) note].store (false, std::memory_order_release);
        notes[(size_t) note].fetch_or (channels, std::memory_order_acq_rel);
    }
}

bool SoundingNotes::takeReleaseOwed (int note) noexcept
{
    // A key that cannot be tracked is treated as still owing its release.
    if (note < 0 || note >= 128)
        return true;

    return ! ended[(size_t) note].exchange (false, std::memory_order_acq_rel);
}

SoundingNotes::ChannelMask SoundingNotes::takeNote (int note) noexcept
{
    if (note < 0 || note >= 128)
        return 0;

    return notes[(size_t) note].exchange (0, std::memory_order_acq_rel);
}

SoundingNotes::ChannelMask SoundingNotes::channelsOf (int note) const noexcept
{
    if (note < 0 || note >= 128)
        return 0;

    return notes[(size_t) note].load (std::memory_order_acquire);
}

bool SoundingNotes::isSilent() const noexcept
{
    for (const auto& note : notes)
        if (note.load (std::memory_order_acquire) != 0)
            return false;

    return pedals.load (std::memory_order_acquire) == 0;
}

} // namespace velmarr
