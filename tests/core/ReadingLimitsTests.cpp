/*
 * Checks what the settings and preset readers keep from hostile XML. Input identifier lists drop
 * repeats and empty or over-long entries and stop at maximumListedInputs, and an over-long output
 * identifier reads as none chosen. It also checks that each enumerated mapping attribute is
 * matched after trimming whitespace and ignoring case. Values with spaces inside match nothing.
 * The helpers at the top parse text with parseXmlText and hand the root element to
 * readAppSettingsXml or readPresetXml.
 */
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"
#include "persistence/XmlFileHelpers.h"

#include <gtest/gtest.h>

// What the readers keep of hostile files: bounded lists and identifiers, and
// choices read the same way whatever the spacing and case.
namespace velmarr
{
namespace
{
    using Identifiers = std::vector<juce::String>;

    // A parse failure fails the test but still returns default settings, so the remaining checks
    // run.
    AppSettings settingsFrom (const juce::String& text)
    {
        const auto document = parseXmlText (text);
        EXPECT_NE (document, nullptr);
        return document != nullptr ? readAppSettingsXml (document->document_element()) : AppSettings {};
    }

    // Both the parse and readPresetXml must succeed. The state is returned either way.
    PresetState presetFrom (const juce::String& text)
    {
        const auto document = parseXmlText (text);
        PresetState state;
        EXPECT_TRUE (document != nullptr && readPresetXml (document->document_element(), state));
        return state;
    }

    // numbered (2, 3) gives "in-2", "in-3" and "in-4".
    Identifiers numbered (int first, int count)
    {
        Identifiers identifiers;

        for (int i = first; i < first + count; ++i)
            identifiers.push_back ("in-" + juce::String (i));

        return identifiers;
    }

    TEST (ReadingLimits, InputListsKeepEachIdentifierOnceUpToTheCapAndNoneTooLong)
    {
        const auto longest = juce::String::repeatedString ("k", maximumDeviceIdentifierLength);
        const auto tooLong = longest + "k";
        const auto cap = (int) maximumListedInputs;

        struct Case
        {
            const char* name;
            Identifiers written;
            Identifiers read;
        };

        // This list holds cap - 1 distinct entries, then the repeats "in-3" and "in-0", then
        // "last" in the final free place, the repeat "in-5" and "beyond". Only "last" is added
        // before the cap is reached, so "beyond" is dropped.
        auto repeated = numbered (0, cap - 1);
        repeated.insert (repeated.end(), { "in-3", "in-0", "last", "in-5", "beyond" });
        auto expectedRepeated = numbered (0, cap - 1);
        expectedRepeated.push_back ("last");

        // In the first case the empty identifier is dropped as well. In the last case an
        // identifier of exactly maximumDeviceIdentifierLength characters is kept, while one
        // character more drops it.
        const Case cases[] = {
            { "repeats are left out, the first place kept", { "b", "a", "b", "", "c", "a" }, { "b", "a", "c" } },
            { "the first ones up to the cap", numbered (0, cap + 50), numbered (0, cap) },
            { "repeats count nothing towards the cap", repeated, expectedRepeated },
            { "an identifier longer than any device's is left out", { tooLong, longest, "x" }, { longest, "x" } },
        };

        // The Master Keyboard's sources and the chosen inputs are read alike.
        for (const auto* list : { "Source", "Device" })
        {
            for (const auto& c : cases)
            {
                juce::String children;

                for (const auto& identifier : c.written)
                    children << "<" << list << " identifier=\"" << identifier << "\"/>";

                // Sources go under NotePassthrough into passthroughSources. Devices go under
                // MidiInputDevices into midiInputIdentifiers, where an absent list compares as
                // empty.
                const auto settings = juce::String (list) == "Source"
                                          ? settingsFrom ("<VelmarrSettings><NotePassthrough>" + children + "</NotePassthrough></VelmarrSettings>")
                                          : settingsFrom ("<VelmarrSettings><MidiInputDevices>" + children + "</MidiInputDevices></VelmarrSettings>");

                const auto& read = juce::String (list) == "Source" ? settings.passthroughSources.identifiers
                                                                   : settings.midiInputIdentifiers.value_or (Identifiers {});
                EXPECT_EQ (read, c.read) << list << ": " << c.name;
            }
        }

        // The output is one identifier: too long, it reads as none chosen.
        EXPECT_EQ (settingsFrom ("<VelmarrSettings><MidiOutputDevice identifier=\"" + tooLong + "\"/></VelmarrSettings>").midiOutputIdentifier,
                   std::optional<juce::String> (juce::String()));
        // An identifier at the maximum length is kept whole.
        EXPECT_EQ (settingsFrom ("<VelmarrSettings><MidiOutputDevice identifier=\"" + longest + "\"/></VelmarrSettings>").midiOutputIdentifier,
                   std::optional<juce::String> (longest));
    }

    TEST (ReadingLimits, EveryChoiceIsReadTrimmedAndIgnoringCase)
    {
        struct Case
        {
            const char* mappingAttributes;
            const char* outputAttributes;
            ResponseMode response;
            MidiMessageType outputType;
            OutputValueMode valueMode;
            bool numberFromRow;
        };

        // Leading and trailing spaces, tabs and CR/LF are trimmed, and "IMMEDIATE" reads as
        // atOnce. Inner spaces, as in "fol low" or "C C", match no choice, and those attributes
        // read as afterStroke, Note and Fixed.
        const Case cases[] = {
            { R"(response=" follow")", R"(type=" CC " valueMode=" InputValue")", ResponseMode::follow, MidiMessageType::CC,
              OutputValueMode::InputValue, false },
            { R"(response="IMMEDIATE  ")", R"(type="pc" valueMode="inputvalue ")", ResponseMode::atOnce, MidiMessageType::PC,
              OutputValueMode::InputValue, false },
            { "response=\"\tFollow\r\n\"", "type=\"\tNote\" numberFrom=\" ROW\" valueMode=\" fixed \"", ResponseMode::follow,
              MidiMessageType::Note, OutputValueMode::Fixed, true },
            { R"(response="fol low")", R"(type="C C" valueMode="Input Value")", ResponseMode::afterStroke, MidiMessageType::Note,
              OutputValueMode::Fixed, false },
        };

        for (const auto& c : cases)
        {
            // The input type " cc" is padded too, so every case also checks that the input reads
            // as CC.
            const auto state = presetFrom (juce::String ("<VelmarrPreset><Mappings><Mapping row=\"0\" ") + c.mappingAttributes
                                           + "><Input type=\" cc\" value=\"7\"/><Output value=\"9\" " + c.outputAttributes
                                           + "/></Mapping></Mappings></VelmarrPreset>");
            const auto& row = state.rows[0];
            const auto text = juce::String (c.mappingAttributes) + " " + c.outputAttributes;

            EXPECT_EQ (row.response, c.response) << text;
            ASSERT_TRUE (row.input.has_value()) << text;
            EXPECT_EQ (row.input->type, MidiMessageType::CC) << text;
            EXPECT_EQ (row.output.type, c.outputType) << text;
            EXPECT_EQ (row.valueMode, c.valueMode) << text;
            EXPECT_EQ (row.shaping.numberFromRow, c.numberFromRow) << text;
        }
    }
} // namespace
} // namespace velmarr
