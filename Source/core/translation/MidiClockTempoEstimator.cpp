/*
 * Turns Timing Clock arrival times into a tempo and the tempo controller value. onClockTick keeps
 * the last nine tick times in a sliding buffer; once it is full, every tick yields an estimate,
 * and a message goes out only when the mapped value differs from the last one sent.
 */
#include "translation/MidiClockTempoEstimator.h"

#include <algorithm>
#include <cmath>

namespace velmarr
{

namespace
{
    // The fraction of the step from the old estimate to the new raw tempo taken per tick: 0.5 at
    // or below 80 and above 190, falling to 0.1 between 160 and 190.
    double smoothingWeight (double rawTempo)
    {
        if (rawTempo <= 80.0) return 0.5;
        if (rawTempo <= 120.0) return 0.3;
        if (rawTempo <= 160.0) return 0.2;
        if (rawTempo <= 190.0) return 0.1;
        return 0.5;
    }

    // std::nearbyint in the default rounding mode: to nearest, ties to even.
    int roundHalfEven (double value)
    {
        return (int) std::nearbyint (value);
    }
}

void MidiClockTempoEstimator::setSettings (TempoToCcSettings newSettings)
{
    settings = limitTempoToCcSettings (newSettings);
    lastSentValue.reset();
}

std::optional<juce::MidiMessage> MidiClockTempoEstimator::onClockTick (double timeMs)
{
    if (tickCount > 0 && timeMs <= tickTimes[tickCount - 1])
    {
        // The clock went back in time or repeated itself: start over from here.
        lastSentValue.reset();
        currentTempo.reset();
        smoothedTempo.reset();
        tickTimes[0] = timeMs;
        tickCount = 1;
        return std::nullopt;
    }

    tickTimes[tickCount++] = timeMs;

    if (tickCount < historySize)
        return std::nullopt;

    constexpr int numIntervals = historySize - 1;
    double intervals[numIntervals];

    for (int i = 0; i < numIntervals; ++i)
        intervals[i] = tickTimes[i + 1] - tickTimes[i];

    // Slides the window by one tick and keeps the last eight times, so every further tick yields
    // an estimate without waiting for nine new ones.
    std::copy (tickTimes + 1, tickTimes + historySize, tickTimes);
    tickCount = numIntervals;

    double sorted[numIntervals];
    std::copy (intervals, intervals + numIntervals, sorted);
    std::sort (sorted, sorted + numIntervals);

    // Eight sorted intervals have no single middle, so the median is the mean of the fourth and
    // fifth.
    const auto median = (sorted[3] + sorted[4]) * 0.5;

    if (median <= 0.0)
        return std::nullopt;

    int accepted = 0;
    double sum = 0.0;

    for (auto interval : intervals)
    {
        if (interval > 0.0 && std::abs (interval - median) <= 0.25 * median)
        {
            ++accepted;
            sum += interval;
        }
    }

    if (accepted < 4)
        return std::nullopt;

    // Each interval is one 24th of a beat: a mean of 20.833 ms gives 60000 / 500 = 120 BPM.
    const auto raw = 60000.0 / ((sum / accepted) * 24.0);
    const auto estimate = smoothedTempo.has_value() ? *smoothedTempo + (raw - *smoothedTempo) * smoothingWeight (raw)
                                                    : raw;
    smoothedTempo = estimate;
    currentTempo = roundHalfEven (estimate);

    const auto value = tempoToCcValue (settings, *currentTempo);

    if (lastSentValue == value)
        return std::nullopt;

    lastSentValue = value;
    return makeTempoControllerMessage (value);
}

int tempoToCcValue (const TempoToCcSettings& settings, int tempo)
{
    const auto minimum = settings.minimumTempo;
    const auto maximum = settings.maximumTempo;

    // A window with no width: a tempo at or below its minimum gives 0, and any tempo above it
    // gives 127.
    if (maximum <= minimum)
        return tempo <= minimum ? 0 : 127;

    const auto limited = std::clamp (tempo, minimum, maximum);
    // With a window of 60..180 and a tempo of 120: 60 / 120 * 127 = 63.5, which rounds to the even
    // 64.
    const auto value = roundHalfEven ((double) (limited - minimum) / (double) (maximum - minimum) * 127.0);
    return std::clamp (value, 0, 127);
}

juce::MidiMessage makeTempoControllerMessage (int value)
{
    return juce::MidiMessage (0xB9, 0x7F, std::clamp (value, 0, 127));
}

} // namespace velmarr
