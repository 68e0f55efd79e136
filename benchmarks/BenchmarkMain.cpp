#include "look/EmbeddedFonts.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

// Benchmarks run on the message thread, as the code they measure does.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    velmarr::EmbeddedFonts fonts; // painting benchmarks draw with the application's own typeface

    ::benchmark::Initialize (&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
