/*
 * Checks how a mapping row's feedback settings go to and from preset XML. A Feedback element is
 * written only when feedback is enabled, and it carries only the settings that differ from their
 * defaults. Reading is lenient and brings values into range. Files that have no feedback read and
 * write back byte for byte. The helpers turn one row into single-line text and read a lone Mapping
 * fragment back into a fresh PresetState.
 */
#include "PersistenceTestSupport.h"
#include "persistence/PresetFile.h"

#include <gtest/gtest.h>

namespace velmarr
{
namespace
{
    // Builds the whole preset XML and returns the Mapping child at index row, as a single line
    // with no header, so cases can compare against literal strings.
    juce::String rowText (const PresetState& state, int row)
    {
        const auto xml = createPresetXml (state);
        return xml->getChildByName ("Mappings")->getChildElement (row)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // Wraps the fragment in a minimal version 1 preset root with a Mappings element. A parse or
    // read failure is reported through EXPECT, but the default state is still returned so the case
    // can go on.
    PresetState readRow (const juce::String& mappingXml)
    {
        PresetState state;
        const auto xml = juce::parseXML ("<VelmarrPreset version=\"1\"><Mappings>" + mappingXml + "</Mappings></VelmarrPreset>");
        EXPECT_NE (xml, nullptr);
        EXPECT_TRUE (xml != nullptr && readPresetXml (*xml, state));
        return state;
    }

    TEST (FeedbackFile, WrittenOnlyWhenOnWithOnlyWhatDiffersAndReadBack)
    {
        PresetState state;
        auto& row = state.rows[0];
        // The input stays fixed across every case, and the head string matches it, so only the
        // device and feedback parts of the text vary.
        row.input = MidiMessageKey { MidiMessageType::Note, 36, 10, {} };
        const juce::String head ("<Mapping row=\"0\"><Input type=\"Note\" value=\"36\" channel=\"10\"");
        const juce::String output ("<Output type=\"Note\" value=\"60\" channel=\"1\" valueMode=\"Fixed\"/>");

        struct Case
        {
            const char* what;
            juce::String inputDevice;
            FeedbackSettings feedback;
            juce::String expected;
        };

        // There are three settings: on (enabled, all defaults), everything (every field changed),
        // and settingsWithoutFeedback (the same fields, but disabled).
        FeedbackSettings on;
        on.enabled = true;
        auto everything = on;
        everything.device = "Pads Out";
        everything.onValue = 5;
        everything.offValue = 1;
        everything.sendAfterRelease = true;
        auto settingsWithoutFeedback = everything;
        settingsWithoutFeedback.enabled = false;

        // A learned device on its own lands on the Input element. Enabled feedback with default
        // values still writes an empty Feedback element.
        const Case cases[] {
            { "today's row", {}, {}, head + "/>" + output + "</Mapping>" },
            { "the learned device alone", "Pads", {}, head + " device=\"Pads\"/>" + output + "</Mapping>" },
            { "feedback with the defaults", "Pads", on, head + " device=\"Pads\"/>" + output + "<Feedback/></Mapping>" },
            { "every setting", {}, everything, head + "/>" + output + "<Feedback device=\"Pads Out\" on=\"5\" off=\"1\" afterRelease=\"1\"/></Mapping>" },
            { "settings kept while feedback is off are not written", {}, settingsWithoutFeedback, head + "/>" + output + "</Mapping>" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            row.inputDevice = c.inputDevice;
            row.feedback = c.feedback;
            const auto text = rowText (state, 0);
            EXPECT_EQ (text, c.expected);

            // Disabled settings are never written, so they read back as a default
            // FeedbackSettings. Writing the read state again must reproduce the same text.
            const auto back = readRow (text).rows[0];
            EXPECT_EQ (back.inputDevice, c.inputDevice);
            EXPECT_TRUE (back.feedback == (c.feedback.enabled ? c.feedback : FeedbackSettings {}));
            EXPECT_EQ (rowText (readRow (text), 0), text);
        }
    }

    TEST (FeedbackFile, ReadLenientlyWithValuesBroughtIntoRange)
    {
        // Upper-case INPUT and lower-case feedback element names are both accepted. Both devices
        // are trimmed. 300 clamps to 127, -4 clamps to 0, and " yes" counts as true.
        const auto row = readRow ("<Mapping row=\"0\"><INPUT type=\"CC\" value=\"20\" channel=\"1\" device=\" Pads \"/>"
                                  "<feedback device=\"  Pads  \" on=\"300\" off=\"-4\" afterRelease=\" yes\"/></Mapping>")
                             .rows[0];
        EXPECT_EQ (row.inputDevice, "Pads");
        EXPECT_TRUE (row.feedback.enabled);
        EXPECT_EQ (row.feedback.device, "Pads");
        EXPECT_EQ (row.feedback.onValue, 127);
        EXPECT_EQ (row.feedback.offValue, 0);
        EXPECT_TRUE (row.feedback.sendAfterRelease);

        // The Feedback element alone turns feedback on. Numbers that cannot be parsed fall back to
        // 127 for on and 0 for off.
        const auto garbled = readRow ("<Mapping row=\"0\"><Feedback on=\"bright\" off=\"\"/></Mapping>").rows[0];
        EXPECT_TRUE (garbled.feedback.enabled);
        EXPECT_EQ (garbled.feedback.onValue, 127);
        EXPECT_EQ (garbled.feedback.offValue, 0);
    }

    // The rich state has no feedback, so its file must not mention Feedback at all. Reading it and
    // writing it again must give identical text.
    TEST (FeedbackFile, TodaysFilesReadAndWriteByteForByte)
    {
        testing::TemporaryFolder temp;
        const auto file = temp.file ("Today.velmarr.xml");
        ASSERT_TRUE (writePresetFile (testing::makeRichState(), file));
        const auto today = testing::readText (file);
        EXPECT_FALSE (today.contains ("Feedback"));

        PresetState read;
        ASSERT_TRUE (readPresetFile (file, read));
        const auto again = temp.file ("Again.velmarr.xml");
        ASSERT_TRUE (writePresetFile (read, again));
        EXPECT_EQ (testing::readText (again), today);
    }

} // namespace
} // namespace velmarr
