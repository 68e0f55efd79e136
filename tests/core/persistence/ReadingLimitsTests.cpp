/*
 * The tests write XML text by hand and give it to the settings and preset readers, then check what
 * the readers keep. Input lists lose repeats and stop at a cap. Identifiers, output names and
 * SysEx signatures that are too long are dropped or cut, and a stroke keeps only its first
 * messages. Choice attributes are matched after trimming and ignoring case. Two helpers parse the
 * text with parseXmlText and pass its root element to readAppSettingsXml or readPresetXml, and
 * each test compares the fields that come back against the limits from the included headers.
 */
#include "persistence/AppSettings.h"
#include "persistence/Preferences.h"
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

    // If the parse fails, this records a non-fatal failure and returns default AppSettings, so the
    // comparisons that follow still run and report.
    AppSettings settingsFrom (const juce::String& text)
    {
        const auto document = parseXmlText (text);
        EXPECT_NE (document, nullptr);
        return document != nullptr ? readAppSettingsXml (document->document_element()) : AppSettings {};
    }

    // The single expectation covers both a failed parse and readPresetXml returning false. The
    // state is returned either way, so it may be default or only partly filled.
    PresetState presetFrom (const juce::String& text)
    {
        const auto document = parseXmlText (text);
        PresetState state;
        EXPECT_TRUE (document != nullptr && readPresetXml (document->document_element(), state));
        return state;
    }

    // Gives identifiers from "in-first" up to but not including "in-(first+count)". For example,
    // numbered (0, 3) is in-0, in-1, in-2, and a count of zero or less gives an empty list.
    Identifiers numbered (int first, int count)
    {
        Identifiers identifiers;

        for (int i = first; i < first + count; ++i)
            identifiers.push_back ("in-" + juce::String (i));

        return identifiers;
    }

    TEST (ReadingLimits, InputListsKeepEachIdentifierOnceUpToTheCapAndNoneTooLong)
    {
        // The longest identifier is exactly at maximumDeviceIdentifierLength and tooLong is one
        // character past it, so both sides of the boundary are checked.
        const auto longest = juce::String::repeatedString ("k", maximumDeviceIdentifierLength);
        const auto tooLong = longest + "k";
        const auto cap = (int) maximumListedInputs;

        struct Case
        {
            const char* name;
            Identifiers written;
            Identifiers read;
        };

        // This list holds cap - 1 distinct identifiers, then the repeats in-3, in-0 and in-5, plus
        // "last" as the cap-th new one and "beyond" past the cap. in-5 only counts as a repeat
        // when the cap is at least 7.
        auto repeated = numbered (0, cap - 1);
        repeated.insert (repeated.end(), { "in-3", "in-0", "last", "in-5", "beyond" });
        // The expected list is the cap - 1 originals plus "last", which is exactly cap entries.
        // The repeats took no slot, and "beyond" falls outside the cap.
        auto expectedRepeated = numbered (0, cap - 1);
        expectedRepeated.push_back ("last");

        // The first case also shows that an empty identifier is dropped and that each identifier
        // keeps the place where it first appears.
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

                // Source elements go inside NotePassthrough and Device elements inside
                // MidiInputDevices. These are the two lists read under the same limits.
                const auto settings = juce::String (list) == "Source"
                                          ? settingsFrom ("<VelmarrSettings><NotePassthrough>" + children + "</NotePassthrough></VelmarrSettings>")
                                          : settingsFrom ("<VelmarrSettings><MidiInputDevices>" + children + "</MidiInputDevices></VelmarrSettings>");

                // midiInputIdentifiers is optional, so an absent list is compared as empty. The
                // conditional yields a temporary vector, which the const reference keeps alive for
                // the rest of the loop body.
                const auto& read = juce::String (list) == "Source" ? settings.passthroughSources.identifiers
                                                                   : settings.midiInputIdentifiers.value_or (Identifiers {});
                EXPECT_EQ (read, c.read) << list << ": " << c.name;
            }
        }

        // The output is one identifier: too long, it reads as none chosen.
        EXPECT_EQ (settingsFrom ("<VelmarrSettings><MidiOutputDevice identifier=\"" + tooLong + "\"/></VelmarrSettings>").midiOutputIdentifier,
                   std::optional<juce::String> (juce::String()));
        // An over-long output identifier reads as an optional holding an empty string, not as no
        // value at all. An identifier of exactly the maximum length is kept whole.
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

        // Each text carries stray tabs, spaces, line breaks or a different case. The last case
        // puts spaces inside the words, so nothing matches and each field falls back: afterStroke,
        // Note, Fixed and numberFromRow off. The written word IMMEDIATE maps to
        // ResponseMode::atOnce.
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
            // The Input type is always written as " cc", so every case also checks that the input
            // type is trimmed and matched without regard to case.
            const auto state = presetFrom (juce::String ("<VelmarrPreset><Mappings><Mapping row=\"0\" ") + c.mappingAttributes
                                           + "><Input type=\" cc\" value=\"7\"/><Output value=\"9\" " + c.outputAttributes
                                           + "/></Mapping></Mappings></VelmarrPreset>");
            const auto& row = state.rows[0];
            const auto text = juce::String (c.mappingAttributes) + " " + c.outputAttributes;

            EXPECT_EQ (row.response, c.response) << text;
            // The assertion ends the test here when there is no input, before input is
            // dereferenced on the next line.
            ASSERT_TRUE (row.input.has_value()) << text;
            EXPECT_EQ (row.input->type, MidiMessageType::CC) << text;
            EXPECT_EQ (row.output.type, c.outputType) << text;
            EXPECT_EQ (row.valueMode, c.valueMode) << text;
            EXPECT_EQ (row.shaping.numberFromRow, c.numberFromRow) << text;
        }
    }

    TEST (ReadingLimits, NoteLengthAndPreferencesAreReadTrimmedAndIgnoringCase)
    {
        struct Case
        {
            const char* written;
            NoteLength length;
            ResponseMode response;
            bool picksClearInput;
        };

        // "he ld" and " automatic" both read as automatic. learnPicksClearInput is false only in
        // the last case, so both values of the flag are covered.
        const Case cases[] = {
            { " held ", NoteLength::held, ResponseMode::follow, true },
            { "\tHELD\r\n", NoteLength::held, ResponseMode::atOnce, true },
            { "held", NoteLength::held, ResponseMode::follow, true },
            { "he ld", NoteLength::automatic, ResponseMode::afterStroke, true },
            { " automatic", NoteLength::automatic, ResponseMode::afterStroke, false },
        };

        for (const auto& c : cases)
        {
            const juce::String written (c.written);
            // Each expected response is written as padded or mixed-case text. Anything other than
            // atOnce or follow is written as "fol low", which matches no choice and must read back
            // as afterStroke.
            const auto response = c.response == ResponseMode::atOnce   ? " Immediate\t"
                                  : c.response == ResponseMode::follow ? "  FOLLOW "
                                                                       : "fol low";
            const auto state = presetFrom ("<VelmarrPreset><Mappings><Mapping row=\"0\"><Input type=\"Note\" value=\"36\"/>"
                                           "<Output type=\"Note\" value=\"60\" noteLength=\""
                                           + written + "\"/></Mapping></Mappings></VelmarrPreset>");
            EXPECT_EQ (state.rows[0].noteLength, c.length) << "noteLength=\"" << written << "\"";

            // The flag is written as " 1" or " 0" with a leading space, so the boolean attribute
            // must be trimmed as well.
            const auto settings = settingsFrom ("<VelmarrSettings><Preferences learnedRowResponse=\"" + juce::String (response)
                                                + "\" learnedRowNoteLength=\"" + written + "\" learnPicksClearInput=\""
                                                + (c.picksClearInput ? " 1" : " 0") + "\"/></VelmarrSettings>");
            EXPECT_EQ (settings.preferences.learnedRowNoteLength, c.length) << "learnedRowNoteLength=\"" << written << "\"";
            EXPECT_EQ (settings.preferences.learnedRowResponse, c.response) << "learnedRowResponse=\"" << response << "\"";
            EXPECT_EQ (settings.preferences.learnPicksClearInput, c.picksClearInput) << written;
        }
    }

    TEST (ReadingLimits, OutputNamesAndSysExSignaturesAreCappedWhenRead)
    {
        const auto longestName = juce::String::repeatedString ("n", maximumOutputNameLength);
        // A name of a million characters checks that the cut still lands at
        // maximumOutputNameLength on very large input.
        const auto hugeName = juce::String::repeatedString ("N", 1000000);

        // A row, the Master Keyboard and the tempo controller keep a name up to
        // the cap; a longer one is cut there, so it names no output and stays
        // shown as missing instead of sending everywhere.
        for (const auto& [written, read] : { std::pair { longestName, longestName },
                                             std::pair { longestName + "x", longestName },
                                             std::pair { hugeName, hugeName.substring (0, maximumOutputNameLength) } })
        {
            // Row 3 is used so the mapping lands at the index given by its row attribute rather
            // than at the first slot.
            const auto state = presetFrom ("<VelmarrPreset><Mappings><Mapping row=\"3\"><Output type=\"Note\" value=\"60\" device=\""
                                           + written + "\"/></Mapping></Mappings></VelmarrPreset>");
            // Only the length of the written name is streamed on failure, so a million-character
            // string is not printed.
            EXPECT_EQ (state.rows[3].outputDevice, read) << written.length();

            const auto settings = settingsFrom ("<VelmarrSettings><NotePassthrough device=\"" + written
                                                + "\"/><TempoToCc device=\"" + written + "\"/></VelmarrSettings>");
            EXPECT_EQ (settings.passthroughSources.outputDevice, read) << written.length();
            EXPECT_EQ (settings.tempoOutputDevice, read) << written.length();
        }

        // A SysEx of up to maximumSysExBytes data bytes; a longer one is no
        // row's input and no message of its stroke.
        const auto signatureOf = [] (int bytes) {
            // The signature is uppercase two-digit hex pairs separated by spaces. Taking i % 128
            // keeps every byte between 00 and 7F, so 3 bytes give "00 01 02".
            juce::StringArray pairs;

            for (int i = 0; i < bytes; ++i)
                pairs.add (juce::String::toHexString (i % 128).paddedLeft ('0', 2).toUpperCase());

            return pairs.joinIntoString (" ");
        };

        for (const auto& [bytes, kept] : { std::pair { 4, true }, std::pair { maximumSysExBytes, true },
                                           std::pair { maximumSysExBytes + 1, false }, std::pair { 400000, false } })
        {
            const auto signature = signatureOf (bytes);
            const auto sysEx = "type=\"SysEx\" signature=\"" + signature + "\"";
            // The same SysEx attribute is used for the input and the first stroke message,
            // followed by a CC message. A rejected signature therefore removes the input and one
            // message but leaves the CC message.
            const auto state = presetFrom ("<VelmarrPreset><Mappings><Mapping row=\"0\"><Input " + sysEx + "/><Stroke><Message " + sysEx
                                           + "/><Message type=\"CC\" value=\"7\"/></Stroke><Output type=\"Note\"/></Mapping></Mappings></VelmarrPreset>");
            const auto& row = state.rows[0];

            EXPECT_EQ (row.input.has_value(), kept) << bytes << " bytes";
            EXPECT_EQ (row.stroke.size(), kept ? 2u : 1u) << bytes << " bytes";

            if (kept)
            {
                // A kept signature comes back exactly as written, spacing and case included.
                EXPECT_EQ (row.input->signature, signature) << bytes << " bytes";
            }
        }
    }

    TEST (ReadingLimits, AStrokeKeepsItsFirstMessagesUpToTheCap)
    {
        juce::String messages;

        // Each message gets a value of 1 + i % 127, which stays within 1 to 127, and a channel of
        // 1 + i / 127. For example, i = 127 gives value 1 on channel 2, so every message is a
        // different pair and the check at the back can only pass if the cut was made at the right
        // place.
        for (int i = 0; i < (int) maximumStrokeMessages + 100; ++i)
            messages << "<Message type=\"CC\" value=\"" << (1 + i % 127) << "\" channel=\"" << (1 + i / 127) << "\"/>";

        const auto state = presetFrom ("<VelmarrPreset><Mappings><Mapping row=\"0\"><Stroke>" + messages
                                       + "</Stroke></Mapping></Mappings></VelmarrPreset>");
        const auto& stroke = state.rows[0].stroke;

        // The assertion ends the test before front() and back() are called on a stroke that is
        // shorter than expected or empty.
        ASSERT_EQ (stroke.size(), maximumStrokeMessages);
        EXPECT_EQ (stroke.front().value, 1);
        // The last kept message is the one at index cap - 1. For a cap of 300, that index is 299,
        // giving value 1 + 299 % 127 = 46 and channel 1 + 299 / 127 = 3.
        EXPECT_EQ (stroke.back().value, 1 + (int) (maximumStrokeMessages - 1) % 127);
        EXPECT_EQ (stroke.back().channel, 1 + (int) (maximumStrokeMessages - 1) / 127);
    }
} // namespace
} // namespace velmarr
