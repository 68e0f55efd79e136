#include "devices/IncomingMidiInputMonitor.h"
#include "devices/virtual/VirtualMidiDevices.h"
#include "persistence/AppDataFolder.h"
#include "session/TranslatorSession.h"
#include "view/MidiTranslatorView.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <unistd.h>
#endif

using namespace velmarr;

namespace
{
/** The process's resident memory in MB, or 0 where it cannot be read. */
double residentMegabytes()
{
#if JUCE_LINUX
    long pages = 0, resident = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;

        std::fclose (statm);
    }

    return (double) resident * (double) ::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

/** A session with its view on an empty virtual device folder and settings of its own. */
struct FloodedSession
{
    struct Folder
    {
        explicit Folder (const char* name)
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false))
        {
            folder.createDirectory();
        }

        ~Folder() { folder.deleteRecursively(); }

        juce::File folder;
    };

    static TranslatorSession::Options options (const juce::File& folder)
    {
        juce::String error;
        TranslatorSession::Options result;
        result.devices = VirtualMidiDeviceLayer::createFromFolder (folder, error);
        return result;
    }

    Folder settings { "velmarr-flood-settings" };
    ScopedAppDataFolderOverride appData { settings.folder };
    Folder devices { "velmarr-flood-devices" };
    TranslatorSession session { options (devices.folder) };
    MidiTranslatorView view { session };
};
} // namespace

// Two MIDI threads send running-status controllers as fast as they can for two
// seconds (a note among every 4096 of them) into a session with its view, all
// channels listened to, as Velmarr runs. The message thread runs its loop in
// passes of 10 ms meanwhile. Reported: the rate sent, what the view was given,
// the values superseded and messages lost, the most that waited at once, the
// longest pass of the message loop (what a quit signal may have to wait for),
// and the resident memory's growth during the flood and what stays afterwards.
static void BM_ControllerFloodIntoTheSession (benchmark::State& state)
{
    for (auto _ : state)
    {
        FloodedSession flooded;
        auto& monitor = flooded.session.getInputMonitor();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        const auto residentBefore = residentMegabytes();
        double residentMost = residentBefore;
        double longestPass = 0.0;

        std::atomic<bool> stop { false };
        std::atomic<juce::int64> sent { 0 };
        std::vector<std::thread> writers;
        const auto started = juce::Time::getMillisecondCounterHiRes();

        for (int channel = 1; channel <= 2; ++channel)
            writers.emplace_back ([&, channel] {
                juce::int64 count = 0;

                for (int i = 0; ! stop; ++i, ++count)
                {
                    if (i % 4096 == 0)
                        monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (channel, 60, (juce::uint8) 100));
                    else
                        monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (channel, 1 + i % 8, i % 128));
                }

                sent += count;
            });

        while (juce::Time::getMillisecondCounterHiRes() - started < 2000.0)
        {
            const auto passStart = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            longestPass = std::max (longestPass, juce::Time::getMillisecondCounterHiRes() - passStart - 10.0);
            residentMost = std::max (residentMost, residentMegabytes());
        }

        stop = true;

        for (auto& writer : writers)
            writer.join();

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

        state.counters["sent_per_s"] = (double) sent.load() / seconds;
        state.counters["superseded"] = (double) monitor.getSupersededCount();
        state.counters["lost"] = (double) monitor.getLostCount();
        state.counters["most_waiting"] = monitor.getMostWaiting();
        state.counters["waiting_after"] = monitor.getWaitingCount();
        state.counters["longest_pass_ms"] = longestPass;
        state.counters["rss_growth_MB"] = residentMost - residentBefore;
        state.counters["rss_kept_MB"] = residentMegabytes() - residentBefore;
    }
}
BENCHMARK (BM_ControllerFloodIntoTheSession)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
