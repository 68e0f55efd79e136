#include "persistence/AppSettings.h"
#include "persistence/XmlFileHelpers.h"
#include "translation/NotePassthrough.h"

#include <benchmark/benchmark.h>

namespace
{
/** A settings file whose Master Keyboard copies from this many distinct inputs. */
std::unique_ptr<pugi::xml_document> settingsWithSources (int count)
{
    // A stream, since each append to a juce::String measures it anew.
    juce::MemoryOutputStream text;
    text << "<VelmarrSettings version=\"2\"><NotePassthrough>";

    for (int i = 0; i < count; ++i)
        text << "<Source identifier=\"input-" << i << "\"/>";

    text << "</NotePassthrough></VelmarrSettings>";
    return velmarr::parseXmlText (text.toString());
}
} // namespace

// The settings reader on a file of N distinct <Source identifier=.../> children
// (the parse itself is not timed). Reported: how many identifiers it keeps.
static void BM_ReadSettingsWithManySources (benchmark::State& state)
{
    const auto document = settingsWithSources ((int) state.range (0));
    size_t kept = 0;

    for (auto _ : state)
    {
        const auto settings = velmarr::readAppSettingsXml (document->document_element());
        kept = settings.passthroughSources.identifiers.size();
        benchmark::DoNotOptimize (kept);
    }

    state.counters["kept"] = (double) kept;
}
BENCHMARK (BM_ReadSettingsWithManySources)->Arg (1000)->Arg (10000)->Arg (30000)->Arg (100000)->Unit (benchmark::kMillisecond);

// The pass-through filter's publish (what the message thread does when the
// sources or the rows change) for N distinct chosen inputs and 127 rows.
static void BM_PublishManySources (benchmark::State& state)
{
    velmarr::PassthroughSources sources;

    for (int i = 0; i < state.range (0); ++i)
        sources.identifiers.push_back ("input-" + juce::String (i));

    const std::vector<velmarr::Mapping> rows ((size_t) velmarr::mappingRowCount);
    velmarr::NotePassthrough hook;

    for (auto _ : state)
        hook.setSources (sources, rows);
}
BENCHMARK (BM_PublishManySources)->Arg (1000)->Arg (10000)->Arg (30000)->Arg (100000)->Unit (benchmark::kMillisecond);
