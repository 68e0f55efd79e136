#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace velmarr
{

/** A one-shot countdown on the message thread: it closes the translation
    engine's batches and starts the settings writes. Tests drive their own.
*/
class BatchTimer
{
public:
    virtual ~BatchTimer() = default;

    /** Starts the countdown, or restarts it if it is running. */
    virtual void start (int intervalMilliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    /** Called when the countdown ends. */
    std::function<void()> onTimeout;
};

/** A BatchTimer on the message thread. */
class JuceBatchTimer final : public BatchTimer,
                             private juce::Timer
{
public:
    ~JuceBatchTimer() override { stopTimer(); }

    void start (int intervalMilliseconds) override  { startTimer (intervalMilliseconds); }
    void stop() override                            { stopTimer(); }
    bool isRunning() const override                 { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        if (onTimeout)
            onTimeout();
    }
};

} // namespace velmarr
