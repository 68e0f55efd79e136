/*
 * Tests the preset file format through writePresetFile, readPresetFile, createPresetXml and
 * readPresetXml. The cases cover a round trip of a rich state, the exact text layout, the
 * normalisation the writer applies, a reader that accepts loose input, failures that must leave
 * the caller's state alone, the file-name extension rule and very large files. readText parses XML
 * text into a state whose rows were cleared, so a successful read is visible by its 127 rows.
 * preset and mappings wrap a fragment in the root and Mappings elements.
 */
#include "PersistenceTestSupport.h"
#include "persistence/PresetFile.h"

#include <gtest/gtest.h>

#include <functional>

namespace velmarr
{
namespace
{

    using testing::makeEvent;
    using testing::makeRichState;

    // Prints both messages' details when sameMessage finds them different.
    void expectSameEvent (const MidiMessageEvent& a, const MidiMessageEvent& b)
    {
        EXPECT_TRUE (sameMessage (a, b)) << describeMessageDetails (a) << " vs " << describeMessageDetails (b);
    }

    // Compares the channel flags and then each row. A size mismatch in rows or strokes stops with
    // ASSERT, and every row read back must have learning false, whatever the expected row says.
    void expectSameState (const PresetState& actual, const PresetState& expected)
    {
        EXPECT_EQ (actual.listeningChannels, expected.listeningChannels);
        ASSERT_EQ (actual.rows.size(), expected.rows.size());

        for (size_t i = 0; i < expected.rows.size(); ++i)
        {
            SCOPED_TRACE ("row " + std::to_string (i));
            const auto& a = actual.rows[i];
            const auto& e = expected.rows[i];

            ASSERT_EQ (a.input.has_value(), e.input.has_value());

            if (e.input.has_value())
            {
                EXPECT_TRUE (sameKey (*a.input, *e.input)) << describeMessage (*a.input);
            }

            EXPECT_EQ (a.inputDataValue, e.inputDataValue);
            ASSERT_EQ (a.stroke.size(), e.stroke.size());
            for (size_t m = 0; m < e.stroke.size(); ++m)
                expectSameEvent (a.stroke[m], e.stroke[m]);

            EXPECT_TRUE (sameKey (a.output, e.output)) << describeMessage (a.output);
            EXPECT_EQ (a.valueMode, e.valueMode);
            EXPECT_EQ (a.inputDevice, e.inputDevice);
            EXPECT_TRUE (a.feedback == e.feedback);
            EXPECT_FALSE (a.learning);
        }
    }

    /** Reads preset XML text into a state that starts out recognisably different. */
    std::pair<bool, PresetState> readText (const juce::String& xmlText)
    {
        PresetState state;
        // With no rows, a successful read shows itself by restoring the full set of 127.
        state.rows.clear();

        const auto xml = juce::parseXML (xmlText);
        // A fixture that is not XML is a fault of the test, reported as a failure rather than as
        // the reader's refusal.
        if (xml == nullptr)
        {
            ADD_FAILURE() << "fixture does not parse: " << xmlText;
            return { false, state };
        }

        const auto ok = readPresetXml (*xml, state);
        return { ok, state };
    }

    // preset wraps a body in a version 1 root element, and mappings adds a Mappings element inside
    // it, so each case gives only the part it tests.
    juce::String preset (const juce::String& body) { return "<VelmarrPreset version=\"1\">" + body + "</VelmarrPreset>"; }
    juce::String mappings (const juce::String& body) { return preset ("<Mappings>" + body + "</Mappings>"); }

    TEST (PresetFile, NormalisedStateSurvivesWriteAndRead)
    {
        testing::TemporaryFolder temp;
        const auto file = temp.file ("Live.velmarr.xml");
        auto state = makeRichState();

        ASSERT_TRUE (writePresetFile (state, file));

        PresetState loaded;
        loaded.rows.clear();
        ASSERT_TRUE (readPresetFile (file, loaded));

        // makeRichState leaves row 0 learning, which a read always reports as false (see
        // expectSameState), so the expectation is changed to match.
        state.rows[0].learning = false;
        expectSameState (loaded, state);

        // Read stroke messages are built events.
        EXPECT_EQ (loaded.rows[0].stroke[0].message.getRawDataSize(), 2);
        // The stroke's first message reads back as the two-byte SysEx F0 F7 with time stamp 0.
        EXPECT_EQ (loaded.rows[0].stroke[0].message.getRawData()[0], 0xF0);
        EXPECT_EQ (loaded.rows[0].stroke[0].message.getRawData()[1], 0xF7);
        EXPECT_EQ (loaded.rows[0].stroke[0].message.getTimeStamp(), 0.0);

        // What was read writes the same text again.
        const auto again = temp.file ("again.velmarr.xml");
        // Writing what was read yields identical text, so a read followed by a write changes
        // nothing in the file.
        ASSERT_TRUE (writePresetFile (loaded, again));
        EXPECT_EQ (testing::readText (again), testing::readText (file));
    }

    TEST (PresetFile, WritesTheDocumentedTextFormat)
    {
        testing::TemporaryFolder temp;
        const auto file = temp.file ("p.velmarr.xml");
        ASSERT_TRUE (writePresetFile (makeRichState(), file));
        const auto text = testing::readText (file);

        // The file starts with the XML declaration, an empty line and the root element, all with
        // CRLF line ends; the next check finds no bare LF once every CRLF is removed.
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VelmarrPreset version=\"1\">\r\n")) << text.substring (0, 200);
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
        // The reader takes index 2 as array element 1 (see the listening-channels case below), so
        // this entry stands for listeningChannels[1] being off.
        EXPECT_TRUE (text.contains ("<Channel index=\"2\" enabled=\"0\"/>"));

        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        auto* rows = xml->getChildByName ("Mappings");
        ASSERT_NE (rows, nullptr);
        EXPECT_EQ (rows->getNumChildElements(), 127); // untouched rows are written too

        // Row 0 in full: children in order, attributes in order.
        const auto* row0 = rows->getFirstChildElement();
        // Serialised on one line without a header, so the element order (Input, Stroke, Output)
        // and the attribute order within each can be compared as text.
        EXPECT_EQ (row0->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                   "<Mapping row=\"0\"><Input type=\"CC\" value=\"7\" channel=\"2\"/>"
                   "<Stroke><Message type=\"CC\" value=\"7\" channel=\"2\" dataValue=\"0\" hasDataValue=\"1\"/>"
                   "<Message type=\"CC\" value=\"7\" channel=\"2\" dataValue=\"127\" hasDataValue=\"1\"/>"
                   "<Message type=\"CC\" value=\"7\" channel=\"2\" dataValue=\"0\" hasDataValue=\"1\"/></Stroke>"
                   "<Output type=\"CC\" value=\"10\" channel=\"3\" valueMode=\"InputValue\"/></Mapping>");

        // An untouched row has only its output.
        EXPECT_EQ (rows->getChildElement (1)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
                   "<Mapping row=\"1\"><Output type=\"Note\" value=\"60\" channel=\"1\" valueMode=\"Fixed\"/></Mapping>");

        // A SysEx input keeps its value and its signature text; a SysEx stroke message is written
        // with value 0 and no data value.
        EXPECT_TRUE (text.contains ("<Input type=\"SysEx\" value=\"123456789\" channel=\"1\" signature=\"F0 7E 7F 06 01 F7\"/>"));
        EXPECT_TRUE (text.contains ("<Message type=\"SysEx\" value=\"0\" channel=\"1\" dataValue=\"0\" hasDataValue=\"0\"/>"));
    }

    TEST (PresetFile, InputModeSpeedAndPickupAreWrittenOnlyWhenSetAndReadBack)
    {
        struct Case
        {
            InputMode mode;
            int speed;
            bool pickup;
            const char* input;  // the Input element's extra attributes
            const char* output; // the Output element's extra attributes
        };

        // A speed attribute is written only for a relative mode and only when it is not 1, so
        // two's complement at speed 1 writes the mode alone. Pickup is written only when true, and
        // an absolute row at speed 4 writes no speed and reads back 1.
        const Case cases[] = {
            { InputMode::absolute, 1, false, "", "" },
            { InputMode::relativeTwosComplement, 1, false, " inputMode=\"relative2c\"", "" },
            { InputMode::relativeSignMagnitude, 2, false, " inputMode=\"relativeSigned\" speed=\"2\"", "" },
            { InputMode::relativeBinaryOffset, 4, false, " inputMode=\"relativeOffset\" speed=\"4\"", "" },
            { InputMode::absolute, 4, true, "", " pickup=\"1\"" }, // an absolute row has no speed
        };

        for (const auto& c : cases)
        {
            PresetState state;
            auto& row = state.rows[0];
            row.input = MidiMessageKey { MidiMessageType::CC, 16, 1, {} };
            row.output = MidiMessageKey { MidiMessageType::CC, 20, 1, {} };
            row.valueMode = OutputValueMode::InputValue;
            row.inputMode = c.mode;
            row.relativeSpeed = c.speed;
            row.pickup = c.pickup;

            const auto xml = createPresetXml (state);
            const auto text = xml->getChildByName ("Mappings")->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
            EXPECT_EQ (text, juce::String ("<Mapping row=\"0\"><Input type=\"CC\" value=\"16\" channel=\"1\"") + c.input
                                 + "/><Output type=\"CC\" value=\"20\" channel=\"1\" valueMode=\"InputValue\"" + c.output
                                 + "/></Mapping>");

            const auto [ok, read] = readText (xml->toString());
            ASSERT_TRUE (ok);
            EXPECT_EQ (read.rows[0].inputMode, c.mode);
            // Speed survives only for relative modes; an absolute row always reads back as 1.
            EXPECT_EQ (read.rows[0].relativeSpeed, isRelative (c.mode) ? c.speed : 1);
            EXPECT_EQ (read.rows[0].pickup, c.pickup);
        }

        // Unknown words and speeds read as the default.
        const auto [ok, read] = readText (mappings ("<Mapping row=\"0\"><Input type=\"CC\" value=\"16\" inputMode=\"spiral\" speed=\"3\"/>"
                                                    "<Output type=\"CC\" value=\"20\" pickup=\"maybe\"/></Mapping>"
                                                    "<Mapping row=\"1\"><Input type=\"CC\" value=\"16\" inputMode=\"RELATIVE2C\" speed=\"3\"/></Mapping>"));
        ASSERT_TRUE (ok);
        EXPECT_EQ (read.rows[0].inputMode, InputMode::absolute);
        EXPECT_EQ (read.rows[0].relativeSpeed, 1);
        EXPECT_FALSE (read.rows[0].pickup);
        EXPECT_EQ (read.rows[1].inputMode, InputMode::relativeTwosComplement);
        EXPECT_EQ (read.rows[1].relativeSpeed, 1);
    }

    // Traced: 130 rows become 127, so row 129's input is dropped, and row 0's SysEx output becomes
    // the default Note 60 on channel 1. Row 1's CC 500 on channel -3 becomes CC 127 on channel 1,
    // and its signature and input data value are dropped. Its stroke note -5 on channel 17 with
    // value 300 becomes 0, 16 and 127, and its PC 0 on channel 40 becomes PC 1 on channel 16. Row
    // 2's unknown type 42 becomes Note 60 as output and Note 5 in the stroke, with -1 raised to 0.
    TEST (PresetFile, WriterNormalisesWhatItWrites)
    {
        PresetState state;
        state.rows.resize (130);
        state.rows[0].output = { MidiMessageType::SysEx, 5, 1, "F0 01 F7" };
        state.rows[1].output = { MidiMessageType::PC, 0, 40, "junk" };
        state.rows[1].input = MidiMessageKey { MidiMessageType::CC, 500, -3, "junk" };
        state.rows[1].inputDataValue = 9;
        state.rows[1].stroke = { makeEvent (MidiMessageType::Note, -5, 17, 300) };
        state.rows[2].output.type = static_cast<MidiMessageType> (42);
        state.rows[2].stroke = { makeEvent (static_cast<MidiMessageType> (42), 5, 1, -1) };
        state.rows[129].input = MidiMessageKey { MidiMessageType::CC, 1, 1, {} };

        const auto xml = createPresetXml (state);
        const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        auto* rows = xml->getChildByName ("Mappings");

        EXPECT_EQ (rows->getNumChildElements(), 127);
        EXPECT_EQ (rows->getChildElement (0)->toString (format),
                   "<Mapping row=\"0\"><Output type=\"Note\" value=\"60\" channel=\"1\" valueMode=\"Fixed\"/></Mapping>");
        EXPECT_EQ (rows->getChildElement (1)->toString (format),
                   "<Mapping row=\"1\"><Input type=\"CC\" value=\"127\" channel=\"1\"/>"
                   "<Stroke><Message type=\"Note\" value=\"0\" channel=\"16\" dataValue=\"127\" hasDataValue=\"1\"/></Stroke>"
                   "<Output type=\"PC\" value=\"1\" channel=\"16\" valueMode=\"Fixed\"/></Mapping>");
        EXPECT_EQ (rows->getChildElement (2)->toString (format),
                   "<Mapping row=\"2\"><Stroke><Message type=\"Note\" value=\"5\" channel=\"1\" dataValue=\"0\" hasDataValue=\"1\"/></Stroke>"
                   "<Output type=\"Note\" value=\"60\" channel=\"1\" valueMode=\"Fixed\"/></Mapping>");
    }

    TEST (PresetFile, ReaderAcceptsLenientContent)
    {
        using Check = std::function<void (const PresetState&)>;

        struct Case
        {
            const char* name;
            juce::String xml;
            Check check;
        };

        const auto row = [] (const PresetState& s, int r) -> const Mapping& { return s.rows[(size_t) r]; };

        // Every case must read successfully into 127 rows, as the loop below checks, before its
        // own check runs.
        const Case cases[] = {
            { "lower-case element names", "<velmarrpreset><mappings><mapping row='4'><output type='CC' value='9'/></mapping></mappings></velmarrpreset>",
              [&] (auto& s) { EXPECT_TRUE (sameKey (row (s, 4).output, MidiMessageKey { MidiMessageType::CC, 9, 1, {} })); } },
            { "no children gives a complete default state", "<VelmarrPreset/>",
              [] (auto& s) {
                  EXPECT_EQ (s.rows.size(), 127u);
                  for (auto on : s.listeningChannels)
                      EXPECT_TRUE (on);
                  for (auto& r : s.rows)
                      EXPECT_TRUE (! r.input.has_value() && r.stroke.empty() && sameKey (r.output, MidiMessageKey {}));
              } },
            { "rows outside 0..126 and without a number are ignored; 3abc is row 3",
              mappings ("<Mapping row='127'><Input type='CC' value='1'/></Mapping><Mapping row='-1'><Input type='CC' value='1'/></Mapping>"
                        "<Mapping><Input type='CC' value='1'/></Mapping><Mapping row=''><Input type='CC' value='2'/></Mapping>"
                        "<Mapping row='3abc'><Input type='CC' value='3'/></Mapping>"),
              [&] (auto& s) {
                  // row='3abc' reads as row 3 from its leading digits, while 127, -1 and the
                  // Mapping without a row attribute are ignored.
                  EXPECT_EQ (s.rows.size(), 127u);
                  EXPECT_EQ (row (s, 0).input->value, 2); // an empty row text is present and reads as 0
                  EXPECT_EQ (row (s, 3).input->value, 3);
                  for (int r : { 1, 2, 126 })
                      EXPECT_FALSE (row (s, r).input.has_value()) << r;
              } },
            { "a later Mapping for the same row wins",
              mappings ("<Mapping row='8'><Input type='CC' value='1'/></Mapping><Mapping row='8'><Output type='PC' value='5'/></Mapping>"),
              [&] (auto& s) {
                  // The second Mapping replaces row 8 entirely, so the first one's input is gone
                  // rather than merged.
                  EXPECT_FALSE (row (s, 8).input.has_value());
                  EXPECT_TRUE (sameKey (row (s, 8).output, MidiMessageKey { MidiMessageType::PC, 5, 1, {} }));
              } },
            { "listening channels",
              preset ("<ListeningChannels><Channel index='0' enabled='0'/><Channel index='17' enabled='0'/><Channel enabled='0'/>"
                      "<Channel index='2' enabled='0'/><Channel index='3'/><Channel index='4' enabled='no'/><Channel index='4' enabled='yes'/>"
                      "<Channel index='5' enabled='false'/><Channel index=' 6x' enabled='0'/><Other index='7' enabled='0'/></ListeningChannels>"
                      "<ListeningChannels><Channel index='1' enabled='0'/></ListeningChannels>"),
              [] (auto& s) {
                  // Indices are one-based: index 2 clears element 1, 'false' at index 5 clears
                  // element 4, and ' 6x' parses as 6, clearing element 5. 'no' clears element 3,
                  // but the later 'yes' sets it again. Index 3 without enabled, 0, 17, a missing
                  // index and the Other element change nothing. The second ListeningChannels
                  // block, for index 1, is ignored, so element 0 stays on.
                  const std::array<bool, 16> expected { true, false, true, true, false, false, true, true,
                                                        true, true, true, true, true, true, true, true };
                  EXPECT_EQ (s.listeningChannels, expected);
              } },
            { "types, aliases and case",
              mappings ("<Mapping row='0'><Input type='ProgramChange' value='0'/><Output type='SysEx' value='5' channel='9' signature='F0 F7'/></Mapping>"
                        "<Mapping row='1'><Input type='ChannelPressure' value='300' channel='3'/><Output type='cc' value='0' channel='99' valueMode='inputvalue'/></Mapping>"
                        "<Mapping row='2'><Input type='Banana' value='200' channel='0'/><Output type='PitchBend' valueMode='Input'/></Mapping>"
                        "<Mapping row='3'><Input/><Output type='pc'/></Mapping>"
                        "<Mapping row='4'><Input type='CLOCKSTOP' value='9'/><Output type='Note' value='-40' channel='-2' valueMode='INPUTVALUE'/></Mapping>"),
              [&] (auto& s) {
                  // Traced: ProgramChange is an alias of PC, and its value 0 becomes 1. SysEx and
                  // PitchBend outputs become the default Note 60 on channel 1. ChannelPressure
                  // maps to Aftertouch with 300 held to 127, and a CC output's 0 and channel 99
                  // become 1 and 16. An unknown type reads as a Note, with 200 becoming 127 and
                  // channel 0 becoming 1. Type and valueMode words ignore case, but "Input" is no
                  // valueMode word and gives Fixed. An empty Input is the default Note 60,
                  // ClockStop drops its value to 0, and a Note's -40 on channel -2 becomes 0 on
                  // channel 1.
                  EXPECT_TRUE (sameKey (*row (s, 0).input, MidiMessageKey { MidiMessageType::PC, 1, 1, {} }));
                  EXPECT_TRUE (sameKey (row (s, 0).output, MidiMessageKey { MidiMessageType::Note, 60, 1, {} }));
                  EXPECT_TRUE (sameKey (*row (s, 1).input, MidiMessageKey { MidiMessageType::Aftertouch, 127, 3, {} }));
                  EXPECT_TRUE (sameKey (row (s, 1).output, MidiMessageKey { MidiMessageType::CC, 1, 16, {} }));
                  EXPECT_EQ (row (s, 1).valueMode, OutputValueMode::InputValue);
                  EXPECT_TRUE (sameKey (*row (s, 2).input, MidiMessageKey { MidiMessageType::Note, 127, 1, {} }));
                  EXPECT_TRUE (sameKey (row (s, 2).output, MidiMessageKey { MidiMessageType::Note, 60, 1, {} }));
                  EXPECT_EQ (row (s, 2).valueMode, OutputValueMode::Fixed);
                  EXPECT_TRUE (sameKey (*row (s, 3).input, MidiMessageKey { MidiMessageType::Note, 60, 1, {} }));
                  EXPECT_TRUE (sameKey (row (s, 3).output, MidiMessageKey { MidiMessageType::PC, 1, 1, {} }));
                  EXPECT_TRUE (sameKey (*row (s, 4).input, MidiMessageKey { MidiMessageType::ClockStop, 0, 1, {} }));
                  EXPECT_TRUE (sameKey (row (s, 4).output, MidiMessageKey { MidiMessageType::Note, 0, 1, {} }));
                  EXPECT_EQ (row (s, 4).valueMode, OutputValueMode::InputValue);
              } },
            { "stroke messages",
              mappings ("<Mapping row='0'><Stroke><Message type='CC' value='7' dataValue='200' hasDataValue='yes'/>"
                        "<Message type='CC' value='7' dataValue='200' hasDataValue='yes'/><Junk type='PC'/>"
                        "<Message type='Note' value='60' dataValue='-3'/><Message type='Note' signature='F0 01 F7' hasDataValue='true'/>"
                        "<Message type='sysex' value='99999999999' signature=' F0 43 F7 '/></Stroke>"
                        "<Stroke><Message type='PC'/></Stroke></Mapping>"),
              [&] (auto& s) {
                  // Two equal CC messages are both kept, their 200 held to 127, while the Junk
                  // element and the second Stroke element are ignored. A Note without hasDataValue
                  // keeps no data value even though one is given, and a Note with hasDataValue but
                  // no value reads value 60 and data 0. The SysEx value 99999999999 is held to
                  // 2147483647, and its signature text is kept with its spaces, yet its message is
                  // built as two bytes.
                  const auto& stroke = row (s, 0).stroke;
                  ASSERT_EQ (stroke.size(), 5u);
                  expectSameEvent (stroke[0], makeEvent (MidiMessageType::CC, 7, 1, 127));
                  expectSameEvent (stroke[1], makeEvent (MidiMessageType::CC, 7, 1, 127));
                  expectSameEvent (stroke[2], makeEvent (MidiMessageType::Note, 60, 1));
                  expectSameEvent (stroke[3], makeEvent (MidiMessageType::Note, 60, 1, 0));
                  expectSameEvent (stroke[4], makeEvent (MidiMessageType::SysEx, 2147483647, 1, {}, " F0 43 F7 "));
                  EXPECT_EQ (stroke[4].message.getRawDataSize(), 2);
              } },
            { "input data values are dropped by the row normalisation",
              mappings ("<Mapping row='0'><Input type='CC' value='3' signature='F0 F7' dataValue='12' hasDataValue='1'/></Mapping>"),
              [&] (auto& s) {
                  // Both the signature on a CC input and the input's data value are gone after
                  // reading.
                  EXPECT_TRUE (sameKey (*row (s, 0).input, MidiMessageKey { MidiMessageType::CC, 3, 1, {} }));
                  EXPECT_FALSE (row (s, 0).inputDataValue.has_value());
              } },
            { "only the first Input and Output count; unknown elements are ignored",
              preset ("<Unknown><Mapping row='0'><Input type='CC'/></Mapping></Unknown>"
                      "<Mappings><Mapping row='9'><Input type='CC' value='1'/><Input type='CC' value='2'/>"
                      "<Output type='CC' value='3'/><Output type='CC' value='4'/><Extra/></Mapping></Mappings>"
                      "<Mappings><Mapping row='10'><Input type='CC'/></Mapping></Mappings>"),
              [&] (auto& s) {
                  // The Mapping inside Unknown is not read, only the first Input and Output of row
                  // 9 count, and row 10 in the second Mappings element is not read.
                  EXPECT_FALSE (row (s, 0).input.has_value());
                  EXPECT_EQ (row (s, 9).input->value, 1);
                  EXPECT_EQ (row (s, 9).output.value, 3);
                  EXPECT_FALSE (row (s, 10).input.has_value());
              } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto [ok, state] = readText (c.xml);
            ASSERT_TRUE (ok);
            ASSERT_EQ (state.rows.size(), 127u);
            c.check (state);
        }
    }

    TEST (PresetFile, UnreadableFilesFailAndLeaveTheStateAlone)
    {
        testing::TemporaryFolder temp;
        ASSERT_TRUE (temp.file ("folder.velmarr.xml").createDirectory());
        ASSERT_TRUE (temp.file ("empty.velmarr.xml").create());
        ASSERT_TRUE (temp.file ("text.velmarr.xml").replaceWithText ("just some text"));
        ASSERT_TRUE (temp.file ("broken.velmarr.xml").replaceWithText (mappings ("<Mapping row='0'>")));
        ASSERT_TRUE (temp.file ("other.velmarr.xml").replaceWithText ("<VelmarrSettings><Mappings/></VelmarrSettings>"));
        ASSERT_TRUE (temp.file ("binary.velmarr.xml").replaceWithData ("\0\xff\xfe<\x01", 5));

        // The rich state is cut to 7 rows with learning off, so any read that had changed it would
        // leave 127 rows and expectSameState would catch even a partial success.
        auto original = makeRichState();
        original.rows[0].learning = false;
        original.rows.resize (7); // a read would give 127 rows

        // Covers an empty File, a missing file, a folder, an empty file, plain text, XML cut off
        // inside an element, a different root element and binary bytes; each read must return
        // false.
        for (const auto& file : { juce::File(), temp.file ("missing.velmarr.xml"), temp.file ("folder.velmarr.xml"),
                                  temp.file ("empty.velmarr.xml"), temp.file ("text.velmarr.xml"), temp.file ("broken.velmarr.xml"),
                                  temp.file ("other.velmarr.xml"), temp.file ("binary.velmarr.xml") })
        {
            SCOPED_TRACE (file.getFileName().toStdString());
            auto state = original;
            EXPECT_FALSE (readPresetFile (file, state));
            expectSameState (state, original);
        }
    }

    TEST (PresetFile, ReadingNeverChangesTheFile)
    {
        testing::TemporaryFolder temp;
        const auto file = temp.file ("odd.velmarr.xml");
        // The root name in mixed case and row 500, out of range, still make a successful read.
        const juce::String content = "<velmarrPRESET><Mappings><Mapping row='500'/></Mappings></velmarrPRESET>";
        ASSERT_TRUE (file.replaceWithText (content));
        // A fixed past time stamp, so any write during reading would show as a changed
        // modification time.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2020, 1, 1, 12, 0)));

        PresetState state;
        EXPECT_TRUE (readPresetFile (file, state));
        EXPECT_EQ (testing::readText (file), content);
        EXPECT_EQ (file.getLastModificationTime(), juce::Time (2020, 1, 1, 12, 0));
        // Reading also leaves no other file behind in the folder.
        EXPECT_TRUE (testing::otherFilesIn (temp.folder, { "odd.velmarr.xml" }).isEmpty());
    }

    TEST (PresetFile, ExtensionRule)
    {
        struct Case
        {
            const char* path;
            juce::juce_wchar separator;
            const char* expected;
        };

        // Traced: a name ending in .xml in any case is kept as it is. Any other extension, .txt,
        // .velmarr or a bare trailing dot, is replaced by .velmarr.xml. A dot in a folder name is
        // not an extension, since the given separator marks where the file name begins, and an
        // empty path stays empty.
        const Case cases[] = {
            { "C:\\Presets\\Live", '\\', "C:\\Presets\\Live.velmarr.xml" },
            { "C:\\Presets\\Live.XML", '\\', "C:\\Presets\\Live.XML" },
            { "C:\\My.Presets\\Live", '\\', "C:\\My.Presets\\Live.velmarr.xml" },
            { "C:\\Presets\\show.txt", '\\', "C:\\Presets\\show.velmarr.xml" },
            { "C:\\Presets\\Gig.VELMARR.XML", '\\', "C:\\Presets\\Gig.VELMARR.XML" },
            { "/home/u/live", '/', "/home/u/live.velmarr.xml" },
            { "/home/u/live.XML", '/', "/home/u/live.XML" },
            { "/home/u/show.txt", '/', "/home/u/show.velmarr.xml" },
            { "/home/u/show.velmarr", '/', "/home/u/show.velmarr.xml" },
            { "/home/my.folder/live", '/', "/home/my.folder/live.velmarr.xml" },
            { "/home/u/show.", '/', "/home/u/show.velmarr.xml" },
            { "", '/', "" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (withPresetExtension (juce::String (c.path), c.separator), juce::String (c.expected)) << c.path;

        // The File overload follows the same rule, and an empty File stays empty.
        EXPECT_EQ (withPresetExtension (juce::File ("/tmp/set.list/live")), juce::File ("/tmp/set.list/live.velmarr.xml"));
        EXPECT_EQ (withPresetExtension (juce::File()), juce::File());
        EXPECT_EQ (getDefaultPresetFile().getFileName(), "Velmarr Preset.velmarr.xml");
        EXPECT_TRUE (getDefaultPresetFolder().isDirectory());
        EXPECT_EQ (getDefaultPresetFile().getParentDirectory(), getDefaultPresetFolder());
    }

    TEST (PresetFile, WritingAppliesTheExtensionAndCreatesTheFolder)
    {
        testing::TemporaryFolder temp;
        const auto state = makeRichState();

        // Missing parent folders are created, and only the name with the extension exists
        // afterwards; the bare "Live" is never written.
        EXPECT_TRUE (writePresetFile (state, temp.file ("new/deeper/Live")));
        EXPECT_TRUE (temp.file ("new/deeper/Live.velmarr.xml").existsAsFile());
        EXPECT_FALSE (temp.file ("new/deeper/Live").exists());

        // .XML is kept, while .txt is replaced and no show.txt appears.
        EXPECT_TRUE (writePresetFile (state, temp.file ("Live.XML")));
        EXPECT_TRUE (temp.file ("Live.XML").existsAsFile());

        EXPECT_TRUE (writePresetFile (state, temp.file ("show.txt")));
        EXPECT_TRUE (temp.file ("show.velmarr.xml").existsAsFile());
        EXPECT_FALSE (temp.file ("show.txt").exists());
    }

    TEST (PresetFile, FailedWritesReportFalseAndKeepThePreviousFile)
    {
        testing::TemporaryFolder temp;
        ASSERT_TRUE (temp.file ("not-a-folder").replaceWithText ("a file"));
        ASSERT_TRUE (temp.file ("taken.velmarr.xml").createDirectory());

        const auto state = makeRichState();
        // Three refusals: a parent path that is a file, a name whose extended form is a folder,
        // and an empty File. The existing file and folder are left as they were.
        EXPECT_FALSE (writePresetFile (state, temp.file ("not-a-folder/sub/Live"))); // folder cannot be created
        EXPECT_FALSE (writePresetFile (state, temp.file ("taken")));                 // a folder has the name
        EXPECT_FALSE (writePresetFile (state, juce::File()));
        EXPECT_EQ (testing::readText (temp.file ("not-a-folder")), "a file");
        EXPECT_TRUE (temp.file ("taken.velmarr.xml").isDirectory());

        // Overwriting an existing preset replaces it completely.
        const auto file = temp.file ("Live.velmarr.xml");
        // About 1.2 million characters of old text, far longer than an empty preset, so any
        // leftover tail would make the read fail or differ.
        ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old content ", 100000)));
        ASSERT_TRUE (writePresetFile (PresetState {}, file));
        PresetState loaded;
        loaded.rows.clear();
        ASSERT_TRUE (readPresetFile (file, loaded));
        expectSameState (loaded, PresetState {});
        // No temporary or backup file is left in the folder after any of these writes.
        EXPECT_TRUE (testing::otherFilesIn (temp.folder, { "not-a-folder", "taken.velmarr.xml", "Live.velmarr.xml" }).isEmpty());
    }

    TEST (PresetFile, LargeFilesAreReadCompletely)
    {
        // Thousands of Mapping elements, a long stroke and megabytes of signature
        // text: read to the end, the stroke and the signature within their caps.
        const auto signature = juce::String::repeatedString ("7F ", 1000000);
        juce::MemoryOutputStream body; // juce::String appends rescan the string, so build the text in a stream

        // Row i % 127 gets value (i / 127) % 127 + 1. For the last Mapping of row 4, i = 127 × 157
        // + 4 = 19943, so 157 % 127 + 1 = 31.
        for (int i = 0; i < 20000; ++i)
            body << "<Mapping row='" << (i % 127) << "'><Input type='CC' value='" << ((i / 127) % 127 + 1) << "'/></Mapping>";

        // The signature is three million characters long, well past what a row keeps.
        body << "<Mapping row='5'><Input type='SysEx' value='3' signature='" << signature << "'/><Stroke>";
        // 5000 stroke messages are read to the end but kept only up to maximumStrokeMessages.
        for (int i = 0; i < 5000; ++i)
            body << "<Message type='Note' value='" << (i % 128) << "' dataValue='" << (i % 128) << "' hasDataValue='1'/>";
        body << "</Stroke></Mapping>";

        testing::TemporaryFolder temp;
        const auto file = temp.file ("big.velmarr.xml");
        ASSERT_TRUE (file.replaceWithText (mappings (body.toString())));

        PresetState state;
        ASSERT_TRUE (readPresetFile (file, state));
        EXPECT_EQ (state.rows[4].input->value, 31);     // the last of the 158 Mappings for row 4: i = 19943
        EXPECT_FALSE (state.rows[5].input.has_value()); // a SysEx far longer than a row learns
        EXPECT_EQ (state.rows[5].stroke.size(), maximumStrokeMessages);
    }

} // namespace
} // namespace velmarr
