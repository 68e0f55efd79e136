/*
 * Checks that the MIDI clock tempo estimator turns clock timestamps into a whole-number tempo and
 * sends it as a controller value only when that value changes. feed drives the estimator clock by
 * clock and records, for each tick, the current tempo and any controller value. Its time is passed
 * by reference, so successive feeds continue one unbroken clock. The cases cover the first
 * estimate after nine clocks and the tempo window with its mapping to 0 to 127. They also cover
 * resending after a window change, outliers, restarts when time does not move forward, gradual
 * approach to a new tempo and irregular clocks.
 */
#include "translation/MidiClockTempoEstimator.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmarr;

namespace
{
// MIDI clock runs at 24 ticks per quarter note, so 120 bpm gives 60000 / 2880, about 20.83 ms per
// clock.
constexpr double msPerClock (double bpm) { return 60000.0 / (bpm * 24.0); }

struct Step
{
    // Empty until the estimator has a tempo.
    std::optional<int> tempo;
    std::optional<int> sentValue; // controller value returned by this clock
};

/** Feeds count clocks spaced by interval after startMs; one step per clock. */
std::vector<Step> feed (MidiClockTempoEstimator& estimator, double& timeMs, double intervalMs, int count)
{
    std::vector<Step> steps;

    for (int i = 0; i < count; ++i)
    {
        // Time moves before each tick, so the first clock of a feed lands one interval after the
        // caller's time.
        timeMs += intervalMs;
        const auto message = estimator.onClockTick (timeMs);
        std::optional<int> value;

        if (message.has_value())
        {
            // Every message the estimator sends must be controller 127 on channel 10.
            EXPECT_EQ (message->getRawDataSize(), 3);
            EXPECT_EQ (message->getRawData()[0], 0xB9);
            EXPECT_EQ (message->getRawData()[1], 0x7F);
            value = message->getRawData()[2];
        }

        // Read after the tick, so a step shows the tempo that tick produced.
        steps.push_back ({ estimator.getCurrentTempo(), value });
    }

    return steps;
}
}

TEST (TempoEstimate, SteadyClockAt120GivesTempo120AndValue67Once)
{
    MidiClockTempoEstimator estimator;
    double time = 5000.0;
    const auto steps = feed (estimator, time, msPerClock (120), 40);

    // The first eight clocks, seven intervals, give neither a tempo nor a value; the ninth gives
    // both.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FALSE (steps[(size_t) i].tempo.has_value()) << i;
        EXPECT_FALSE (steps[(size_t) i].sentValue.has_value()) << i;
    }

    EXPECT_EQ (steps[8].tempo, 120);
    // With the default window of 53 to 180, 120 maps to 120 - 53 = 67.
    EXPECT_EQ (steps[8].sentValue, 67);

    // A steady tempo sends nothing further, because the value has not changed.
    for (size_t i = 9; i < steps.size(); ++i)
    {
        EXPECT_EQ (steps[i].tempo, 120) << i;
        EXPECT_FALSE (steps[i].sentValue.has_value()) << i;
    }
}

TEST (TempoEstimate, ValuesAcrossAndOutsideTheWindow)
{
    struct Case
    {
        double bpm;
        TempoToCcSettings window;
        int tempo;
        int value;
    };
    // An empty window means the defaults, 53 to 180: 45 clamps to 0 and 200 to 127, while the
    // tempo itself is still reported unclamped. A window of { 40, 0 } becomes 40 to 167, so 90
    // gives 50.
    const Case cases[] = {
        { 45, {}, 45, 0 },
        { 200, {}, 200, 127 },
        { 53, {}, 53, 0 },
        { 180, {}, 180, 127 },
        { 90, { 40, 0 }, 90, 50 },
        { 250, { 200, 0 }, 250, 77 }, // window limited to 173..300
    };

    for (const auto& c : cases)
    {
        MidiClockTempoEstimator estimator;
        estimator.setSettings (c.window);
        double time = 0.0;
        const auto steps = feed (estimator, time, msPerClock (c.bpm), 9);
        EXPECT_EQ (steps[8].tempo, c.tempo) << c.bpm;
        EXPECT_EQ (steps[8].sentValue, c.value) << c.bpm;
    }
}

TEST (TempoEstimate, WindowIsLimitedAndAlways127Wide)
{
    struct Case
    {
        int minimum, maximum, appliedMinimum;
    };
    // The minimum is clamped to 40..173 and the maximum is always the minimum + 127, whatever was
    // asked: { 10, 500 } becomes 40 to 167 and { 200, 201 } becomes 173 to 300.
    const Case cases[] = { { 53, 180, 53 }, { 10, 500, 40 }, { 200, 201, 173 }, { 100, 0, 100 } };

    for (const auto& c : cases)
    {
        MidiClockTempoEstimator estimator;
        estimator.setSettings ({ c.minimum, c.maximum });
        EXPECT_EQ (estimator.getSettings().minimumTempo, c.appliedMinimum);
        EXPECT_EQ (estimator.getSettings().maximumTempo, c.appliedMinimum + 127);
    }

    // tempoToCcValue scales across the window it is given: (120 - 53) * 127 / (180 - 53) = 67, and
    // a zero-wide window at 100 gives 127 for 120.
    EXPECT_EQ (tempoToCcValue ({ 53, 180 }, 120), 67);
    EXPECT_EQ (tempoToCcValue ({ 173, 300 }, 300), 127);
    EXPECT_EQ (tempoToCcValue ({ 0, 254 }, 1), 0); // 0.5 rounds to even
    EXPECT_EQ (tempoToCcValue ({ 0, 254 }, 3), 2); // 1.5 rounds to even
    EXPECT_EQ (tempoToCcValue ({ 100, 100 }, 120), 127);
}

TEST (TempoEstimate, ChangingTheWindowResendsAtTheNextClock)
{
    MidiClockTempoEstimator estimator;
    double time = 0.0;
    feed (estimator, time, msPerClock (120), 12);

    // The tempo survives the window change; only the sent value is refreshed, once, at the next
    // clock.
    estimator.setSettings ({ 53, 180 });
    EXPECT_EQ (estimator.getCurrentTempo(), 120);
    auto steps = feed (estimator, time, msPerClock (120), 2);
    EXPECT_EQ (steps[0].sentValue, 67);
    EXPECT_FALSE (steps[1].sentValue.has_value());

    estimator.setSettings ({ 100, 227 });
    steps = feed (estimator, time, msPerClock (120), 1);
    // 120 - 100 = 20 in the window 100 to 227.
    EXPECT_EQ (steps[0].sentValue, 20);
}

TEST (TempoEstimate, OneLateClockIsAnOutlier)
{
    MidiClockTempoEstimator estimator;
    double time = 0.0;
    const auto interval = msPerClock (120);
    feed (estimator, time, interval, 20);

    time += 10.0; // the next clock is 10 ms late, the one after on time again
    auto steps = feed (estimator, time, interval, 1);
    // Stepping back puts the following clocks on the original grid, so the late interval is
    // followed by one 10 ms short.
    time -= 10.0;
    const auto after = feed (estimator, time, interval, 20);
    steps.insert (steps.end(), after.begin(), after.end());

    for (const auto& step : steps)
    {
        EXPECT_EQ (step.tempo, 120);
        EXPECT_FALSE (step.sentValue.has_value());
    }

    // Neither the rounded tempo nor the smoothed one is moved by the pair of odd intervals.
    EXPECT_NEAR (*estimator.getSmoothedTempo(), 120.0, 0.01);
}

TEST (TempoEstimate, ClockGoingBackStartsOver)
{
    MidiClockTempoEstimator estimator;
    double time = 10000.0;
    feed (estimator, time, msPerClock (120), 20);

    time = 500.0; // not later than the last clock
    // The backwards clock itself gives nothing and clears both the tempo and the smoothed tempo.
    EXPECT_FALSE (estimator.onClockTick (time).has_value());
    EXPECT_FALSE (estimator.getCurrentTempo().has_value());
    EXPECT_FALSE (estimator.getSmoothedTempo().has_value());

    // Nine clocks again before an estimate; the value is sent afresh.
    const auto steps = feed (estimator, time, msPerClock (120), 8);
    // The clock at 500 counts as the first of the nine, so the estimate comes at index 7 of the
    // eight fed after it.
    EXPECT_FALSE (steps[6].tempo.has_value());
    EXPECT_EQ (steps[7].tempo, 120);
    EXPECT_EQ (steps[7].sentValue, 67);

    // A repeated time also restarts.
    EXPECT_FALSE (estimator.onClockTick (time).has_value());
    EXPECT_FALSE (estimator.getCurrentTempo().has_value());
}

TEST (TempoEstimate, JumpFrom120To140ApproachesInSteps)
{
    MidiClockTempoEstimator estimator;
    double time = 0.0;
    feed (estimator, time, msPerClock (120), 20);

    // At 140 bpm a clock is about 17.86 ms.
    const auto steps = feed (estimator, time, msPerClock (140), 60);
    std::vector<int> distinct;

    for (const auto& step : steps)
    {
        ASSERT_TRUE (step.tempo.has_value());
        ASSERT_GE (*step.tempo, 120);
        ASSERT_LE (*step.tempo, 140);

        if (distinct.empty() || distinct.back() != *step.tempo)
        {
            ASSERT_TRUE (distinct.empty() || *step.tempo > distinct.back()); // never back down
            distinct.push_back (*step.tempo);
        }

        if (step.sentValue.has_value())
        {
            // While the tempo moves, each sent value stays tempo - 53, because 120 to 140 lies
            // inside the default window.
            EXPECT_EQ (*step.sentValue, *step.tempo - 53);
        }
    }

    // At least five distinct steps between 120 and 140, ending exactly at 140 within 60 clocks.
    EXPECT_GE (distinct.size(), 5u);
    EXPECT_EQ (distinct.back(), 140);
}

TEST (TempoEstimate, TooFewIntervalsNearTheMedianGiveNoEstimate)
{
    MidiClockTempoEstimator estimator;
    double time = 0.0;

    // Intervals alternate between 10 and 30 ms: the median (20) has no
    // interval within 25 %, so no estimate is made.
    for (int i = 0; i < 30; ++i)
    {
        time += (i % 2 == 0) ? 10.0 : 30.0;
        EXPECT_FALSE (estimator.onClockTick (time).has_value());
    }

    EXPECT_FALSE (estimator.getCurrentTempo().has_value());

    // An established tempo stays while the clock is too irregular to measure.
    feed (estimator, time, msPerClock (100), 40);
    // A steady 100 bpm clock first establishes a tempo.
    EXPECT_EQ (estimator.getCurrentTempo(), 100);

    for (int i = 0; i < 16; ++i)
    {
        // Alternating 10 and 40 ms intervals give no new estimate, so the tempo established before
        // stays.
        time += (i % 2 == 0) ? 10.0 : 40.0;
        estimator.onClockTick (time);
    }

    EXPECT_EQ (estimator.getCurrentTempo(), 100);
}

TEST (TempoControllerMessage, IsControlChange127OnChannel10)
{
    // 0xB9 is a control change on channel 10, controller 0x7F carries the value, and the timestamp
    // is 0.
    const auto message = makeTempoControllerMessage (67);
    ASSERT_EQ (message.getRawDataSize(), 3);
    EXPECT_EQ (message.getRawData()[0], 0xB9);
    EXPECT_EQ (message.getRawData()[1], 0x7F);
    EXPECT_EQ (message.getRawData()[2], 67);
    EXPECT_EQ (message.getTimeStamp(), 0.0);
}
