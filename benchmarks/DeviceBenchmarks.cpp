#include "AllocationCounter.h"
#include "devices/IncomingMidiInputMonitor.h"
#include "devices/MidiOutputDeviceConnection.h"
#include "devices/virtual/VirtualMidiDevices.h"
#include "translation/MidiClockTempoEstimator.h"
#include "translation/NotePassthrough.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
#include <map>
#include <random>

using namespace velmarr;

namespace
{
constexpr double msPerClock (double bpm) { return 60000.0 / (bpm * 24.0); }

/** A fresh folder for virtual devices, removed afterwards. */
struct ScratchFolder
{
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("velmarr-bench", {}, false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    std::shared_ptr<VirtualMidiDeviceLayer> createLayer() const
    {
        juce::String error;
        auto layer = VirtualMidiDeviceLayer::createFromFolder (folder, error);
        jassert (layer != nullptr);
        return layer;
    }

    juce::File folder;
};

/** The MIDI-thread side of the application on virtual devices: the output
    connection on the virtual output, the pass-through hook sending to
    channels 1 and 2, and an input monitor on the layer's inputs.
*/
struct PassthroughRig
{
    explicit PassthroughRig (const std::shared_ptr<VirtualMidiDeviceLayer>& layer)
        : connection (layer), monitor (layer)
    {
        connection.setOutputDevice (VirtualMidiDeviceLayer::outputIdentifier);
        passthrough.send = [this] (const juce::MidiMessage& m) { connection.sendNow (m); };

        std::array<bool, 16> channels {};
        channels[0] = channels[1] = true;
        passthrough.setChannels (channels);
    }

    MidiOutputDeviceConnection connection;
    NotePassthrough passthrough;
    IncomingMidiInputMonitor monitor; // stopped and destroyed first
};

/** Runs the message loop until every call posted so far has been handled. */
void drainMessageLoop()
{
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });

    while (! *done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** CPU time of the calling thread in ms, where the platform can tell; 0 otherwise. */
double threadCpuMs()
{
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
#else
    return 0.0;
#endif
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    const auto index = (size_t) std::ceil (fraction * (double) values.size()) - 1;
    return values[std::min (index, values.size() - 1)];
}

//==============================================================================
// One Timing Clock into a running estimator, tempo steady (nothing to send).
void BM_TempoOnClockTick (benchmark::State& state)
{
    MidiClockTempoEstimator estimator;
    double time = 0.0;

    for (int i = 0; i < 32; ++i)
        estimator.onClockTick (time += msPerClock (120));

    const auto allocationsBefore = bench::heapAllocationCount();
    std::int64_t clocks = 0;

    for (auto _ : state)
    {
        auto message = estimator.onClockTick (time += msPerClock (120));
        benchmark::DoNotOptimize (message);
        ++clocks;
    }

    state.counters["allocations_per_clock"] = (double) (bench::heapAllocationCount() - allocationsBefore) / (double) clocks;
    state.counters["tempo"] = estimator.getCurrentTempo().value_or (0);
}

// The MIDI-thread path of one Note On: the pass-through hook sends two copies
// to the virtual output under the connection's lock, then the message is
// classified and posted to the message thread.
void BM_MidiThreadNoteOn (benchmark::State& state)
{
    ScratchFolder scratch;
    PassthroughRig rig (scratch.createLayer());
    auto& monitor = rig.monitor;
    monitor.passThrough = [&rig] (const juce::MidiMessage& m, SoundingNotes& notes) { return rig.passthrough.forwardToPassthroughChannels (m, notes); };
    monitor.onMessage = [] (MidiMessageEvent event, bool, int) { benchmark::DoNotOptimize (event); };

    const juce::MidiMessage noteOn (0x93, 60, 100);
    std::int64_t posted = 0, allocations = 0;
    auto allocationsBefore = bench::heapAllocationCount();

    for (auto _ : state)
    {
        monitor.handleIncomingMidiMessage (nullptr, noteOn);

        if (++posted % IncomingMidiInputMonitor::queueCapacity == 0)
        {
            state.PauseTiming();
            allocations += bench::heapAllocationCount() - allocationsBefore;
            drainMessageLoop();
            allocationsBefore = bench::heapAllocationCount();
            state.ResumeTiming();
        }
    }

    allocations += bench::heapAllocationCount() - allocationsBefore;
    drainMessageLoop();

    // operator new on the MIDI thread's path, per message (JUCE's own malloc
    // storage is not counted).
    state.counters["allocations_per_message"] = (double) allocations / (double) std::max<std::int64_t> (1, posted);
}

//==============================================================================
// End to end through the virtual layer with a real message loop: a replay of
// notes arrives on the replay thread, is passed through on the MIDI thread to
// channels 1 and 2, and, on the message thread, each Note On is also sent on
// channel 16 with its automatic Note Off. With the argument busy_thread 1,
// the message thread spends 0.8 ms of every millisecond on other work, as a
// window refreshing for a flood of incoming messages would.
void BM_EndToEndVirtualDevices (benchmark::State& state)
{
    const auto busyMessageThread = state.range (0) != 0;
    constexpr int numNotes = 400;
    constexpr double spacingMs = 10.0;

    for (auto _ : state)
    {
        ScratchFolder scratch;
        juce::String replay;

        for (int i = 0; i < numNotes; ++i)
        {
            replay << juce::String (20.0 + i * spacingMs) << " 90 " << juce::String::toHexString (i % 128) << " 64\n";
            replay << juce::String (20.0 + i * spacingMs + 4.0) << " 80 " << juce::String::toHexString (i % 128) << " 00\n";
        }

        scratch.folder.getChildFile ("Keys.replay").replaceWithText (replay);
        auto layer = scratch.createLayer();

        std::vector<double> arrivals ((size_t) numNotes * 2, 0.0);
        std::atomic<int> arrived { 0 };

        std::vector<double> latencies, noteOffDelays;

        {
            PassthroughRig rig (layer);
            auto& connection = rig.connection;
            auto& passthrough = rig.passthrough;
            auto& monitor = rig.monitor;
            const auto epochMs = layer->getEpochMs();

            monitor.passThrough = [&] (const juce::MidiMessage& m, SoundingNotes&) {
                // The driver's time stamp is the arrival time, in seconds.
                const auto index = arrived.fetch_add (1);

                if (index < (int) arrivals.size())
                    arrivals[(size_t) index] = m.getTimeStamp() * 1000.0 - epochMs;

                return passthrough.forwardToPassthroughChannels (m);
            };

            monitor.onMessage = [&connection] (MidiMessageEvent event, bool, int) {
                if (event.message.isNoteOn())
                    connection.sendWithAutoNoteOff (juce::MidiMessage (0x9F, event.message.getNoteNumber(), 100));
            };

            monitor.start();

            const auto end = juce::Time::getMillisecondCounterHiRes() + 20.0 + numNotes * spacingMs + 300.0;

            while (juce::Time::getMillisecondCounterHiRes() < end || connection.hasQueuedMessages())
            {
                if (busyMessageThread)
                {
                    juce::MessageManager::callAsync ([] {
                        const auto until = juce::Time::getMillisecondCounterHiRes() + 0.8;
                        while (juce::Time::getMillisecondCounterHiRes() < until)
                        {}
                    });
                }

                juce::MessageManager::getInstance()->runDispatchLoopUntil (busyMessageThread ? 1 : 5);
            }

            monitor.stop();
            drainMessageLoop();
        }

        const auto log = parseTimedMidiFile (layer->getOutputLogFile());
        size_t copyIndex = 0;
        std::map<int, double> noteOnTimes;

        for (const auto& entry : log.entries)
        {
            const auto status = entry.bytes[0];

            if ((status & 0x0F) == 0 && copyIndex < (size_t) arrived.load())
                latencies.push_back (entry.timeMs - arrivals[copyIndex++]);
            else if (status == 0x9F)
                noteOnTimes[entry.bytes[1]] = entry.timeMs;
            else if (status == 0x8F && noteOnTimes.count (entry.bytes[1]) > 0)
                noteOffDelays.push_back (entry.timeMs - noteOnTimes[entry.bytes[1]]);
        }

        state.counters["passthrough_p50_ms"] = percentile (latencies, 0.50);
        state.counters["passthrough_p99_ms"] = percentile (latencies, 0.99);
        state.counters["passthrough_max_ms"] = percentile (latencies, 1.0);
        state.counters["passthrough_count"] = (double) latencies.size();
        state.counters["noteoff_p50_ms"] = percentile (noteOffDelays, 0.50);
        state.counters["noteoff_p99_ms"] = percentile (noteOffDelays, 0.99);
        state.counters["noteoff_min_ms"] = noteOffDelays.empty() ? 0.0 : *std::min_element (noteOffDelays.begin(), noteOffDelays.end());
        state.counters["noteoff_count"] = (double) noteOffDelays.size();
    }
}

//==============================================================================
// A device that sends 1 MiB of SysEx without its F7, in 4-byte driver chunks,
// then a Note On: the time from the first byte's arrival until the Note On
// reaches the pass-through hook. A Timing Clock byte ahead of the SysEx
// marks the arrival of the first byte. Goal: under 50 ms. Beside the wall
// time, the CPU time the input's thread spent meanwhile, which other load
// on the machine does not inflate.
void BM_NoteOnAfterUnterminatedSysEx (benchmark::State& state)
{
    constexpr int sysExBytes = 1 << 20;
    constexpr int chunkBytes = 4;
    constexpr double goalMs = 50.0;

    ScratchFolder scratch;

    {
        juce::MemoryOutputStream replay;
        replay << "0 F8\n0 F0 43 10 4C\n";

        for (int sent = chunkBytes; sent < sysExBytes; sent += chunkBytes)
            replay << "0 01 02 03 04\n";

        replay << "0 90 3C 64\n";
        scratch.folder.getChildFile ("Keys.replay").replaceWithData (replay.getData(), replay.getDataSize());
    }

    const auto layer = scratch.createLayer();
    double worstMs = 0.0, worstCpuMs = 0.0;

    for (auto _ : state)
    {
        PassthroughRig rig (layer);
        auto& monitor = rig.monitor;
        std::atomic<double> firstByteMs { 0.0 }, noteOnMs { 0.0 }, firstByteCpuMs { 0.0 }, noteOnCpuMs { 0.0 };
        std::atomic<bool> noteOnSeen { false };

        monitor.passThrough = [&] (const juce::MidiMessage& m, SoundingNotes&) {
            const auto nowMs = juce::Time::getMillisecondCounterHiRes();

            if (m.getRawData()[0] == 0xF8)
            {
                firstByteMs = nowMs;
                firstByteCpuMs = threadCpuMs();
            }

            if (m.isNoteOn())
            {
                noteOnMs = nowMs;
                noteOnCpuMs = threadCpuMs();
                noteOnSeen = true;
            }

            return rig.passthrough.forwardToPassthroughChannels (m);
        };

        const auto timeoutMs = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        monitor.start();

        while (! noteOnSeen && juce::Time::getMillisecondCounterHiRes() < timeoutMs)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        monitor.stop();
        drainMessageLoop();

        const auto elapsedMs = noteOnSeen ? noteOnMs - firstByteMs : 60000.0;
        state.SetIterationTime (elapsedMs / 1000.0);
        worstMs = std::max (worstMs, elapsedMs);
        worstCpuMs = std::max (worstCpuMs, noteOnCpuMs - firstByteCpuMs);
    }

    state.counters["note_on_after_ms"] = worstMs;
    state.counters["input_thread_cpu_ms"] = worstCpuMs;

    if (worstMs >= goalMs)
        state.SkipWithError (("the Note On took " + juce::String (worstMs, 1) + " ms (input thread CPU "
                              + juce::String (worstCpuMs, 1) + " ms), goal under 50 ms")
                                 .toRawUTF8());
}

//==============================================================================
// Tempo accuracy: the largest error of currentTempo from clock 48 on, for a
// steady clock with uniform jitter on each clock time (fixed seed).
void BM_TempoAccuracy (benchmark::State& state)
{
    const auto bpm = (double) state.range (0);
    const auto jitterMs = (double) state.range (1);

    for (auto _ : state)
    {
        std::mt19937 random (20240611u);
        std::uniform_real_distribution<double> jitter (-jitterMs, jitterMs);
        MidiClockTempoEstimator estimator;
        double largestError = 0.0, errorSum = 0.0;
        int estimates = 0, measured = 0;

        for (int clock = 1; clock <= 5000; ++clock)
        {
            estimator.onClockTick (1000.0 + clock * msPerClock (bpm) + jitter (random));

            if (clock >= 48)
            {
                const auto tempo = estimator.getCurrentTempo();
                const auto error = tempo.has_value() ? std::abs (*tempo - bpm) : bpm;
                largestError = std::max (largestError, error);
                errorSum += error;
                ++measured;
                estimates += tempo.has_value() ? 1 : 0;
            }
        }

        state.counters["max_error_bpm"] = largestError;
        state.counters["mean_error_bpm"] = errorSum / measured;
        state.counters["clocks_with_tempo"] = estimates;
    }
}
}

BENCHMARK (BM_TempoOnClockTick);
BENCHMARK (BM_MidiThreadNoteOn);
BENCHMARK (BM_NoteOnAfterUnterminatedSysEx)->Iterations (3)->Unit (benchmark::kMillisecond)->UseManualTime();
BENCHMARK (BM_EndToEndVirtualDevices)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime()->ArgName ("busy_thread")->Arg (0)->Arg (1);
BENCHMARK (BM_TempoAccuracy)->Iterations (1)->ArgNames ({ "bpm", "jitter_ms" })->Args ({ 60, 1 })->Args ({ 60, 3 })->Args ({ 120, 1 })->Args ({ 120, 3 })->Args ({ 240, 1 })->Args ({ 240, 3 });
