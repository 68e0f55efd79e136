#include "AllocationCounter.h"
#include "feedback/ControllerFeedback.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace velmarr;

namespace
{
/** One controller, "Pads", whose output notes the time of every message it
    receives and its last value byte, without allocating.
*/
class PadsLayer final : public MidiDeviceLayer
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return { juce::MidiDeviceInfo ("Pads", "out:Pads") }; }
    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback&) override { return nullptr; }
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return std::make_unique<Port> (*this); }

    std::atomic<double> lastSendTime { 0.0 };
    std::atomic<int> lastValue { -1 };
    std::atomic<std::int64_t> sends { 0 };

private:
    struct Port final : MidiOutputPort
    {
        explicit Port (PadsLayer& ownerToUse) : owner (ownerToUse) {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return juce::MidiDeviceInfo ("Pads", "out:Pads"); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            owner.lastSendTime = juce::Time::getMillisecondCounterHiRes();
            owner.lastValue = message.getRawData()[2];
            ++owner.sends;
        }

        PadsLayer& owner;
    };
};

/** Times in microseconds, counted in preallocated buckets of one microsecond
    up to 10 ms, so that recording one never allocates.
*/
struct Spread
{
    std::vector<std::int64_t> buckets = std::vector<std::int64_t> (10001, 0);
    std::int64_t count = 0;

    void add (double milliseconds)
    {
        ++buckets[(size_t) std::clamp ((int) (milliseconds * 1000.0), 0, 10000)];
        ++count;
    }

    /** The time (ms) that this fraction of the recorded times do not exceed. */
    double quantile (double fraction) const
    {
        const auto wanted = (std::int64_t) std::ceil (fraction * (double) count);
        std::int64_t seen = 0;

        for (size_t b = 0; b < buckets.size(); ++b)
            if ((seen += buckets[b]) >= wanted)
                return (double) b / 1000.0;

        return 10.0;
    }

    /** How many of the times were above the milliseconds. */
    std::int64_t countAbove (double milliseconds) const
    {
        std::int64_t above = 0;

        for (size_t b = (size_t) (milliseconds * 1000.0) + 1; b < buckets.size(); ++b)
            above += buckets[b];

        return above;
    }
};

/** 127 rows of pads, each with feedback to Pads. */
std::vector<Mapping> padRows()
{
    std::vector<Mapping> rows ((size_t) mappingRowCount);

    for (int r = 0; r < mappingRowCount; ++r)
    {
        rows[(size_t) r].input = MidiMessageKey { MidiMessageType::Note, r, 10, {} };
        rows[(size_t) r].inputDevice = "Pads";
        rows[(size_t) r].feedback.enabled = true;
    }

    return rows;
}

// A toggle row turned on and off, as the translation tells it on whatever
// thread translates: the time from the state change to the message handed to
// the controller's output, and operator new per change (the goal is none).
void BM_FeedbackOfAToggle (benchmark::State& state)
{
    const auto layer = std::make_shared<PadsLayer>();
    FeedbackEchoGuard guard;
    ControllerFeedback feedback (layer, guard);
    feedback.publish (padRows());

    std::int64_t changes = 0;
    double slowest = 0.0, total = 0.0;
    Spread spread;
    const auto allocationsBefore = bench::heapAllocationCount();

    for (auto _ : state)
    {
        const auto row = (int) (changes / 2 % mappingRowCount);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        feedback.rowActivity (row, changes % 2 == 0 ? RowActivity::toggledOn : RowActivity::toggledOff);
        const auto took = layer->lastSendTime.load() - start;
        slowest = std::max (slowest, took);
        total += took;
        spread.add (took);
        ++changes;
    }

    state.counters["allocations_per_change"] = (double) (bench::heapAllocationCount() - allocationsBefore) / (double) std::max<std::int64_t> (1, changes);
    state.counters["change_to_send_mean_ms"] = total / (double) std::max<std::int64_t> (1, changes);
    state.counters["change_to_send_p999_ms"] = spread.quantile (0.999);
    state.counters["change_to_send_max_ms"] = slowest;
    state.counters["changes_over_2ms"] = (double) spread.countAbove (2.0);
}

// A controller row's flash (or a note's automatic length): the "off" is sent
// by the feedback's own thread when the momentary "on" is over. Measures how
// late it comes after its due time, and operator new in all threads meanwhile.
void BM_FeedbackMomentaryEnd (benchmark::State& state)
{
    const auto layer = std::make_shared<PadsLayer>();
    FeedbackEchoGuard guard;
    ControllerFeedback feedback (layer, guard);
    feedback.publish (padRows());

    std::int64_t flashes = 0;
    double latest = 0.0, total = 0.0;
    Spread spread;
    std::int64_t allocations = 0;

    for (auto _ : state)
    {
        const auto before = bench::heapAllocationCount();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        feedback.rowActivity (0, RowActivity::sent);

        while (layer->lastValue.load() != 0)
            std::this_thread::sleep_for (std::chrono::microseconds (200));

        const auto late = layer->lastSendTime.load() - (start + ControllerFeedback::momentaryMilliseconds);
        allocations += bench::heapAllocationCount() - before;
        latest = std::max (latest, late);
        total += late;
        spread.add (late);
        ++flashes;
    }

    state.counters["allocations_per_flash"] = (double) allocations / (double) std::max<std::int64_t> (1, flashes);
    state.counters["off_late_mean_ms"] = total / (double) std::max<std::int64_t> (1, flashes);
    state.counters["off_late_p90_ms"] = spread.quantile (0.9);
    state.counters["off_late_max_ms"] = latest;
    state.counters["offs_over_2ms_late"] = (double) spread.countAbove (2.0);
}
} // namespace

BENCHMARK (BM_FeedbackOfAToggle);
BENCHMARK (BM_FeedbackMomentaryEnd)->Iterations (50)->UseRealTime()->Unit (benchmark::kMillisecond);
