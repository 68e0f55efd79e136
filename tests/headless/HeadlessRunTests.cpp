/*
 * Checks HeadlessRun, which starts a session from HeadlessOptions and reports what happens as
 * lines through a callback. HeadlessFixture gives each test a temporary app-data folder and a
 * virtual device folder with a Keys replay. It installs that layer as the MIDI device layer and
 * saves settings that choose Keys and the virtual output, so every run starts from known settings.
 * start returns std::nullopt while the run goes on and an exit code when it ends at once. The
 * tests check those codes, the lines, the settings file after the run, the LED messages sent at
 * start, and the reports as the Keys replay file disappears and returns.
 */
#include "DeviceTestSupport.h"
#include "PersistenceTestSupport.h"
#include "persistence/AppSettings.h"
#include "persistence/PresetFile.h"
#include "runner/HeadlessFiles.h"
#include "runner/HeadlessRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmarr::testing
{

namespace
{
    /** A run on virtual devices (a Keys input, the output) and a settings folder of its own. */
    struct HeadlessFixture
    {
        HeadlessFixture()
        {
            // The replay file is what makes a Keys input exist on the virtual layer; deleting it
            // later makes Keys go missing.
            devices.addReplay ("Keys", "100000 90 3C 64\n");
            layer = devices.createLayer();
            // Installed before the settings are saved and before any run starts, so the session
            // opens the virtual devices.
            setMidiDeviceLayer (layer);

            AppSettings settings;
            settings.midiInputIdentifiers = std::vector<juce::String> { VirtualMidiDeviceLayer::inputIdentifier ("Keys") };
            settings.midiOutputIdentifier = VirtualMidiDeviceLayer::outputIdentifier;
            EXPECT_TRUE (saveAppSettings (settings).wasOk());
        }

        ~HeadlessFixture()
        {
            // The run is destroyed before the layer is removed, so its session closes its devices
            // while the layer still exists.
            run = nullptr;
            setMidiDeviceLayer (nullptr);
        }

        std::optional<int> start (HeadlessOptions options = {})
        {
            // Each call destroys the previous run by replacing it; lines keeps collecting until
            // the test clears it.
            run = std::make_unique<HeadlessRun> (std::move (options), [this] (const juce::String& line) { lines.add (line); });
            return run->start();
        }

        TemporaryAppDataFolder appData;
        VirtualDeviceFolder devices;
        std::shared_ptr<VirtualMidiDeviceLayer> layer;
        std::unique_ptr<HeadlessRun> run;
        juce::StringArray lines;
    };

    juce::File writePreset (const juce::File& file)
    {
        PresetState preset;
        // Row 0 maps Note 36 on channel 1 to CC 20; tests read CC value 20 back to show the preset
        // was loaded.
        preset.rows[0].input = { MidiMessageType::Note, 36, 1, {} };
        preset.rows[0].output = { MidiMessageType::CC, 20, 1, {} };
        EXPECT_TRUE (writePresetFile (preset, file));
        return file;
    }
}

TEST (HeadlessRun, EndsWithAReasonForAFileItCannotUse)
{
    HeadlessFixture fixture;
    const auto folder = fixture.appData.temporary.folder;
    // A file that is not XML and an XML file with a preset's root: neither can be read as
    // settings.
    folder.getChildFile ("garbage.xml").replaceWithText ("not xml at all");
    folder.getChildFile ("other.xml").replaceWithText ("<VelmarrPreset/>");

    struct Case
    {
        juce::File settings, preset;
        bool save;
        juce::String expected;
    };

    // Each case expects exit code 1, exactly one line naming the file and the reason, and no
    // session. Asking to save does not excuse a file that exists but cannot be read, or a folder.
    const Case cases[] = {
        { folder.getChildFile ("absent.xml"), {}, false, "the settings file " + folder.getChildFile ("absent.xml").getFullPathName() + " does not exist" },
        { folder.getChildFile ("garbage.xml"), {}, false, "the settings file " + folder.getChildFile ("garbage.xml").getFullPathName() + " cannot be read as Velmarr settings" },
        { folder.getChildFile ("other.xml"), {}, true, "the settings file " + folder.getChildFile ("other.xml").getFullPathName() + " cannot be read as Velmarr settings" },
        { folder, {}, true, "the settings file " + folder.getFullPathName() + " is a folder" },
        { {}, folder.getChildFile ("absent.velmarr"), false, "the preset " + folder.getChildFile ("absent.velmarr").getFullPathName() + " does not exist" },
        { {}, folder.getChildFile ("garbage.xml"), false, "the preset " + folder.getChildFile ("garbage.xml").getFullPathName() + " cannot be read as a Velmarr preset" },
    };

    for (const auto& c : cases)
    {
        // Cleared so each case's lines can be compared alone.
        fixture.lines.clear();
        HeadlessOptions options;
        options.settingsFile = c.settings;
        options.presetFile = c.preset;
        options.saveSettings = c.save;
        EXPECT_EQ (fixture.start (options), 1) << c.expected;
        EXPECT_EQ (fixture.lines, juce::StringArray (c.expected));
        EXPECT_EQ (fixture.run->getSession(), nullptr);
    }

    // A settings file that is to be written may be new.
    HeadlessOptions options;
    options.settingsFile = folder.getChildFile ("new.xml");
    options.saveSettings = true;
    // A settings file that does not exist yet is accepted when saving is asked.
    EXPECT_EQ (fixture.start (options), std::nullopt);
}

TEST (HeadlessRun, OnlyReadsTheSettingsUnlessAskedToSave)
{
    for (const bool save : { false, true })
    {
        HeadlessFixture fixture;
        const auto settingsFile = getAppSettingsFile();
        // The settings text is taken before the run so it can be compared unchanged afterwards.
        const auto before = readText (settingsFile);
        const auto preset = writePreset (fixture.appData.file ("Show.velmarr.xml"));

        HeadlessOptions options;
        options.presetFile = preset;
        options.saveSettings = save;
        ASSERT_EQ (fixture.start (options), std::nullopt) << fixture.lines.joinIntoString ("\n");

        auto* session = fixture.run->getSession();
        ASSERT_NE (session, nullptr);
        // The session must report the preset's full path and hold its CC 20 output.
        EXPECT_EQ (session->getCurrentPresetPath(), preset.getFullPathName());
        EXPECT_EQ (session->getModel().rows[0].output.value, 20);
        EXPECT_TRUE (fixture.lines.contains ("preset " + preset.getFullPathName() + " opened"));

        fixture.run = nullptr; // ends the session, which writes what it may

        // With saving the preset path must be stored in the settings; without it the file's text
        // must be exactly as before.
        if (save)
        {
            EXPECT_EQ (loadAppSettings().presetFile, preset);
        }
        else
        {
            EXPECT_EQ (readText (settingsFile), before);
        }
    }
}

TEST (HeadlessRun, TellsTheControllersEveryLedStateOnceAtStart)
{
    // Row 0 shows its state on the virtual output: its input's Note 36 at 0 while off.
    PresetState withFeedback;
    withFeedback.rows[0].input = { MidiMessageType::Note, 36, 1, {} };
    withFeedback.rows[0].output = { MidiMessageType::CC, 20, 1, {} };
    withFeedback.rows[0].feedback.enabled = true;
    withFeedback.rows[0].feedback.device = VirtualMidiDeviceLayer::outputName;

    struct Case
    {
        const char* what;
        bool rowsInSettings, preset;
    };

    // The third case offers the same rows twice, from the settings and from the preset, and still
    // expects a single message.
    for (const auto& c : { Case { "the rows the settings restore", true, false },
                           Case { "a preset named at start", false, true },
                           Case { "a preset named at start over the same rows in the settings", true, true } })
    {
        SCOPED_TRACE (c.what);
        HeadlessFixture fixture;
        // Loads what the fixture saved so the device choices stay and only currentState changes.
        auto settings = loadAppSettings();

        if (c.rowsInSettings)
            settings.currentState = withFeedback;

        EXPECT_TRUE (saveAppSettings (settings).wasOk());

        HeadlessOptions options;

        if (c.preset)
        {
            options.presetFile = fixture.appData.file ("leds.velmarr.xml");
            EXPECT_TRUE (writePresetFile (withFeedback, options.presetFile));
        }

        ASSERT_EQ (fixture.start (std::move (options)), std::nullopt);
        const auto sent = VirtualDeviceFolder::loggedMessages (*fixture.layer);
        // Exactly one Note On for note 36 with velocity 0 on channel 1 must have been logged on
        // the virtual output.
        EXPECT_EQ (std::count (sent.begin(), sent.end(), Bytes { 0x90, 36, 0 }), 1);
    }
}

TEST (HeadlessRun, ReportsDevicesOpenedMissingAndBack)
{
    HeadlessFixture fixture;
    ASSERT_EQ (fixture.start(), std::nullopt);

    // The identifier in parentheses is the virtual layer's identifier for the Keys input.
    const juce::String keys = "input Keys (velmarr-virtual-in:Keys)";
    EXPECT_TRUE (fixture.lines.contains (keys + " opened")) << fixture.lines.joinIntoString ("\n");
    EXPECT_TRUE (fixture.lines.contains ("output Velmarr Virtual Output (velmarr-virtual-out) opened"));

    const auto replay = fixture.devices.temporary.file ("Keys.replay");
    const auto text = readText (replay);
    // Deleting the replay and rescanning makes Keys disappear. The report comes through the
    // message loop, so the test pumps the loop until the line appears.
    replay.deleteFile();
    fixture.layer->rescan();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return fixture.lines.contains (keys + " missing: not plugged in, waiting for it"); }))
        << fixture.lines.joinIntoString ("\n");

    // Writing the same text back restores Keys under the same identifier, so it is reported as
    // back.
    replay.replaceWithText (text);
    fixture.layer->rescan();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return fixture.lines.contains (keys + " back"); })) << fixture.lines.joinIntoString ("\n");
}

} // namespace velmarr::testing
