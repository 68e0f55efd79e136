#pragma once

#include "translation/MidiTranslationEngine.h"

namespace velmarr
{

/** A BatchTimer driven by hand, so that tests decide when a batch closes. */
class ManualBatchTimer final : public BatchTimer
{
public:
    void start (int intervalMilliseconds) override
    {
        running = true;
        interval = intervalMilliseconds;
        remaining = intervalMilliseconds;
        ++startCount;
    }

    void stop() override { running = false; }
    bool isRunning() const override { return running; }

    /** Lets time pass; fires once if the countdown ends within it. */
    void elapse (int milliseconds)
    {
        if (! running)
            return;

        remaining -= milliseconds;

        if (remaining <= 0)
            fire();
    }

    /** Ends the countdown now, if it is running. */
    void fire()
    {
        if (! running)
            return;

        running = false;

        if (onTimeout)
            onTimeout();
    }

    int getInterval() const noexcept { return interval; }
    int getStartCount() const noexcept { return startCount; }

private:
    bool running = false;
    int interval = 0, remaining = 0, startCount = 0;
};

} // namespace velmarr
