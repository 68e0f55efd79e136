#pragma once

#include "timing/DeadlineTimer.h"

#include <cmath>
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

    /** As start(), for a countdown of a fraction of a millisecond more or less;
        never shorter than asked. Without an override, whole milliseconds rounded up.
    */
    virtual void startPrecise (double intervalMilliseconds) { start ((int) std::ceil (intervalMilliseconds)); }
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    /** Called when the countdown ends. */
    std::function<void()> onTimeout;
};

/** A BatchTimer on the message thread that never ends its countdown early. */
class JuceBatchTimer final : public BatchTimer
{
public:
    JuceBatchTimer()
    {
        timer.onDeadline = [this] {
            if (onTimeout)
                onTimeout();
        };
    }

    void start (int intervalMilliseconds) override { timer.start (intervalMilliseconds); }
    void startPrecise (double intervalMilliseconds) override { timer.start (intervalMilliseconds); }
    void stop() override { timer.stop(); }
    bool isRunning() const override { return timer.isRunning(); }

private:
    DeadlineTimer timer;
};

} // namespace velmarr
