#include "translation/NotePassthrough.h"

#include "AllocationCounter.h"

#include <benchmark/benchmark.h>

namespace
{
// The pass-through hook as the session runs it on the MIDI thread, a key
// pressed and released in turn on two Master Keyboard channels:
//   filter:0  every input, rows do not take their notes (the hook as it was);
//   filter:1  eight chosen inputs and "rows take their notes" against 127 rows
//             with inputs, the message from a chosen input and unmapped: the
//             whole decision, then the copies;
//   filter:2  the same, the message mapped by a row: decided and left out.
void BM_PassthroughHookWithSources (benchmark::State& state)
{
    const auto filter = state.range (0);
    const auto key = filter == 2 ? 20 : 60;
    const juce::MidiMessage messages[] = { juce::MidiMessage::noteOn (5, key, (juce::uint8) 100),
                                           juce::MidiMessage::noteOff (5, key, (juce::uint8) 0) };

    velmarr::NotePassthrough hook;
    hook.setChannels ({ true, true });
    hook.send = [] (const juce::MidiMessage& m) { benchmark::DoNotOptimize (m.getRawData()); };

    // Rows 0..126 take notes 0..126 on channel 5, except the played key 60.
    std::vector<velmarr::Mapping> rows ((size_t) velmarr::mappingRowCount);

    for (int n = 0; n < velmarr::mappingRowCount; ++n)
        if (n != 60)
            rows[(size_t) n].input = velmarr::MidiMessageKey { velmarr::MidiMessageType::Note, n, 5, {} };

    velmarr::SoundingNotes notes;
    notes.setInputTag (velmarr::passthroughInputTag ("input-7"));

    if (filter != 0)
    {
        velmarr::PassthroughSources sources;

        for (int i = 0; i < 8; ++i)
            sources.identifiers.push_back ("input-" + juce::String (i));

        sources.skipMapped = true;
        hook.setSources (sources, rows);
    }

    size_t next = 0;
    const auto allocationsBefore = velmarr::bench::heapAllocationCount();

    for (auto _ : state)
    {
        const auto& message = messages[next];
        next ^= 1;
        benchmark::DoNotOptimize (hook.admits (message, notes) ? hook.forwardToPassthroughChannels (message, notes)
                                                               : velmarr::isPassthroughEligible (message));
    }

    state.counters["allocations_per_message"] = (double) (velmarr::bench::heapAllocationCount() - allocationsBefore)
                                                / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
}
} // namespace

BENCHMARK (BM_PassthroughHookWithSources)->ArgName ("filter")->DenseRange (0, 2);
