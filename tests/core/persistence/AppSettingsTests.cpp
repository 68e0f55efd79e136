/*
 * Exercises the app settings file through its public save and load calls, each test inside a
 * temporary app data folder so the real folder is never touched. Settings are built in memory,
 * saved, then read back or inspected as raw text to pin down the exact XML layout, the defaults
 * written for absent members and how leniently hand-edited or broken files are read. The later
 * tests cover the older single passthrough channel, files that cannot be used, and how the app
 * data folder is chosen from an override or an environment variable.
 */
#include "PersistenceTestSupport.h"
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace velmarr
{
namespace
{

    using Channels = std::array<bool, 16>;

    // Builds a 16-channel mask from 1-based channel numbers, so onlyChannels ({ 1, 10, 16 }) sets
    // indices 0, 9 and 15. A number outside 1 to 16 would index past the array.
    Channels onlyChannels (std::initializer_list<int> numbers)
    {
        Channels channels {};
        for (auto n : numbers)
            channels[(size_t) (n - 1)] = true;
        return channels;
    }

    // Fills every member with a non-default value so a round trip can tell a saved value from a
    // default. The path holds XML-special characters and the second input identifier holds a
    // non-ASCII byte sequence and angle brackets, which tests escaping. Row 7 and listening
    // channel 3 differ from a fresh PresetState.
    AppSettings makeFullSettings()
    {
        AppSettings settings;
        settings.presetFile = juce::File ("/home/user/Presets/Gig & \"Show\".velmarr.xml");
        settings.currentState = PresetState {};
        settings.currentState->listeningChannels[3] = false;
        settings.currentState->rows[7].input = MidiMessageKey { MidiMessageType::CC, 21, 2, {} };
        settings.currentState->rows[7].output = { MidiMessageType::PC, 12, 5, {} };
        settings.midiInputIdentifiers = std::vector<juce::String> { "hw:1,0,0", juce::String::fromUTF8 ("Kl\xc3\xa4vier <2>") };
        settings.midiOutputIdentifier = "hw:2,0,0";
        settings.passthroughChannels = onlyChannels ({ 1, 10, 16 });
        settings.tempoToCc = TempoToCcSettings { 60, 187 };
        settings.selectToSend = true;
        return settings;
    }

    // Writes raw text where the settings file lives and loads it, so the reading tests can feed
    // any content. The replace is checked but not asserted, so a failed write still lets the load
    // run.
    AppSettings loadFromText (const testing::TemporaryAppDataFolder& appData, const juce::String& text)
    {
        EXPECT_TRUE (appData.file ("app-settings.xml").replaceWithText (text));
        return loadAppSettings();
    }

    // passthroughChannel is expected to come back empty because only the 16-channel form is ever
    // written. The last check makes sure saving leaves no file other than app-settings.xml in the
    // folder.
    TEST (AppSettingsFile, FullRecordSurvivesSaveAndLoad)
    {
        testing::TemporaryAppDataFolder appData;
        const auto saved = makeFullSettings();

        ASSERT_TRUE (saveAppSettings (saved));
        const auto loaded = loadAppSettings();

        EXPECT_EQ (loaded.presetFile, saved.presetFile);
        ASSERT_TRUE (loaded.currentState.has_value());
        EXPECT_EQ (loaded.currentState->listeningChannels, saved.currentState->listeningChannels);
        ASSERT_EQ (loaded.currentState->rows.size(), 127u);
        EXPECT_TRUE (sameKey (*loaded.currentState->rows[7].input, *saved.currentState->rows[7].input));
        EXPECT_TRUE (sameKey (loaded.currentState->rows[7].output, saved.currentState->rows[7].output));
        EXPECT_EQ (loaded.midiInputIdentifiers, saved.midiInputIdentifiers);
        EXPECT_EQ (loaded.midiOutputIdentifier, saved.midiOutputIdentifier);
        EXPECT_FALSE (loaded.passthroughChannel.has_value());
        EXPECT_EQ (loaded.passthroughChannels, saved.passthroughChannels);
        ASSERT_TRUE (loaded.tempoToCc.has_value());
        EXPECT_EQ (loaded.tempoToCc->minimumTempo, 60);
        EXPECT_EQ (loaded.tempoToCc->maximumTempo, 187);
        EXPECT_EQ (loaded.selectToSend, std::optional<bool> (true));
        EXPECT_TRUE (testing::otherFilesIn (appData.temporary.folder, { "app-settings.xml" }).isEmpty());
    }

    // Pins the byte-level layout: an XML header, a blank line and a version 2 root, with CRLF line
    // ends only, since the second check finds no bare LF once every CRLF is removed.
    TEST (AppSettingsFile, WritesElementsInOrderInTheDocumentedFormat)
    {
        testing::TemporaryAppDataFolder appData;
        ASSERT_TRUE (saveAppSettings (makeFullSettings()));

        const auto text = testing::readText (appData.file ("app-settings.xml"));
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VelmarrSettings version=\"2\">\r\n")) << text.substring (0, 200);
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);

        juce::StringArray order;
        for (auto* child : xml->getChildIterator())
            order.add (child->getTagName());
        EXPECT_EQ (order.joinIntoString (","), "CurrentPreset,CurrentState,MidiInputDevices,MidiOutputDevice,NotePassthrough,TempoToCc,SelectToSend");

        // The current state is stored as a nested preset element, the same element a preset file
        // uses.
        EXPECT_EQ (xml->getChildByName ("CurrentState")->getFirstChildElement()->getTagName(), "VelmarrPreset");

        const auto format = juce::XmlElement::TextFormat().singleLine().withoutHeader();
        // The escaped form of the identifier shows that the non-ASCII character and the angle
        // brackets are written as character references and entities.
        EXPECT_EQ (xml->getChildByName ("MidiInputDevices")->toString (format),
                   juce::String::fromUTF8 ("<MidiInputDevices><Device identifier=\"hw:1,0,0\"/><Device identifier=\"Kl&#228;vier &lt;2&gt;\"/></MidiInputDevices>"));
        EXPECT_EQ (xml->getChildByName ("TempoToCc")->toString (format), "<TempoToCc minimumTempo=\"60\" maximumTempo=\"187\"/>");
        EXPECT_EQ (xml->getChildByName ("SelectToSend")->toString (format), "<SelectToSend enabled=\"1\"/>");

        // All 16 channels are written, each with an explicit enabled flag. Channel 1 is on and 2
        // is off because makeFullSettings enables 1, 10 and 16.
        const auto* passthrough = xml->getChildByName ("NotePassthrough");
        ASSERT_EQ (passthrough->getNumChildElements(), 16);
        EXPECT_EQ (passthrough->getChildElement (0)->toString (format), "<Channel number=\"1\" enabled=\"1\"/>");
        EXPECT_EQ (passthrough->getChildElement (1)->toString (format), "<Channel number=\"2\" enabled=\"0\"/>");
    }

    // Runs false first, then true, in one folder, so the second pass also shows that a later save
    // overwrites the notice state of an earlier one.
    TEST (AppSettingsFile, TrayNoticeIsWrittenLastAndOnlyOnceShown)
    {
        testing::TemporaryAppDataFolder appData;
        auto settings = makeFullSettings();

        for (const auto told : { false, true })
        {
            settings.toldAboutTray = told;
            ASSERT_TRUE (saveAppSettings (settings));
            const auto text = testing::readText (appData.file ("app-settings.xml"));
            EXPECT_EQ (text.contains ("TrayNotice"), told);

            if (told)
            {
                // The notice comes after SelectToSend, just before the root closes, and uses the
                // two-space indent of the other children.
                EXPECT_TRUE (text.contains ("<SelectToSend enabled=\"1\"/>\r\n  <TrayNotice shown=\"1\"/>\r\n</VelmarrSettings>")) << text.getLastCharacters (200);
            }

            EXPECT_EQ (loadAppSettings().toldAboutTray.value_or (false), told);
        }
    }

    // Each case saves otherwise empty settings. The old single passthroughChannel is turned into
    // the 16-channel form when saved: no choice gives channel 1, 5 gives channel 5, and 40 is
    // clamped to channel 16.
    TEST (AppSettingsFile, AbsentMembersAreWrittenAsDefaults)
    {
        struct Case
        {
            const char* name;
            std::optional<int> passthroughChannel;
            Channels expectedChannels;
        };

        const Case cases[] = {
            { "nothing chosen", std::nullopt, onlyChannels ({ 1 }) },
            { "older single channel", 5, onlyChannels ({ 5 }) },
            { "single channel out of range", 40, onlyChannels ({ 16 }) },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            testing::TemporaryAppDataFolder appData;
            AppSettings settings;
            settings.passthroughChannel = c.passthroughChannel;
            ASSERT_TRUE (saveAppSettings (settings));

            const auto text = testing::readText (appData.file ("app-settings.xml"));
            // An empty preset path is still written as an element with no attribute, and the tempo
            // defaults of 53 and 180 and a false SelectToSend are written even though those
            // members are absent. The current state, input devices, output device and tray notice
            // are left out.
            EXPECT_TRUE (text.contains ("<CurrentPreset/>"));
            EXPECT_FALSE (text.contains ("CurrentState"));
            EXPECT_FALSE (text.contains ("MidiInputDevices"));
            EXPECT_FALSE (text.contains ("MidiOutputDevice"));
            EXPECT_TRUE (text.contains ("<TempoToCc minimumTempo=\"53\" maximumTempo=\"180\"/>"));
            EXPECT_TRUE (text.contains ("<SelectToSend enabled=\"0\"/>"));
            EXPECT_FALSE (text.contains ("TrayNotice"));

            const auto loaded = loadAppSettings();
            EXPECT_EQ (loaded.presetFile, juce::File());
            EXPECT_FALSE (loaded.currentState.has_value());
            EXPECT_FALSE (loaded.midiInputIdentifiers.has_value());
            EXPECT_FALSE (loaded.midiOutputIdentifier.has_value());
            EXPECT_EQ (loaded.passthroughChannels, std::optional<Channels> (c.expectedChannels));
        }

        // Present but empty lists and identifiers are written, and read back as present.
        testing::TemporaryAppDataFolder appData;
        // An empty list or identifier that is present must differ from an absent one on reload, so
        // the empty forms are written as elements.
        AppSettings settings;
        settings.midiInputIdentifiers = std::vector<juce::String> {};
        settings.midiOutputIdentifier = juce::String();
        ASSERT_TRUE (saveAppSettings (settings));
        const auto loaded = loadAppSettings();
        EXPECT_EQ (loaded.midiInputIdentifiers, std::optional<std::vector<juce::String>> (std::vector<juce::String> {}));
        EXPECT_EQ (loaded.midiOutputIdentifier, std::optional<juce::String> (juce::String()));
    }

    // Each case puts a body inside a version 2 root. Across the cases, element names match without
    // regard to case, the first of duplicated elements wins, and broken parts are skipped without
    // losing the rest of the file.
    TEST (AppSettingsFile, ReadsLeniently)
    {
        struct Case
        {
            const char* name;
            juce::String body;
            std::function<void (const AppSettings&)> check;
        };

        // In the first case only the first MidiInputDevices counts. Of its children, 'Port' is
        // ignored, a Device with a missing or empty identifier is dropped, and the lower-case
        // 'device' is kept, giving "a" and "c". An output element with no identifier reads as a
        // present empty string.
        const Case cases[] = {
            { "empty input list is present; other children and empty identifiers are left out",
              "<MidiInputDevices><Device identifier='a'/><Device/><Device identifier=''/><Port identifier='b'/><device identifier='c'/></MidiInputDevices>"
              "<MidiInputDevices><Device identifier='later'/></MidiInputDevices><MidiOutputDevice/>",
              [] (auto& s) {
                  EXPECT_EQ (s.midiInputIdentifiers, std::optional<std::vector<juce::String>> (std::vector<juce::String> { "a", "c" }));
                  EXPECT_EQ (s.midiOutputIdentifier, std::optional<juce::String> (juce::String()));
              } },
            { "an input element without children", "<MidiInputDevices/>",
              [] (auto& s) { EXPECT_EQ (s.midiInputIdentifiers, std::optional<std::vector<juce::String>> (std::vector<juce::String> {})); } },
            { "older single passthrough channel", "<NotePassthrough channel='5'/>",
              [] (auto& s) {
                  EXPECT_EQ (s.passthroughChannel, std::optional<int> (5));
                  EXPECT_FALSE (s.passthroughChannels.has_value());
              } },
            { "older channel out of range", "<NotePassthrough channel='17'><Channel number='0'/><Channel number='x'/></NotePassthrough>",
              [] (auto& s) {
                  EXPECT_FALSE (s.passthroughChannel.has_value());
                  EXPECT_FALSE (s.passthroughChannels.has_value());
              } },
            { "passthrough channels",
              "<NotePassthrough channel='3'><Channel number='2'/><Channel number='4' enabled='0'/><Channel number='6' enabled='yes'/>"
              "<Channel number='6' enabled='no'/><Channel number='17' enabled='1'/><Channel enabled='1'/><Other number='9'/>"
              "<channel number=' 12abc' enabled='true'/></NotePassthrough>",
              [] (auto& s) {
                  EXPECT_EQ (s.passthroughChannels, std::optional<Channels> (onlyChannels ({ 2, 12 })));
                  EXPECT_EQ (s.passthroughChannel, std::optional<int> (3));
              } },
            { "all passthrough channels off stays all off here", "<NotePassthrough><Channel number='1' enabled='0'/><Channel number='9' enabled='0'/></NotePassthrough>",
              [] (auto& s) { EXPECT_EQ (s.passthroughChannels, std::optional<Channels> (Channels {})); } },
            { "tempo is read without a range check", "<TempoToCc minimumTempo='20' maximumTempo='90'/>",
              [] (auto& s) {
                  ASSERT_TRUE (s.tempoToCc.has_value());
                  EXPECT_EQ (s.tempoToCc->minimumTempo, 20);
                  EXPECT_EQ (s.tempoToCc->maximumTempo, 90);
              } },
            { "tempo attributes missing or absurd", "<tempotocc minimumTempo='-99999999999999'/><TempoToCc minimumTempo='1'/>",
              [] (auto& s) {
                  ASSERT_TRUE (s.tempoToCc.has_value());
                  EXPECT_EQ (s.tempoToCc->minimumTempo, std::numeric_limits<int>::min());
                  EXPECT_EQ (s.tempoToCc->maximumTempo, 180);
              } },
            { "select to send true", "<SelectToSend enabled='true'/>", [] (auto& s) { EXPECT_EQ (s.selectToSend, std::optional<bool> (true)); } },
            { "select to send no", "<SelectToSend enabled='no'/>", [] (auto& s) { EXPECT_EQ (s.selectToSend, std::optional<bool> (false)); } },
            { "select to send without a flag", "<SelectToSend/>", [] (auto& s) { EXPECT_EQ (s.selectToSend, std::optional<bool> (false)); } },
            { "tray notice shown", "<TrayNotice shown='1'/>", [] (auto& s) { EXPECT_EQ (s.toldAboutTray, std::optional<bool> (true)); } },
            { "tray notice without a flag", "<traynotice/>", [] (auto& s) { EXPECT_EQ (s.toldAboutTray, std::optional<bool> (false)); } },
            { "no tray notice", "<SelectToSend enabled='1'/>", [] (auto& s) { EXPECT_FALSE (s.toldAboutTray.has_value()); } },
            { "current preset path", "<currentpreset path='/tmp/a b.velmarr.xml'/><CurrentPreset path='/tmp/other'/>",
              [] (auto& s) { EXPECT_EQ (s.presetFile, juce::File ("/tmp/a b.velmarr.xml")); } },
            { "current preset without a usable path", "<CurrentPreset path=''/>", [] (auto& s) { EXPECT_EQ (s.presetFile, juce::File()); } },
            { "current state in lower case", "<currentstate><velmarrpreset><ListeningChannels><Channel index='16' enabled='0'/></ListeningChannels></velmarrpreset></currentstate>",
              [] (auto& s) {
                  ASSERT_TRUE (s.currentState.has_value());
                  EXPECT_EQ (s.currentState->rows.size(), 127u);
                  EXPECT_FALSE (s.currentState->listeningChannels[15]);
                  EXPECT_TRUE (s.currentState->listeningChannels[0]);
              } },
            { "current state without a preset", "<CurrentState><Preset/></CurrentState><SelectToSend enabled='1'/>",
              [] (auto& s) {
                  EXPECT_FALSE (s.currentState.has_value());
                  EXPECT_EQ (s.selectToSend, std::optional<bool> (true)); // the rest of the file still counts
              } },
            { "unknown and duplicated elements", "<Unknown/><SelectToSend enabled='1'/><SelectToSend enabled='0'/><MidiOutputDevice identifier='x'/><MidiOutputDevice identifier='y'/>",
              [] (auto& s) {
                  EXPECT_EQ (s.selectToSend, std::optional<bool> (true));
                  EXPECT_EQ (s.midiOutputIdentifier, std::optional<juce::String> ("x"));
                  EXPECT_FALSE (s.tempoToCc.has_value());
                  EXPECT_FALSE (s.passthroughChannels.has_value());
              } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            testing::TemporaryAppDataFolder appData;
            c.check (loadFromText (appData, "<VelmarrSettings version='2'>" + c.body + "</VelmarrSettings>"));
        }
    }

    // Cover an empty file, non-XML text, an unclosed root, a wrong root tag and raw bytes. Each
    // must give defaults, and loading must never rewrite the file.
    TEST (AppSettingsFile, UnusableFilesGiveDefaultsAndStayUntouched)
    {
        const char* contents[] = { "", "not xml at all", "<VelmarrSettings><SelectToSend enabled='1'/>",
                                   "<OtherSettings><SelectToSend enabled='1'/></OtherSettings>", "\xff\xfe\x00<" };

        for (const auto* content : contents)
        {
            SCOPED_TRACE (content);
            testing::TemporaryAppDataFolder appData;
            const auto settings = loadFromText (appData, content);
            EXPECT_FALSE (settings.selectToSend.has_value());
            EXPECT_FALSE (settings.tempoToCc.has_value());
            EXPECT_EQ (testing::readText (appData.file ("app-settings.xml")), juce::String (content));
        }

        // With no file, loading must not create one.
        testing::TemporaryAppDataFolder appData;
        EXPECT_FALSE (loadAppSettings().passthroughChannels.has_value()); // no file at all
        EXPECT_FALSE (appData.file ("app-settings.xml").exists());

        // A directory in place of the file makes loading give defaults and saving fail, and the
        // directory must survive the failed save.
        ASSERT_TRUE (appData.file ("app-settings.xml").createDirectory());
        EXPECT_FALSE (loadAppSettings().passthroughChannels.has_value());
        EXPECT_FALSE (saveAppSettings (makeFullSettings()));
        EXPECT_TRUE (appData.file ("app-settings.xml").isDirectory());
    }

    // Reading an older file and saving it again moves the single channel into the 16-channel form,
    // which then reads back as only channel 5.
    TEST (AppSettingsFile, OlderSingleChannelIsWrittenBackAsSixteenChannels)
    {
        testing::TemporaryAppDataFolder appData;
        const auto loaded = loadFromText (appData, "<VelmarrSettings><NotePassthrough channel='5'/></VelmarrSettings>");
        ASSERT_TRUE (saveAppSettings (loaded));

        const auto text = testing::readText (appData.file ("app-settings.xml"));
        EXPECT_FALSE (text.contains ("channel=")); // the older attribute is never written
        EXPECT_EQ (loadAppSettings().passthroughChannels, std::optional<Channels> (onlyChannels ({ 5 })));
    }

    // An empty value clears the variable on both platforms, so the test can restore a variable
    // that was not set before it ran.
    void setEnvironment (const juce::String& value)
    {
#if JUCE_WINDOWS
        _putenv_s ("VELMARR_APP_DATA_DIR", value.toRawUTF8());
#else
        if (value.isEmpty())
            unsetenv ("VELMARR_APP_DATA_DIR");
        else
            setenv ("VELMARR_APP_DATA_DIR", value.toRawUTF8(), 1);
#endif
    }

    // The override target is two folders deep inside the temporary folder, so asking for a file
    // there must also create the missing parent folders.
    TEST (AppDataFolder, IsCreatedWhereTheOverridePoints)
    {
        testing::TemporaryFolder temp;
        const auto target = temp.file ("a/b/Velmarr");
        {
            ScopedAppDataFolderOverride override (target);
            EXPECT_EQ (getAppDataFile ("x.xml"), target.getChildFile ("x.xml"));
            EXPECT_TRUE (target.isDirectory());
        }

        // Without an override the environment variable decides (the real folder is never touched here).
        const auto fromEnvironment = temp.file ("from environment");
        // The previous value is read first and restored at the end so later tests see the
        // environment unchanged.
        const auto previous = juce::SystemStats::getEnvironmentVariable ("VELMARR_APP_DATA_DIR", {});
        setEnvironment (fromEnvironment.getFullPathName());
        EXPECT_EQ (getAppDataFile ("app-settings.xml"), fromEnvironment.getChildFile ("app-settings.xml"));
        EXPECT_TRUE (fromEnvironment.isDirectory());

        {
            ScopedAppDataFolderOverride override (target);
            EXPECT_EQ (getAppDataFolder(), target); // the override wins
        }

        setEnvironment (previous);
    }

} // namespace
} // namespace velmarr
