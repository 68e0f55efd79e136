#include "CallbackInputLayer.h"
#include "devices/IncomingMidiInputMonitor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace velmarr;

namespace
{
void spinMicroseconds (int microseconds)
{
    const auto until = juce::Time::getHighResolutionTicks()
                       + juce::Time::getHighResolutionTicksPerSecond() * microseconds / 1000000;

    while (juce::Time::getHighResolutionTicks() < until)
    {
    }
}
} // namespace

// Two inputs flood Note Ons (discrete: nothing may supersede them) as fast as
// their threads can for three seconds, while a third, quiet input plays six
// hits, 300 ms apart from 0.3 s on; the message thread spends 5 µs on each
// message it is given (the session's work), so it falls far behind. Reported:
// how many of the quiet input's hits arrived within 8 s, their worst and mean
// delay from sending to delivery, and the flood's messages lost.
static void BM_QuietInputBesideTwoFloods (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto layer = std::make_shared<testing::CallbackInputLayer> (3);
        IncomingMidiInputMonitor monitor (layer);

        constexpr int hits = 6;
        std::array<std::atomic<double>, hits> sentAt {};
        std::array<double, hits> delay {};
        std::atomic<int> arrived { 0 };

        monitor.onMessage = [&] (MidiMessageEvent event, bool, int) {
            if (event.channel == 16)
            {
                const auto index = event.value - 60;

                if (index >= 0 && index < hits)
                {
                    delay[(size_t) index] = juce::Time::getMillisecondCounterHiRes() - sentAt[(size_t) index].load();
                    ++arrived;
                }
            }

            spinMicroseconds (5);
        };

        monitor.start();

        std::atomic<bool> stop { false };
        std::vector<std::thread> threads;

        for (int flood = 0; flood < 2; ++flood)
            threads.emplace_back ([&, flood] {
                auto* callback = &layer->callbackOf (flood);

                for (int i = 0; ! stop; ++i)
                    callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1 + flood, i % 128, (juce::uint8) 100));
            });

        threads.emplace_back ([&] {
            auto* callback = &layer->callbackOf (2);

            for (int hit = 0; hit < hits; ++hit)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
                sentAt[(size_t) hit] = juce::Time::getMillisecondCounterHiRes();
                callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (16, 60 + hit, (juce::uint8) 100));
            }
        });

        const auto started = juce::Time::getMillisecondCounterHiRes();

        while (juce::Time::getMillisecondCounterHiRes() - started < 3000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        stop = true;

        for (auto& thread : threads)
            thread.join();

        while (arrived < hits && juce::Time::getMillisecondCounterHiRes() - started < 3000.0 + 8000.0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        double worst = 0.0, sum = 0.0;

        for (int hit = 0; hit < hits; ++hit)
        {
            worst = std::max (worst, delay[(size_t) hit]);
            sum += delay[(size_t) hit];
        }

        const auto count = arrived.load();
        state.counters["quiet_arrived"] = count;
        state.counters["quiet_worst_ms"] = worst;
        state.counters["quiet_mean_ms"] = count > 0 ? sum / count : 0.0;
        state.counters["flood_lost"] = (double) monitor.getLostCount();
        monitor.stop();
    }
}
BENCHMARK (BM_QuietInputBesideTwoFloods)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
