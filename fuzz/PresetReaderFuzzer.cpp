#include "FuzzChecks.h"
#include "persistence/PresetFile.h"
#include "persistence/XmlFileHelpers.h"

#include <cstddef>
#include <cstdint>

using namespace velmarr;

// Reads arbitrary bytes as a preset file. Whatever the reader accepts must be
// a valid state, and writing it and reading the result back must give the
// same state again.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto document = parseXmlData (data, size);

    if (document == nullptr)
        return 0;

    PresetState state;
    state.rows.clear();

    if (! readPresetXml (document->document_element(), state))
    {
        fuzzing::check (state.rows.empty(), "a rejected preset changed the state");
        return 0;
    }

    fuzzing::checkReadState (state);

    const auto written = createPresetXml (state)->toString (velmarrXmlTextFormat());
    const auto reparsed = parseXmlText (written);
    fuzzing::check (reparsed != nullptr, "written preset does not parse");

    PresetState again;
    fuzzing::check (readPresetXml (reparsed->document_element(), again), "written preset is rejected");
    fuzzing::check (fuzzing::sameRows (state, again), "preset changed in a write and read");
    return 0;
}
