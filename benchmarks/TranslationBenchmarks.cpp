#include "translation/MidiTranslationEngine.h"
#include "translation/NotePassthrough.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

namespace
{
// Every row holds an input: row n listens to Note n on channel 2.
void fillAllRows (velmarr::MidiTranslatorModel& model)
{
    for (int n = 0; n < velmarr::mappingRowCount; ++n)
    {
        auto& row = model.rows[(size_t) n];
        row.input = velmarr::MidiMessageKey { velmarr::MidiMessageType::Note, n, 2, {} };
        row.output = velmarr::MidiMessageKey { velmarr::MidiMessageType::CC, n + 1, 1, {} };
    }
}

// Classification and handling of one incoming message, as the message thread does it
// for every message (no refresh hooked up). The batch timer is the real juce::Timer,
// restarted by every matching message; the loop never lets it fire.
void classifyAndHandle (benchmark::State& state, const juce::MidiMessage& message, bool passedThrough)
{
    juce::uint32 now = 0;
    velmarr::MidiTranslationEngine engine (nullptr, [&now] { return now; });
    fillAllRows (engine.getModel());

    // As the session wires it: what the MIDI thread did not pass through is offered here.
    velmarr::NotePassthrough passthrough;
    passthrough.send = [] (const juce::MidiMessage& m) { benchmark::DoNotOptimize (m); };
    engine.onPassThrough = [&passthrough] (const velmarr::MidiMessageEvent& e) { passthrough.forwardToPassthroughChannels (e.message); };

    for (auto _ : state)
    {
        auto event = velmarr::classifyMidiMessage (message);
        engine.handleIncomingEvent (std::move (*event), passedThrough);
        ++now;

        // Keeps the queue from growing without end; the batch would empty it every 20 ms.
        // Without an output sender the batch only empties the queue.
        if (engine.getPendingEvents().size() >= 1024)
            engine.runBatch();
    }
}

void BM_HandleIncoming_MatchedLastRow (benchmark::State& state)
{
    classifyAndHandle (state, juce::MidiMessage (0x91, 126, 100), true);
}

void BM_HandleIncoming_Unmatched (benchmark::State& state)
{
    classifyAndHandle (state, juce::MidiMessage (0x90, 60, 100), true);
}

void BM_HandleIncoming_UnmatchedWithFallbackPassthrough (benchmark::State& state)
{
    classifyAndHandle (state, juce::MidiMessage (0x90, 60, 100), false);
}

// The batch: 100 pending events against 127 rows. Only the last event matches (the
// last row), so every earlier one scans all rows.
void BM_FindBestMatch_127Rows100Events (benchmark::State& state)
{
    velmarr::MidiTranslatorModel model;
    fillAllRows (model);

    std::vector<velmarr::MidiMessageEvent> events;

    for (int i = 0; i < 99; ++i)
        events.push_back (*velmarr::classifyMidiMessage (juce::MidiMessage (0x90, i, 100)));

    events.push_back (*velmarr::classifyMidiMessage (juce::MidiMessage (0x91, 126, 100)));

    for (auto _ : state)
    {
        auto match = velmarr::findBestMatch (model.rows, events);
        benchmark::DoNotOptimize (match);
    }
}

void BM_PassthroughCopies_NoteOn16Channels (benchmark::State& state)
{
    const auto noteOn = juce::MidiMessage::noteOn (5, 60, (juce::uint8) 100);
    std::array<bool, 16> channels;
    channels.fill (true);

    for (auto _ : state)
    {
        auto copies = velmarr::passthroughCopies (noteOn, channels);
        benchmark::DoNotOptimize (copies);
    }
}

// The MIDI-thread hook, which sends each copy without collecting them.
void BM_ForwardToPassthroughChannels_NoteOn16Channels (benchmark::State& state)
{
    const auto noteOn = juce::MidiMessage::noteOn (5, 60, (juce::uint8) 100);
    std::array<bool, 16> channels;
    channels.fill (true);

    velmarr::NotePassthrough hook;
    hook.setChannels (channels);
    hook.send = [] (const juce::MidiMessage& m) { benchmark::DoNotOptimize (m.getRawData()); };

    for (auto _ : state)
        benchmark::DoNotOptimize (hook.forwardToPassthroughChannels (noteOn));
}
}

// The hook as the MIDI thread runs it, a key pressed and released in turn,
// without (tracking:0) and with (tracking:1) following the input's sounding
// notes: what the tracking adds per message, and that it allocates nothing.
void BM_PassthroughHookNoteOnOff (benchmark::State& state)
{
    const auto tracking = state.range (0) != 0;
    const auto numChannels = (size_t) state.range (1);
    const juce::MidiMessage messages[] = { juce::MidiMessage::noteOn (5, 60, (juce::uint8) 100),
                                           juce::MidiMessage::noteOff (5, 60, (juce::uint8) 0) };
    std::array<bool, 16> channels {};
    std::fill (channels.begin(), channels.begin() + (std::ptrdiff_t) numChannels, true);

    velmarr::NotePassthrough hook;
    hook.setChannels (channels);
    hook.send = [] (const juce::MidiMessage& m) { benchmark::DoNotOptimize (m.getRawData()); };
    velmarr::SoundingNotes notes;
    size_t next = 0;
    const auto allocationsBefore = velmarr::bench::heapAllocationCount();

    for (auto _ : state)
    {
        const auto& message = messages[next];
        next ^= 1;
        benchmark::DoNotOptimize (tracking ? hook.forwardToPassthroughChannels (message, notes)
                                           : hook.forwardToPassthroughChannels (message));
    }

    state.counters["allocations_per_message"] = (double) (velmarr::bench::heapAllocationCount() - allocationsBefore)
                                                / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
}

BENCHMARK (BM_HandleIncoming_MatchedLastRow);
BENCHMARK (BM_HandleIncoming_Unmatched);
BENCHMARK (BM_HandleIncoming_UnmatchedWithFallbackPassthrough);
BENCHMARK (BM_FindBestMatch_127Rows100Events);
BENCHMARK (BM_PassthroughCopies_NoteOn16Channels);
BENCHMARK (BM_ForwardToPassthroughChannels_NoteOn16Channels);
BENCHMARK (BM_PassthroughHookNoteOnOff)->ArgNames ({ "tracking", "channels" })->ArgsProduct ({ { 0, 1 }, { 2, 16 } });
