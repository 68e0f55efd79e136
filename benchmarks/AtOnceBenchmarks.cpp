#include "devices/MidiOutputDeviceConnection.h"
#include "translation/MidiTranslationEngine.h"

#include "AllocationCounter.h"
#include "CallbackInputLayer.h"

#include <benchmark/benchmark.h>

namespace
{
// An At once row answered as a MIDI thread answers it: looked up among 127 rows
// (the pad's row last), shaped, its toggle or automatic Note Off kept, and sent
// to a real output connection. A pad pressed and released in turn:
//   row:0  a note row with its automatic Note Off (the press schedules it, the
//          release sends it at once and takes it back);
//   row:1  a controller toggle (on, nothing, off, nothing).
void BM_AnswerAtOnce (benchmark::State& state)
{
    const auto toggle = state.range (0) == 1;
    auto layer = std::make_shared<velmarr::testing::CallbackInputLayer> (0);
    layer->keepsSent = false;
    velmarr::MidiOutputDeviceConnection connection (layer);
    connection.setOutputDevice ("out");

    velmarr::MidiTranslationEngine engine;
    engine.setStateLock (connection.getSendLock());
    engine.onOutputMessage = [&connection] (const juce::MidiMessage& m) { connection.sendWithAutoNoteOff (m); };
    engine.onLatchedMessage = [&connection] (const juce::MidiMessage& m) { connection.sendNow (m); };

    auto& rows = engine.getModel().rows;

    for (int r = 0; r < velmarr::mappingRowCount; ++r)
    {
        auto& mapping = rows[(size_t) r];
        mapping.input = velmarr::MidiMessageKey { velmarr::MidiMessageType::Note, r, 10, {} };
        mapping.output = toggle ? velmarr::MidiMessageKey { velmarr::MidiMessageType::CC, 20, 1, {} }
                                : velmarr::MidiMessageKey { velmarr::MidiMessageType::Note, 60, 1, {} };
        mapping.response = velmarr::ResponseMode::atOnce;
        mapping.shaping.toggle = toggle;
    }

    engine.publishAnsweringRows();

    const auto pad = velmarr::mappingRowCount - 1;
    const velmarr::MidiMessageEvent events[] = {
        *velmarr::classifyMidiMessage (juce::MidiMessage::noteOn (10, pad, (juce::uint8) 100)),
        *velmarr::classifyMidiMessage (juce::MidiMessage::noteOff (10, pad, (juce::uint8) 0)),
    };

    size_t next = 0;
    const auto allocationsBefore = velmarr::bench::heapAllocationCount();

    for (auto _ : state)
    {
        benchmark::DoNotOptimize (engine.answerAtOnce (events[next]));
        next ^= 1;
    }

    benchmark::DoNotOptimize (layer->sentCount.load());
    state.counters["allocations_per_message"] = (double) (velmarr::bench::heapAllocationCount() - allocationsBefore)
                                                / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
}
} // namespace

BENCHMARK (BM_AnswerAtOnce)->ArgName ("row")->DenseRange (0, 1);
