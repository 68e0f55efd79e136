#include "translation/MidiTranslationEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
// How accurately the batch window closes on the real message loop: for a few
// hundred windows, each after the loop idled 0 to 99 ms, the closing time minus
// the deadline (negative would mean early). Reported as counters in ms.
void BM_BatchWindowClosingAccuracy (benchmark::State& state)
{
    constexpr int windows = 300;
    auto* messageManager = juce::MessageManager::getInstance();
    juce::Random random (12345);

    for (auto _ : state)
    {
        std::vector<double> lateness;
        lateness.reserve (windows);

        for (int i = 0; i < windows; ++i)
        {
            velmarr::JuceBatchTimer timer;
            double closedAt = 0.0;
            bool closed = false;
            timer.onTimeout = [&] { closedAt = juce::Time::getMillisecondCounterHiRes(); closed = true; };

            messageManager->runDispatchLoopUntil (random.nextInt (100));

            const auto deadline = juce::Time::getMillisecondCounterHiRes()
                                  + velmarr::MidiTranslationEngine::batchIntervalMilliseconds;
            timer.start (velmarr::MidiTranslationEngine::batchIntervalMilliseconds);

            while (! closed)
                messageManager->runDispatchLoopUntil (1);

            lateness.push_back (closedAt - deadline);
        }

        std::sort (lateness.begin(), lateness.end());
        const auto at = [&lateness] (double fraction) {
            return lateness[(size_t) std::min ((double) lateness.size() - 1, fraction * (double) lateness.size())];
        };

        state.counters["min_ms"] = lateness.front();
        state.counters["p50_ms"] = at (0.50);
        state.counters["p99_ms"] = at (0.99);
        state.counters["max_ms"] = lateness.back();
    }
}
} // namespace

BENCHMARK (BM_BatchWindowClosingAccuracy)->Iterations (1)->Unit (benchmark::kMillisecond);
