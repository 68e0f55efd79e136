#include "devices/virtual/VirtualMidiDevices.h"
#include "persistence/AppDataFolder.h"
#include "persistence/AppSettings.h"
#include "session/TranslatorSession.h"
#include "view/MidiTranslatorView.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace velmarr;

// The translator session and its view, built headless as the main component builds them, with 127
// learned rows: what the message thread pays per incoming message, and whether it
// keeps up with a controller sweep and a learned fader gesture.

namespace
{
MidiMessageEvent received (std::vector<int> bytes)
{
    std::vector<juce::uint8> data (bytes.begin(), bytes.end());
    return *classifyMidiMessage (juce::MidiMessage (data.data(), (int) data.size(), 0.0));
}

/** A settings folder of its own, holding a working state of 127 learned rows:
    row n answers Note n on channel 10 and also learned a controller and an
    aftertouch with it, and translates to a controller.
*/
struct LearnedSettings
{
    LearnedSettings()
    {
        folder.createDirectory();

        AppSettings settings;
        settings.currentState = PresetState {};

        for (int n = 0; n < mappingRowCount; ++n)
        {
            auto& row = settings.currentState->rows[(size_t) n];
            row.stroke = { received ({ 0x99, n, 100 }), received ({ 0xB9, 16, n }), received ({ 0xD9, n }) };
            row.input = row.stroke[0].key();
            row.output = { MidiMessageType::CC, 20 + n % 100, 1, {} };
        }

        saveAppSettings (settings);
    }

    ~LearnedSettings() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velmarr-view-benchmark", {}, false);
    ScopedAppDataFolderOverride appData { folder };
};

/** A session on an empty virtual device folder (no output: sends are dropped
    where the output connection drops them) and the view that shows it.
*/
struct ShownSession
{
    /** Deleted after the session, which is destroyed first. */
    struct DeviceFolder
    {
        DeviceFolder() { folder.createDirectory(); }
        ~DeviceFolder() { folder.deleteRecursively(); }

        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("velmarr-view-benchmark-devices", {}, false);
    };

    static TranslatorSession::Options options (const juce::File& folder)
    {
        juce::String error;
        TranslatorSession::Options result;
        result.devices = VirtualMidiDeviceLayer::createFromFolder (folder, error);
        return result;
    }

    DeviceFolder devices;
    TranslatorSession session { options (devices.folder) };
    MidiTranslatorView view { session };
};

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
}

// One incoming message that matches a row (a different row each time, so the
// table's selection and the preview change), handled and the children refreshed.
static void BM_ViewHandlesMatchedMessage (benchmark::State& state)
{
    LearnedSettings settings;
    {
        ShownSession shown;
        auto& session = shown.session;

        std::vector<MidiMessageEvent> events;
        for (int n = 0; n < mappingRowCount; ++n)
            events.push_back (received ({ 0x99, n, 100 }));

        size_t next = 0;

        for (auto _ : state)
        {
            session.handleIncomingEvent (events[next], true);
            next = (next + 1) % events.size();
        }

        state.SetItemsProcessed (state.iterations());
    }
}
BENCHMARK (BM_ViewHandlesMatchedMessage)->Unit (benchmark::kMicrosecond);

// A fader swept for ten seconds at 1000 messages a second, posted from another
// thread to the real message loop as the input monitor posts them. Reported: how
// long after its arrival the last message and the slowest message were handled.
static void BM_ViewKeepsUpWithControllerSweep (benchmark::State& state)
{
    LearnedSettings settings;
    ShownSession shown;
    auto& session = shown.session;
    auto& view = shown.view;

    // The fader is learned into row 0's place as its input.
    view.getTable().onLearnClicked (0);
    session.handleIncomingEvent (received ({ 0xB0, 7, 0 }), true);
    view.getTable().onLearnClicked (1);
    view.getTable().selectRow (0, {});
    view.getPreviewPanel().onMessageChosen (received ({ 0xB0, 7, 0 }));

    constexpr int messageCount = 10000;

    for (auto _ : state)
    {
        std::atomic<int> handled { 0 };
        double lastLatency = 0.0, worstLatency = 0.0;

        std::thread player ([&] {
            const auto start = juce::Time::getMillisecondCounterHiRes();

            for (int i = 0; i < messageCount; ++i)
            {
                while (juce::Time::getMillisecondCounterHiRes() < start + i)
                    std::this_thread::yield();

                const auto arrival = juce::Time::getMillisecondCounterHiRes();
                auto event = received ({ 0xB0, 7, i % 128 });

                juce::MessageManager::callAsync ([&, event, arrival] {
                    session.handleIncomingEvent (event, true);
                    const auto latency = juce::Time::getMillisecondCounterHiRes() - arrival;
                    lastLatency = latency;
                    worstLatency = std::max (worstLatency, latency);
                    ++handled;
                });
            }
        });

        while (handled < messageCount)
            runMessageLoopFor (5);

        player.join();
        state.counters["last_ms"] = lastLatency;
        state.counters["worst_ms"] = worstLatency;
    }
}
BENCHMARK (BM_ViewKeepsUpWithControllerSweep)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// Learning a 100-message fader gesture into a row, message by message, with the
// settings kept up to date: the longest time the message thread spent on one
// message. The settings file (127 rows) is written off the message thread.
static void BM_ViewLearnsFaderGesture (benchmark::State& state)
{
    LearnedSettings settings;
    ShownSession shown;
    auto& session = shown.session;
    auto& view = shown.view;

    std::vector<MidiMessageEvent> gesture;
    for (int i = 0; i < 100; ++i)
        gesture.push_back (received ({ 0xB2, 9, i }));

    double worstMs = 0.0, totalMs = 0.0;
    int messages = 0, worstIndex = 0, over1ms = 0;

    for (auto _ : state)
    {
        view.getTable().onLearnClicked (50);

        for (const auto& event : gesture)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            session.handleIncomingEvent (event, true);
            const auto spent = juce::Time::getMillisecondCounterHiRes() - start;

            if (spent > worstMs)
                worstIndex = (int) (&event - gesture.data());

            worstMs = std::max (worstMs, spent);
            over1ms += spent > 1.0 ? 1 : 0;
            totalMs += spent;
            ++messages;

            // A fader sends about one message a millisecond; the settings write
            // countdown runs meanwhile.
            runMessageLoopFor (1);
        }

        view.getTable().onLearnClicked (51);
    }

    state.counters["worst_us"] = worstMs * 1000.0;
    state.counters["mean_us"] = totalMs * 1000.0 / std::max (messages, 1);
    state.counters["worst_at"] = worstIndex;
    state.counters["over_1ms"] = over1ms;
    state.counters["writes"] = session.getSettingsWriter().getWriteCount();
}
BENCHMARK (BM_ViewLearnsFaderGesture)->Iterations (5)->Unit (benchmark::kMillisecond);

// What the settings write itself costs (the work now done off the message thread).
static void BM_SettingsFileWithLearnedRows (benchmark::State& state)
{
    LearnedSettings settings;
    ShownSession shown;
    const auto snapshot = shown.session.captureAppSettings();

    for (auto _ : state)
        benchmark::DoNotOptimize (saveAppSettings (snapshot));
}
BENCHMARK (BM_SettingsFileWithLearnedRows)->Unit (benchmark::kMillisecond);

// What the message thread pays instead: capturing the live settings once per write.
static void BM_SettingsCapture (benchmark::State& state)
{
    LearnedSettings settings;
    ShownSession shown;

    for (auto _ : state)
        benchmark::DoNotOptimize (shown.session.captureAppSettings());
}
BENCHMARK (BM_SettingsCapture)->Unit (benchmark::kMicrosecond);
