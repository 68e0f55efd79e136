#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

namespace velmarr
{

/** Remembers the feedback messages Velmarr sent to its controllers lately, so
    that a controller that echoes what it receives (or a loopback that brings it
    back late) cannot play a row: a message arriving from the input named like
    the output it was sent to, with the same bytes, within echoWindowMilliseconds
    of the send, is its echo, unless the performer worked the control in
    between: a press is theirs when a release of that control of their own (no
    copy of a send) came since the send, a release when a press came since.
    Each send answers one arrival, echo or not.

    A release that was a copy of a send vouches for no press: an echo that
    slips through after a tap shorter than the echo's delay plays its row once,
    and the loop ends there.

    After a Panic (holdOff()) every message from a controller that was sent
    feedback is held off for holdOffMilliseconds, and every send remembered
    counts as just made, so that nothing in flight sets a loop going again.

    A fixed ring of the latest sends and of the controls lately worked: noting
    and checking never allocate, and both hold a spin lock for a copy or a
    compare only, so any MIDI thread may check while another thread notes.
*/
class FeedbackEchoGuard
{
public:
    using Clock = std::function<double()>;

    static constexpr double echoWindowMilliseconds = 1000.0;
    static constexpr double holdOffMilliseconds = 500.0;
    /** Every row's state twice over (opening a preset sends them all at once,
        and a flash's end may follow each), so that none is forgotten within
        the window.
    */
    static constexpr int capacity = 256;

    /** Without a clock, juce::Time::getMillisecondCounterHiRes(). */
    explicit FeedbackEchoGuard (Clock clock = {});

    /** The number that stands for a device name, the same for an input and an
        output of that name; 0 for no name.
    */
    static juce::uint64 deviceTag (const juce::String& name) noexcept;

    /** A feedback message just went to the device with this tag. Any thread. */
    void noteSent (juce::uint64 device, const juce::MidiMessage&) noexcept;

    /** Whether the message, just arrived from the device with this tag, is the
        echo of a feedback message (or held off after a Panic). Any thread.
    */
    bool isEcho (juce::uint64 device, const juce::MidiMessage&) noexcept;

    /** Panic: holds off every controller that was sent feedback for a moment,
        and takes what was sent to them as sent now. Any thread.
    */
    void holdOff() noexcept;

private:
    struct Sent
    {
        juce::uint64 device = 0;
        juce::uint32 bytes = 0; // the message's up to three bytes
        double time = 0.0;
        bool live = false;
    };

    /** The control a performer works with the message (its status kind, channel and number),
        and whether the message lets it go; 0 for a message of no control.
    */
    struct Control
    {
        juce::uint64 device = 0;
        juce::uint32 key = 0;
        double pressed = -1.0, released = -1.0; // the latest press and release that were no copy of a send
    };

    static bool pack (const juce::MidiMessage&, juce::uint32& bytes) noexcept;
    static juce::uint32 controlKey (juce::uint32 bytes, bool& isRelease) noexcept;

    /** Under the lock: the control's entry, taken over from the oldest when it has none. */
    Control& controlFor (juce::uint64 device, juce::uint32 key) noexcept;

    Clock clock;
    juce::SpinLock lock;
    std::array<Sent, capacity> ring {};
    int next = 0;
    int liveCount = 0;

    static constexpr int controlCapacity = 64;
    std::array<Control, controlCapacity> controls {};
    int nextControl = 0;
    double heldOffUntil = -1.0;

    JUCE_DECLARE_NON_COPYABLE (FeedbackEchoGuard)
};

} // namespace velmarr
