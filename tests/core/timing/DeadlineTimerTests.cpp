#include "DeviceTestSupport.h"
#include "timing/DeadlineTimer.h"
#include "translation/MidiTranslationEngine.h"

#include <gtest/gtest.h>

namespace velmarr
{
namespace
{

    using testing::runMessageLoopUntil;

    TEST (DeadlineTimer, EndsOnlyWhenItsDeadlineHasPassedOnItsOwnClock)
    {
        double now = 1000.0;
        DeadlineTimer timer ([&now] { return now; });
        int ends = 0;
        timer.onDeadline = [&ends] { ++ends; };

        // The framework calling back early, as JUCE 8.0.6's timer does, changes nothing.
        timer.start (20);
        for (auto t : { 1001.0, 1010.0, 1019.9 })
        {
            now = t;
            timer.checkDeadline();
            EXPECT_EQ (ends, 0) << "at " << t;
            EXPECT_TRUE (timer.isRunning());
        }

        now = 1020.0;
        timer.checkDeadline();
        EXPECT_EQ (ends, 1);
        EXPECT_FALSE (timer.isRunning());

        // One shot: later calls do nothing.
        now = 1100.0;
        timer.checkDeadline();
        EXPECT_EQ (ends, 1);

        // A restart moves the end: started at 0, restarted at 15, it ends at 35.
        now = 0.0;
        timer.start (20);
        now = 15.0;
        timer.start (20);
        EXPECT_EQ (timer.getDeadline(), 35.0);
        now = 34.0;
        timer.checkDeadline();
        EXPECT_EQ (ends, 1);
        now = 35.0;
        timer.checkDeadline();
        EXPECT_EQ (ends, 2);

        // Stopped, it never ends.
        timer.start (20);
        timer.stop();
        now = 100.0;
        timer.checkDeadline();
        EXPECT_EQ (ends, 2);
    }

    /** Waits on the real message loop for the batch timer, and says when it ended. */
    double runUntilTimeout (bool& ended, double& endedAt)
    {
        EXPECT_TRUE (runMessageLoopUntil ([&ended] { return ended; }, 1000));
        return endedAt;
    }

    // The real message loop and the real timer: whatever the loop did before, a
    // batch window closes no earlier than 20 ms after its last (re)start.
    TEST (DeadlineTimer, BatchWindowNeverClosesEarlyOnTheRealMessageLoop)
    {
        for (const int idleMs : { 5, 30, 95 })
        {
            for (int attempt = 0; attempt < 5; ++attempt)
            {
                JuceBatchTimer timer;
                bool ended = false;
                double endedAt = 0.0;
                timer.onTimeout = [&] { ended = true; endedAt = juce::Time::getMillisecondCounterHiRes(); };

                juce::MessageManager::getInstance()->runDispatchLoopUntil (idleMs);

                const auto startedAt = juce::Time::getMillisecondCounterHiRes();
                timer.start (20);
                EXPECT_GE (runUntilTimeout (ended, endedAt) - startedAt, 20.0) << "after idling " << idleMs << " ms";
            }
        }

        // A restart 15 ms in moves the end to 35 ms after the first start.
        JuceBatchTimer timer;
        bool ended = false;
        double endedAt = 0.0;
        timer.onTimeout = [&] { ended = true; endedAt = juce::Time::getMillisecondCounterHiRes(); };

        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        const auto startedAt = juce::Time::getMillisecondCounterHiRes();
        timer.start (20);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ended || juce::Time::getMillisecondCounterHiRes() - startedAt >= 15.0; }));
        ASSERT_FALSE (ended) << "closed " << endedAt - startedAt << " ms after its start";

        const auto restartedAt = juce::Time::getMillisecondCounterHiRes();
        timer.start (20);
        EXPECT_GE (runUntilTimeout (ended, endedAt) - restartedAt, 20.0);
        EXPECT_GE (endedAt - startedAt, 35.0);
    }

} // namespace
} // namespace velmarr
