#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace velmarr
{

/** A one-shot countdown on the message thread that never ends before its deadline.

    juce::Timer alone cannot promise that: in JUCE 8.0.6 the timer thread takes
    the time it slept before a timer was added off that timer's first countdown,
    so a timer started while the thread waits can call back after a millisecond
    instead of twenty. This keeps the deadline on the high-resolution clock and,
    when the framework calls back early, waits out the rest.
*/
class DeadlineTimer final : private juce::Timer
{
public:
    /** The clock in milliseconds; juce::Time::getMillisecondCounterHiRes() by default. */
    using Clock = std::function<double()>;

    explicit DeadlineTimer (Clock clockToUse = nullptr);
    ~DeadlineTimer() override;

    /** Starts the countdown, or restarts it from now if it is running. */
    void start (double intervalMilliseconds);
    void stop();
    bool isRunning() const noexcept { return running; }

    /** When the running countdown ends, on the clock of this timer. */
    double getDeadline() const noexcept { return deadline; }

    /** Called on the message thread once the deadline has passed. */
    std::function<void()> onDeadline;

    /** What the framework's timer calls: ends the countdown if its deadline has
        passed, otherwise waits again for what is left. Public for tests that
        drive it with their own clock.
    */
    void checkDeadline();

private:
    void timerCallback() override { checkDeadline(); }
    void waitFor (double milliseconds);
    double now() const;

    Clock clock;
    double deadline = 0.0;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (DeadlineTimer)
};

} // namespace velmarr
