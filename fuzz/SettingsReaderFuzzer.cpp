/*
 * Parses fuzz bytes as XML and reads them as application settings, checking that any current state
 * follows the reader's rules and that a single passthrough channel lies from 1 to 16. It then
 * writes the settings, parses and reads them again, and compares each stored value with the first
 * read.
 */
#include "FuzzChecks.h"
#include "persistence/AppSettings.h"
#include "persistence/XmlFileHelpers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace velmarr;

// Reads arbitrary bytes as a settings file, then checks that writing what was
// read and reading it again keeps every value the file stores.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto document = parseXmlData (data, size);

    // Bytes that do not parse as XML are not a failure; only parsed documents reach the settings
    // reader.
    if (document == nullptr)
        return 0;

    const auto first = readAppSettingsXml (document->document_element());

    if (first.currentState.has_value())
        fuzzing::checkReadState (*first.currentState);

    if (first.passthroughChannel.has_value())
        fuzzing::check (*first.passthroughChannel >= 1 && *first.passthroughChannel <= 16, "passthrough channel");

    const auto written = createAppSettingsXml (first)->toString (velmarrXmlTextFormat());
    const auto reparsed = parseXmlText (written);
    fuzzing::check (reparsed != nullptr, "written settings do not parse");

    const auto second = readAppSettingsXml (reparsed->document_element());
    fuzzing::check (second.presetFile == first.presetFile, "preset file");
    fuzzing::check (second.currentState.has_value() == first.currentState.has_value(), "current state presence");

    if (first.currentState.has_value())
        fuzzing::check (fuzzing::sameRows (*first.currentState, *second.currentState), "current state");

    fuzzing::check (second.midiInputIdentifiers == first.midiInputIdentifiers, "input identifiers");
    fuzzing::check (second.midiOutputIdentifier == first.midiOutputIdentifier, "output identifier");
    // After a write and a read, the single-channel form is always gone and a channel set is always
    // present.
    fuzzing::check (! second.passthroughChannel.has_value() && second.passthroughChannels.has_value(), "passthrough form");

    // When the first read had no channel set, the rewritten set must have exactly one channel
    // switched on.
    if (first.passthroughChannels.has_value())
        fuzzing::check (*second.passthroughChannels == *first.passthroughChannels, "passthrough channels");
    else
        fuzzing::check (std::count (second.passthroughChannels->begin(), second.passthroughChannels->end(), true) == 1,
                        "single passthrough channel");

    // An absent tempo range is compared with the default TempoToCcSettings, because the second
    // read must always have one.
    const auto tempo = first.tempoToCc.value_or (TempoToCcSettings {});
    fuzzing::check (second.tempoToCc.has_value() && second.tempoToCc->minimumTempo == tempo.minimumTempo
                        && second.tempoToCc->maximumTempo == tempo.maximumTempo,
                    "tempo range");
    // An absent select-to-send setting must come back as false.
    fuzzing::check (second.selectToSend == std::optional<bool> (first.selectToSend.value_or (false)), "select to send");
    return 0;
}
