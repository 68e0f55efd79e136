#include "AllocationCounter.h"
#include "devices/IncomingMidiInputMonitor.h"
#include "devices/virtual/VirtualMidiDevices.h"
#include "session/DeviceRig.h"
#include "session/OutputRouting.h"
#include "translation/NotePassthrough.h"

#include <benchmark/benchmark.h>

using namespace velmarr;

namespace
{
// The MIDI thread's pass-through to 1, 2 and 4 chosen outputs (virtual
// "NAME.out" outputs, which format and buffer one log line per message): one
// Note On or Note Off copied to channel 1 of every output, under the rig's one
// send lock, as the session's hook does it. Counts operator new per message.
void BM_PassthroughToOutputs (benchmark::State& state)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velmarr-bench-rig", {}, false);
    folder.createDirectory();
    std::vector<juce::String> identifiers;

    for (int i = 0; i < (int) state.range (0); ++i)
    {
        folder.getChildFile ("Out" + juce::String (i) + VirtualNamedOutputs::extension).create();
        identifiers.push_back (VirtualNamedOutputs::identifierFor ("Out" + juce::String (i)));
    }

    {
        juce::String error;
        const auto layer = VirtualMidiDeviceLayer::createFromFolder (folder, error);
        IncomingMidiInputMonitor monitor (layer);
        DeviceRig rig (layer, monitor, {}, nullptr);
        OutputRouting routing (rig);
        rig.onOutputsChanged = [&routing] { routing.rebuild(); };
        rig.chooseOutputs (identifiers);

        NotePassthrough passthrough;
        passthrough.send = [&routing] (const juce::MidiMessage& m) { routing.sendPassthrough (m); };
        SoundingNotes notes;

        const juce::MidiMessage messages[] { juce::MidiMessage (0x90, 60, 100), juce::MidiMessage (0x80, 60, 0) };
        std::int64_t sent = 0;
        const auto allocationsBefore = bench::heapAllocationCount();

        for (auto _ : state)
        {
            const juce::ScopedLock sl (rig.getSendLock());
            benchmark::DoNotOptimize (passthrough.forwardToPassthroughChannels (messages[sent++ & 1], notes));
        }

        state.counters["allocations_per_message"] = (double) (bench::heapAllocationCount() - allocationsBefore)
                                                    / (double) std::max<std::int64_t> (1, sent);
        state.counters["outputs"] = (double) routing.getPassthroughRouteSize();
    }

    folder.deleteRecursively();
}
} // namespace

BENCHMARK (BM_PassthroughToOutputs)->ArgName ("outputs")->Arg (1)->Arg (2)->Arg (4);
