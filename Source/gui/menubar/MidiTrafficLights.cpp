/*
 * Drives the In and Out lights from traffic flags, polled by a timer that runs only while there is
 * something to show. trafficFlowed starts the timer after an immediate look. Each tick calls look,
 * which takes the sources' flags, steps the levels, passes any change to display, and stops the
 * timer once step reports nothing left.
 */
#include "MidiTrafficLights.h"

namespace velmarr
{

bool TrafficLightLevels::step (bool inTraffic, bool outTraffic, bool outputBusy)
{
    // A light at 4 with no traffic goes 3, 2, 1, 0 over four looks, about 133 ms at 30 looks a
    // second.
    const auto next = [] (int level, bool traffic) { return traffic ? lit : juce::jmax (0, level - 1); };
    in = next (in, inTraffic);
    out = next (out, outTraffic);
    return in > 0 || out > 0 || outputBusy;
}

//==============================================================================
MidiTrafficLights::MidiTrafficLights (Sources sourcesToUse, Display displayToUse)
    : sources (std::move (sourcesToUse)),
      display (std::move (displayToUse))
{
}

MidiTrafficLights::~MidiTrafficLights() { stopTimer(); }

void MidiTrafficLights::trafficFlowed()
{
    // A running timer will pick up the flag at its next look.
    if (isTimerRunning())
        return;

    // The first message shows at once; those that follow within a look wait for it.
    if (look())
        startTimerHz (looksPerSecond);
}

bool MidiTrafficLights::look()
{
    busyInputs.clear();
    // A source left unset counts as no traffic, and as an output with nothing waiting.
    const auto inTraffic = sources.takeInputTraffic != nullptr && sources.takeInputTraffic (&busyInputs);
    const auto outTraffic = sources.takeOutputTraffic != nullptr && sources.takeOutputTraffic();
    const auto before = levels;
    const auto goOn = levels.step (inTraffic, outTraffic, sources.isOutputBusy != nullptr && sources.isOutputBusy());

    // Display is also called when inputs were busy but the levels did not change, so per-device
    // lights refresh while In stays fully lit.
    if ((levels != before || ! busyInputs.empty()) && display != nullptr)
        display (levels, busyInputs);

    if (! goOn)
        stopTimer();

    return goOn;
}

} // namespace velmarr
