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
//   row:1  a controller toggle (on, nothing, off, nothing);
//   row:2  an endless knob read as two's complement, a step up and a step back;
//   row:3  a fader with pickup, moving between two values once picked up.
void BM_AnswerAtOnce (benchmark::State& state)
{
    const auto toggle = state.range (0) == 1;
    const auto encoder = state.range (0) == 2;
    const auto pickup = state.range (0) == 3;
    const auto controllers = encoder || pickup;
    auto layer = std::make_shared<velmarr::testing::CallbackInputLayer> (0);
    layer->keepsSent = false;
    velmarr::MidiOutputDeviceConnection connection (layer);
    connection.setOutputDevice ("out");

    velmarr::MidiTranslationEngine engine;
    engine.setStateLock (connection.getSendLock());
    engine.onOutputMessage = [&connection] (const juce::MidiMessage& m) { connection.sendWithAutoNoteOff (m); };
    engine.onLatchedMessage = [&connection] (const juce::MidiMessage& m) { connection.sendNow (m); };

    auto& rows = engine.getModel().rows;

    // Controllers 1..90 for the others, 100 for the last row (below the channel mode messages).
    const auto controllerOf = [] (int r) { return r == velmarr::mappingRowCount - 1 ? 100 : r % 90 + 1; };

    for (int r = 0; r < velmarr::mappingRowCount; ++r)
    {
        auto& mapping = rows[(size_t) r];
        mapping.input = velmarr::MidiMessageKey { controllers ? velmarr::MidiMessageType::CC : velmarr::MidiMessageType::Note,
                                                  controllers ? controllerOf (r) : r,
                                                  10,
                                                  {} };
        mapping.output = toggle || controllers ? velmarr::MidiMessageKey { velmarr::MidiMessageType::CC, 20, 1, {} }
                                               : velmarr::MidiMessageKey { velmarr::MidiMessageType::Note, 60, 1, {} };
        mapping.response = velmarr::ResponseMode::atOnce;
        mapping.shaping.toggle = toggle;
        mapping.valueMode = controllers ? velmarr::OutputValueMode::InputValue : velmarr::OutputValueMode::Fixed;
        mapping.shaping.numberFromRow = controllers;
        mapping.inputMode = encoder ? velmarr::InputMode::relativeTwosComplement : velmarr::InputMode::absolute;
        mapping.pickup = pickup;
    }

    engine.publishAnsweringRows();

    const auto pad = velmarr::mappingRowCount - 1;
    const velmarr::MidiMessageEvent events[] = {
        *velmarr::classifyMidiMessage (controllers ? juce::MidiMessage::controllerEvent (10, controllerOf (pad), encoder ? 1 : 50)
                                                   : juce::MidiMessage::noteOn (10, pad, (juce::uint8) 100)),
        *velmarr::classifyMidiMessage (controllers ? juce::MidiMessage::controllerEvent (10, controllerOf (pad), encoder ? 127 : 60)
                                                   : juce::MidiMessage::noteOff (10, pad, (juce::uint8) 0)),
    };

    // The fader's output was at 55: the first move passes it.
    engine.getSentValues().note ({}, 1, 20, 55);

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

BENCHMARK (BM_AnswerAtOnce)->ArgName ("row")->DenseRange (0, 3);
