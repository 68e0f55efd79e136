#include "devices/FeedbackEchoGuard.h"

namespace velmarr
{

FeedbackEchoGuard::FeedbackEchoGuard (Clock clockToUse)
    : clock (clockToUse != nullptr ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

juce::uint64 FeedbackEchoGuard::deviceTag (const juce::String& name) noexcept
{
    if (name.isEmpty())
        return 0;

    const auto hash = (juce::uint64) name.hashCode64();
    return hash != 0 ? hash : 1;
}

bool FeedbackEchoGuard::pack (const juce::MidiMessage& message, juce::uint32& bytes) noexcept
{
    const auto size = message.getRawDataSize();

    if (size <= 0 || size > 3)
        return false;

    const auto* data = message.getRawData();
    bytes = (juce::uint32) size << 24;

    for (int i = 0; i < size; ++i)
        bytes |= (juce::uint32) data[i] << (8 * i);

    return true;
}

void FeedbackEchoGuard::noteSent (juce::uint64 device, const juce::MidiMessage& message) noexcept
{
    juce::uint32 bytes = 0;

    if (device == 0 || ! pack (message, bytes))
        return;

    const auto now = clock();
    const juce::SpinLock::ScopedLockType sl (lock);
    auto& slot = ring[(size_t) next];
    liveCount += slot.live ? 0 : 1;
    slot = { device, bytes, now, true };
    next = (next + 1) % capacity;
}

bool FeedbackEchoGuard::isEcho (juce::uint64 device, const juce::MidiMessage& message) noexcept
{
    juce::uint32 bytes = 0;

    if (device == 0 || ! pack (message, bytes))
        return false;

    // A controller that never echoes costs one look at a count.
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (liveCount == 0)
            return false;
    }

    const auto now = clock();
    const juce::SpinLock::ScopedLockType sl (lock);

    for (auto& slot : ring)
    {
        if (! slot.live)
            continue;

        if (now - slot.time > echoWindowMilliseconds)
        {
            slot.live = false;
            --liveCount;
            continue;
        }

        if (slot.device == device && slot.bytes == bytes && now >= slot.time)
        {
            slot.live = false;
            --liveCount;
            return true;
        }
    }

    return false;
}

} // namespace velmarr
