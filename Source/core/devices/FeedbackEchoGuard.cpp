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

juce::uint32 FeedbackEchoGuard::controlKey (juce::uint32 bytes, bool& isRelease) noexcept
{
    const auto size = bytes >> 24;
    const auto status = bytes & 0xFF, number = (bytes >> 8) & 0xFF, value = (bytes >> 16) & 0xFF;
    const auto kind = status & 0xF0;
    isRelease = false;

    if (size != 3 || (kind != 0x80 && kind != 0x90 && kind != 0xB0))
        return 0;

    // A note's Note Off and its Note On at velocity 0 let go of one key; a controller at 0 is let go.
    isRelease = kind == 0x80 || value == 0;
    const auto channel = status & 0x0F;
    return 0x10000u | ((kind == 0x80 ? 0x90u : kind) << 8) | (channel << 8) | number;
}

FeedbackEchoGuard::Control& FeedbackEchoGuard::controlFor (juce::uint64 device, juce::uint32 key) noexcept
{
    for (auto& control : controls)
        if (control.device == device && control.key == key)
            return control;

    auto& taken = controls[(size_t) nextControl];
    nextControl = (nextControl + 1) % controlCapacity;
    taken = { device, key, -1.0, -1.0 };
    return taken;
}

bool FeedbackEchoGuard::isEcho (juce::uint64 device, const juce::MidiMessage& message) noexcept
{
    juce::uint32 bytes = 0;

    if (device == 0 || ! pack (message, bytes))
        return false;

    // A controller that never echoes costs one look at a count.
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (liveCount == 0 && heldOffUntil < 0.0)
            return false;
    }

    const auto now = clock();
    const juce::SpinLock::ScopedLockType sl (lock);

    // Just after a Panic, nothing from a controller that was sent feedback gets through.
    if (heldOffUntil >= 0.0)
    {
        if (now < heldOffUntil)
        {
            for (const auto& slot : ring)
                if (slot.device == device)
                    return true;
        }
        else
        {
            heldOffUntil = -1.0;
        }
    }

    Sent* match = nullptr;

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

        if (match == nullptr && slot.device == device && slot.bytes == bytes && now >= slot.time)
            match = &slot;
    }

    bool isRelease = false;
    const auto key = controlKey (bytes, isRelease);

    if (match == nullptr)
    {
        // The performer's own: it may vouch for a copy of a send that follows it.
        if (key != 0 && liveCount > 0)
            (isRelease ? controlFor (device, key).released : controlFor (device, key).pressed) = now;

        return false;
    }

    match->live = false;
    --liveCount;

    if (key == 0)
        return true;

    // A copy of a send is the performer's only when the control was worked since the send: a
    // press after a release of their own (one that was no copy), a release after a press.
    auto& control = controlFor (device, key);
    const auto worked = isRelease ? control.pressed : control.released;

    if (worked <= match->time)
        return true;

    // A press let through may vouch for its release, but a release let through vouches for
    // nothing: so an echo that slipped through after a short tap cannot keep a loop going.
    if (! isRelease)
        control.pressed = now;

    return false;
}

void FeedbackEchoGuard::holdOff() noexcept
{
    const auto now = clock();
    const juce::SpinLock::ScopedLockType sl (lock);
    heldOffUntil = now + holdOffMilliseconds;
    liveCount = 0;

    for (auto& slot : ring)
    {
        if (slot.device == 0)
            continue;

        slot.live = true;
        slot.time = now;
        ++liveCount;
    }
}

} // namespace velmarr
