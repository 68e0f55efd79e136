/*
 * Holds a one-shot deadline on an injected or high-resolution millisecond clock and, whenever the
 * framework timer fires before it, re-arms that timer for the remainder.
 */
#include "timing/DeadlineTimer.h"

#include <cmath>

namespace velmarr
{

DeadlineTimer::DeadlineTimer (Clock clockToUse)
    : clock (std::move (clockToUse))
{
}

DeadlineTimer::~DeadlineTimer()
{
    stopTimer();
}

double DeadlineTimer::now() const
{
    return clock != nullptr ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void DeadlineTimer::start (double intervalMilliseconds)
{
    deadline = now() + juce::jmax (0.0, intervalMilliseconds);
    running = true;
    waitFor (intervalMilliseconds);
}

void DeadlineTimer::stop()
{
    running = false;
    stopTimer();
}

void DeadlineTimer::waitFor (double milliseconds)
{
    // Whole milliseconds, rounded up: the framework's timer never needs to wait less than one.
    startTimer (juce::jmax (1, (int) std::ceil (milliseconds)));
}

void DeadlineTimer::checkDeadline()
{
    if (! running)
    {
        stopTimer();
        return;
    }

    const auto remaining = deadline - now();

    // An early call re-arms for what is left: with 19.4 ms remaining, the timer waits another 20.
    if (remaining > 0.0)
    {
        waitFor (remaining);
        return;
    }

    // Stopped before onDeadline runs, so a callback that starts a new countdown is not cancelled
    // by this call.
    stop();

    if (onDeadline != nullptr)
        onDeadline();
}

} // namespace velmarr
