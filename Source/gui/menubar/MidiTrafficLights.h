#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

namespace velmarr
{

/** How bright the MIDI In and MIDI Out lights are, from one look at the
    traffic flags to the next: a flag lights its light fully (lit), and a
    light without traffic dims a step per look, down to 0 (dark).
*/
struct TrafficLightLevels
{
    static constexpr int lit = 4;

    int in = 0, out = 0;

    /** A level as a share of full brightness, 0 to 1. */
    static float brightness (int level) noexcept { return (float) level / (float) lit; }

    /** One look; returns whether another is needed (a light still glows or the
        output still has messages waiting to be sent).
    */
    bool step (bool inTraffic, bool outTraffic, bool outputBusy);

    bool operator== (const TrafficLightLevels& other) const noexcept { return in == other.in && out == other.out; }
    bool operator!= (const TrafficLightLevels& other) const noexcept { return ! operator== (other); }
};

/** Shows MIDI traffic: while messages flow it looks at the traffic flags of the
    inputs and the output at most looksPerSecond times a second and hands the
    lights' levels on; once everything is dark and nothing waits to be sent it
    stops its timer, and nothing runs until trafficFlowed() is called again.

    The MIDI threads only mark their flags; the message thread calls
    trafficFlowed() whenever a message reaches it or it sends one itself.
*/
class MidiTrafficLights final : private juce::Timer
{
public:
    static constexpr int looksPerSecond = 30;

    struct Sources
    {
        /** Takes the inputs' flags, adding the identifiers of the busy inputs. */
        std::function<bool (std::vector<juce::String>*)> takeInputTraffic;
        /** Takes the output's flag. */
        std::function<bool()> takeOutputTraffic;
        /** Whether the output still has messages waiting (automatic Note Offs, repeats). */
        std::function<bool()> isOutputBusy;
    };

    /** Called after each look that changed something: the levels, and the inputs
        that had traffic since the previous look.
    */
    using Display = std::function<void (const TrafficLightLevels&, const std::vector<juce::String>& busyInputs)>;

    MidiTrafficLights (Sources, Display);
    ~MidiTrafficLights() override;

    /** MIDI came in or went out: looks at once if the lights were at rest, and
        keeps looking while traffic flows. Costs one test while they already look.
    */
    void trafficFlowed();

    /** Whether the timer runs (it does only while traffic flows or a light glows). */
    bool isLooking() const noexcept { return isTimerRunning(); }

    const TrafficLightLevels& getLevels() const noexcept { return levels; }

    /** One look, as the timer does it; returns whether looking goes on. Public
        for tests that drive the lights.
    */
    bool look();

private:
    void timerCallback() override { look(); }

    Sources sources;
    Display display;
    TrafficLightLevels levels;
    std::vector<juce::String> busyInputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTrafficLights)
};

} // namespace velmarr
