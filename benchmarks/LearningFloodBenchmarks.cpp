#include "translation/MidiTranslationEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
/** A timer that never fires: every message of the burst comes within the stroke window. */
class IdleTimer final : public velmarr::BatchTimer
{
public:
    void start (int) override {}
    void stop() override {}
    bool isRunning() const override { return false; }
};

/** Message i of a burst of distinct messages: Note Ons (key, channel and
    velocity all vary) or System Exclusive messages.
*/
juce::MidiMessage distinctMessage (int i, bool sysEx)
{
    if (! sysEx)
        return juce::MidiMessage::noteOn (1 + (i / 128) % 16, i % 128, (juce::uint8) (1 + (i / 2048) % 127));

    const juce::uint8 data[] = { 0xF0, 0x7D, (juce::uint8) ((i >> 21) & 0x7F), (juce::uint8) ((i >> 14) & 0x7F),
                                 (juce::uint8) ((i >> 7) & 0x7F), (juce::uint8) (i & 0x7F), 0xF7 };
    return juce::MidiMessage (data, (int) sizeof (data));
}
} // namespace

// Learning from row 1 while a device sends a burst of N distinct messages in
// one gesture (no pause): the time the message thread spends on them, the
// longest stroke a row ends up with, the rows filled and the messages kept.
//   arg 1: 0 Note Ons, 1 System Exclusive
static void BM_LearningABurstOfDistinctMessages (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto sysEx = state.range (1) != 0;
    std::vector<velmarr::MidiMessageEvent> events;

    for (int i = 0; i < count; ++i)
        if (auto event = velmarr::classifyMidiMessage (distinctMessage (i, sysEx)))
            events.push_back (std::move (*event));

    size_t longest = 0, rowsFilled = 0, kept = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        juce::uint32 now = 1000;
        velmarr::MidiTranslationEngine engine (
            std::make_unique<IdleTimer>(), [&now] { return now; },
            std::make_unique<IdleTimer>(), [] { return 0.0; });
        engine.learnClicked (0);
        state.ResumeTiming();

        for (const auto& event : events)
        {
            engine.handleIncomingEvent (event, false);
            ++now; // a message every millisecond: well inside the stroke window
        }

        state.PauseTiming();
        longest = rowsFilled = kept = 0;

        for (const auto& row : engine.getModel().rows)
        {
            longest = std::max (longest, row.stroke.size());
            rowsFilled += row.stroke.empty() ? 0 : 1;
            kept += row.stroke.size();
        }

        state.ResumeTiming();
    }

    state.counters["longest_stroke"] = (double) longest;
    state.counters["rows_filled"] = (double) rowsFilled;
    state.counters["messages_kept"] = (double) kept;
}
BENCHMARK (BM_LearningABurstOfDistinctMessages)
    ->Args ({ 2000, 0 })
    ->Args ({ 20000, 0 })
    ->Args ({ 18000, 1 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
