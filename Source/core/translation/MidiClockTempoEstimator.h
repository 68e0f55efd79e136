#pragma once

#include "translation/TempoToCcSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace velmarr
{

/** Estimates the tempo of incoming MIDI clock (24 per quarter note) and turns
    it into the tempo controller, Control Change 127 on channel 10.

    Works on the latest eight clock intervals: intervals further than 25 % from
    their median are dropped, and the estimate is smoothed with a weight that
    depends on the tempo. Message thread only; allocates nothing per clock.
*/
class MidiClockTempoEstimator
{
public:
    static constexpr int historySize = 9;

    /** Applies the window (limited, see limitTempoToCcSettings); the next
        estimate is sent even if its value did not change.
    */
    void setSettings (TempoToCcSettings);
    const TempoToCcSettings& getSettings() const noexcept { return settings; }

    /** Feeds one Timing Clock received at timeMs; returns the controller
        message to send when the controller value changed.
    */
    std::optional<juce::MidiMessage> onClockTick (double timeMs);

    std::optional<int> getCurrentTempo() const noexcept { return currentTempo; }
    std::optional<double> getSmoothedTempo() const noexcept { return smoothedTempo; }
    std::optional<int> getLastSentValue() const noexcept { return lastSentValue; }

private:
    TempoToCcSettings settings;
    double tickTimes[historySize] {};
    int tickCount = 0;
    std::optional<int> lastSentValue;
    std::optional<int> currentTempo;
    std::optional<double> smoothedTempo;
};

/** The controller value 0..127 for a tempo within the settings' window. */
int tempoToCcValue (const TempoToCcSettings&, int tempo);

/** Control Change 127 on channel 10 with the given value: B9 7F value. */
juce::MidiMessage makeTempoControllerMessage (int value);

} // namespace velmarr
