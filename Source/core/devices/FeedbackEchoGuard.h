#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>

namespace velmarr
{

/** Remembers the feedback messages Velmarr sent to its controllers lately, so
    that a controller that echoes what it receives cannot play a row: a message
    arriving from the input named like the output it was sent to, with the same
    bytes, within echoWindowMilliseconds, is its own echo.

    A fixed ring of the latest sends: noting and checking never allocate, and
    both hold a spin lock for a copy or a compare only, so any MIDI thread may
    check while another thread notes.
*/
class FeedbackEchoGuard
{
public:
    using Clock = std::function<double()>;

    static constexpr double echoWindowMilliseconds = 50.0;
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
        echo of a feedback message; an echo is recognised once. Any thread.
    */
    bool isEcho (juce::uint64 device, const juce::MidiMessage&) noexcept;

private:
    struct Sent
    {
        juce::uint64 device = 0;
        juce::uint32 bytes = 0; // the message's up to three bytes
        double time = 0.0;
        bool live = false;
    };

    static bool pack (const juce::MidiMessage&, juce::uint32& bytes) noexcept;

    Clock clock;
    juce::SpinLock lock;
    std::array<Sent, capacity> ring {};
    int next = 0;
    int liveCount = 0;

    JUCE_DECLARE_NON_COPYABLE (FeedbackEchoGuard)
};

} // namespace velmarr
