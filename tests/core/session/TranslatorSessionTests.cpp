/*
 * Drives a whole TranslatorSession through SessionFixture, which supplies virtual MIDI devices,
 * temporary folders and a controllable clock. Each test feeds in received messages, time steps and
 * edits, then checks the rows, the bytes that reach the output and the settings read back from
 * disk. The tests fall into groups: translation and pass-through, presets, restoring settings,
 * device choice and tempo. A test calls start, or startWithOutput when it reads sent bytes, before
 * any session call. restart stands for quitting and relaunching, so values read after it come from
 * what the previous session left on disk.
 */
#include "SessionTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

//==============================================================================
TEST (TranslatorSession, FirstStartHasDefaultsOpensEveryInputAndWritesNothing)
{
    SessionFixture f;
    f.start();

    // A first start with no settings file gives 127 rows, the same count checked again later after
    // unreadable settings files.
    EXPECT_EQ (f.rows().size(), 127u);
    // Brace-initialising a std::array with one value sets only element 0 and leaves the other 15
    // false, so the default passes through channel 1 alone.
    EXPECT_EQ (f.session->getPassthroughChannels(), (std::array<bool, 16> { true }));
    EXPECT_EQ (f.session->getTempoToCcSettings(), (TempoToCcSettings { 53, 180 }));
    EXPECT_FALSE (f.session->isSelectToSendOn());

    const auto keys = VirtualMidiDeviceLayer::inputIdentifier ("Keys");
    const auto pads = VirtualMidiDeviceLayer::inputIdentifier ("Pads");
    // With no saved choice, both virtual inputs are opened; UnorderedElementsAre leaves their
    // order free.
    EXPECT_THAT (f.session->getInputMonitor().getOpenedIdentifiers(), ::testing::UnorderedElementsAre (keys, pads));
    EXPECT_FALSE (f.session->getOutputConnection().isDeviceOpen());

    f.stop();
    // A start and stop with no edits leave the settings file uncreated.
    EXPECT_FALSE (f.appData.file ("app-settings.xml").exists());
}

TEST (TranslatorSession, MatchedMessageGoesToTheOutput20MsLaterWithItsNoteOff)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));

    // 0x90 is a Note On on channel 1; note 36 matches row 0 of twoRowPreset, whose output is note
    // 60 at the received velocity 90.
    f.receive ({ 0x90, 36, 90 });
    // Selection moves to the matched row at once, before the delayed send.
    EXPECT_EQ (f.session->getModel().selectedRow, 0);
    f.advance (19);
    EXPECT_TRUE (f.sent().empty());
    f.advance (1);
    EXPECT_THAT (f.sent(), ElementsAre ((Bytes { 0x90, 60, 90 })));
    // The Note On schedules its own Note Off, which the output connection holds as pending.
    EXPECT_EQ (f.session->getOutputConnection().getPendingNoteOffs().size(), 1u);

    // A controller every 15 ms: one translation, 20 ms after the last.
    for (int value = 10; value <= 40; value += 10)
    {
        // Values 10 to 40 arrive at 0, 15, 30 and 45 ms, and each restarts the 20 ms wait, so only
        // 40 goes out, at 65 ms.
        f.receive ({ 0xB0, 7, (juce::uint8) value });
        f.advance (15);
    }

    EXPECT_EQ (f.sent().size(), 1u);
    f.advance (5);
    EXPECT_EQ (f.sent().back(), (Bytes { 0xB0, 7, 40 })); // a controller input keeps its number
    // Row 1 of twoRowPreset is the CC 7 row, so the selection follows the latest match.
    EXPECT_EQ (f.session->getModel().selectedRow, 1);

    // The automatic Note Off is due 100 ms after its Note On, on the output's clock.
    f.outputNow = 100.0;
    f.session->getOutputConnection().sendDueMessages();
    EXPECT_EQ (f.sent().back(), (Bytes { 0x80, 60, 0 }));
}

TEST (TranslatorSession, PassThroughUsesTheOneSetOfMasterKeyboardChannels)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));
    // Only three entries are given, so channels 2 and 3 (indices 1 and 2) pass through and all
    // others do not.
    f.session->setPassthroughChannels ({ false, true, true });

    // The MIDI-thread hook and the message-thread fallback copy to the same channels.
    SoundingNotes notes;
    // passThrough is called here as the MIDI thread would call it; it returns true once it has
    // copied the Note On on channel 6 to channels 2 and 3.
    EXPECT_TRUE (f.session->getInputMonitor().passThrough (juce::MidiMessage (0x95, 50, 1), notes));
    f.receive ({ 0x95, 51, 2 });
    // The second argument marks the message as already copied on the MIDI thread, so the fallback
    // adds nothing for note 52.
    f.receive ({ 0x95, 52, 3 }, true); // already copied on the MIDI thread
    f.receive ({ 0xC5, 3 });           // program changes never pass
    f.receive ({ 0x90, 36, 100 });     // matched: translated, not passed

    // Exactly four messages: note 50 from the hook and note 51 from the fallback, each on channels
    // 2 and 3. The matched note adds nothing because its translation waits the 20 ms that the test
    // never advances.
    EXPECT_THAT (f.sent(), ElementsAre ((Bytes { 0x91, 50, 1 }), (Bytes { 0x92, 50, 1 }),
                                        (Bytes { 0x91, 51, 2 }), (Bytes { 0x92, 51, 2 })));
    // The channel choice reaches disk with no explicit flush.
    EXPECT_EQ (f.settingsOnDisk().passthroughChannels, (std::array<bool, 16> { false, true, true }));
}

TEST (TranslatorSession, LearnedStrokeGivesTheRowItsInput)
{
    SessionFixture f;
    f.start();
    f.session->learnClicked (0);
    EXPECT_TRUE (f.rows()[0].learning);

    // 0x99 and 0xB9 are both on channel 10; sent 5 ms apart, they form one two-message stroke on
    // row 0, and learning has already moved on to row 1.
    f.receive ({ 0x99, 38, 100 });
    f.advance (5);
    f.receive ({ 0xB9, 16, 127 });
    EXPECT_EQ (f.rows()[0].stroke.size(), 2u);
    EXPECT_EQ (f.session->getModel().learningRow, 1);
    EXPECT_GT (f.listener.stateChanges, 0);

    // Learning the gesture is saved even without any further change.
    EXPECT_TRUE (f.session->getSettingsWriter().hasUnwrittenChanges());
    // settingsOnDisk reads the file as a later start would, so the learned stroke must already be
    // in it.
    auto settings = f.settingsOnDisk();
    ASSERT_TRUE (settings.currentState.has_value());
    EXPECT_EQ (settings.currentState->rows[0].stroke.size(), 2u);

    // Row 1 is now the learning row, so clicking it again ends learning.
    f.session->learnClicked (1); // stop learning
    // The row takes the CC 16 key from a message whose value is 5, and sameKey still matches ccKey
    // (16, 10), whose second argument differs.
    f.session->assignInputFromMessage ({ 0 }, classified ({ 0xB9, 16, 5 }));
    ASSERT_TRUE (f.rows()[0].input.has_value());
    EXPECT_TRUE (sameKey (*f.rows()[0].input, ccKey (16, 10)));
    EXPECT_TRUE (f.settingsOnDisk().currentState->rows[0].input.has_value());
}

TEST (TranslatorSession, RowEditsChangeTheRowsTellTheListenersAndAreSaved)
{
    SessionFixture f;
    f.start();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));
    // Each of the four edits below raises the change count by exactly one.
    const auto changesBefore = f.listener.stateChanges;

    f.session->setOutputType ({ 0, 2 }, MidiMessageType::CC);
    f.session->applyOutputValueEdits ({ { 2, OutputValueMode::Fixed, 99 } });
    f.session->applyOutputChannelEdits ({ { 2, 9 } });
    f.session->removeStrokes ({ 1 });
    EXPECT_EQ (f.listener.stateChanges, changesBefore + 4);

    EXPECT_EQ (f.rows()[0].output.type, MidiMessageType::CC);
    EXPECT_EQ (f.rows()[2].output.type, MidiMessageType::CC);
    EXPECT_EQ (f.rows()[2].output.value, 99);
    EXPECT_EQ (f.rows()[2].output.channel, 9);
    // removeStrokes clears row 1's input as well as its stroke.
    EXPECT_FALSE (f.rows()[1].input.has_value());

    // Turning the last listening channel off is accepted like any other; 0 and 17 are ignored.
    for (int channel = 0; channel <= 17; ++channel)
        f.session->setListeningChannel (channel, false);

    // Channel 17 is ignored when switching on as well, so the array gains nothing.
    f.session->setListeningChannel (17, true);
    // std::array<bool, 16> {} value-initialises every element to false.
    EXPECT_EQ (f.session->getListeningChannels(), (std::array<bool, 16> {}));

    const auto settings = f.settingsOnDisk();
    ASSERT_TRUE (settings.currentState.has_value());
    // Row edits reach the rows kept in the settings, not only the live model.
    EXPECT_EQ (settings.currentState->rows[2].output.channel, 9);
    EXPECT_FALSE (settings.currentState->rows[1].input.has_value());
    EXPECT_EQ (settings.currentState->listeningChannels, (std::array<bool, 16> {}));
}

TEST (TranslatorSession, SelectToSendSendsTheSelectedRowOnlyWhenOn)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));

    // With Select to Send off, selecting only moves the selection.
    f.session->selectRow (0);
    EXPECT_TRUE (f.sent().empty());
    EXPECT_EQ (f.session->getModel().selectedRow, 0);

    f.session->setSelectToSend (true);
    // This is the one select that sends, so row 0's output 0x90 60 60 is the single message
    // checked below.
    f.session->selectRow (0);
    f.session->selectRow (5); // no input: selected, nothing sent
    EXPECT_THAT (f.sent(), ElementsAre ((Bytes { 0x90, 60, 60 })));
    EXPECT_EQ (f.session->getModel().selectedRow, 5);
    // The Select to Send switch itself is saved to the settings.
    EXPECT_EQ (f.settingsOnDisk().selectToSend, true);
}

//==============================================================================
TEST (TranslatorSessionPresets, OpenSucceedsOrChangesNothing)
{
    SessionFixture f;
    f.start();
    const auto good = f.writePreset (twoRowPreset(), "good.velmarr.xml");
    const auto notXml = f.presets.file ("garbage.velmarr.xml");
    notXml.replaceWithText ("this is not XML <<<");
    const auto otherRoot = f.presets.file ("other.xml");
    otherRoot.replaceWithText ("<SomethingElse/>");
    f.presets.file ("folder.velmarr.xml").createDirectory();

    // Opening the good preset first gives a known path and rows that each failed open must leave
    // in place.
    EXPECT_TRUE (f.session->openPreset (good));
    EXPECT_EQ (f.session->getCurrentPresetPath(), good.getFullPathName());
    EXPECT_TRUE (f.rows()[1].input.has_value());

    // Five unusable targets: a missing file, a folder named like a preset, unparsable text, XML
    // with another root, and a default-constructed File.
    for (const auto& bad : { f.presets.file ("missing.velmarr.xml"), f.presets.file ("folder.velmarr.xml"), notXml, otherRoot, juce::File() })
    {
        const auto result = f.session->openPreset (bad);
        EXPECT_TRUE (result.failed()) << bad.getFileName();
        // Every failure gives the same message and keeps the previous path and rows.
        EXPECT_EQ (result.getErrorMessage(), "Could not open the selected Velmarr preset.");
        EXPECT_EQ (f.session->getCurrentPresetPath(), good.getFullPathName());
        EXPECT_TRUE (f.rows()[1].input.has_value());
    }

    // The settings keep the last preset that opened.
    EXPECT_EQ (f.settingsOnDisk().presetFile, good);
}

TEST (TranslatorSessionPresets, SaveAddsTheExtensionAndRemembersThePathOrFails)
{
    SessionFixture f;
    f.start();

    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // A chosen name without an extension gets .velmarr.xml appended; a name already ending in .xml
    // is written as given.
    for (const auto c : { Case { "live", "live.velmarr.xml" }, Case { "live.xml", "live.xml" } })
    {
        EXPECT_TRUE (f.session->savePreset (f.presets.file (c.chosen)));
        EXPECT_EQ (f.session->getCurrentPresetPath(), f.presets.file (c.written).getFullPathName());
        EXPECT_TRUE (f.presets.file (c.written).existsAsFile()) << c.written;
    }

    // No file called plain live is created, and the settings keep the latest save, live.xml.
    EXPECT_FALSE (f.presets.file ("live").exists());
    EXPECT_EQ (f.settingsOnDisk().presetFile, f.presets.file ("live.xml"));

    // A folder where the file should go: the failure is returned and the path stays.
    f.presets.file ("blocked.velmarr.xml").createDirectory();
    // blocked becomes blocked.velmarr.xml, which is a folder, so the save fails.
    const auto result = f.session->savePreset (f.presets.file ("blocked"));
    EXPECT_EQ (result.getErrorMessage(), "Could not save the Velmarr preset.");
    EXPECT_EQ (f.session->getCurrentPresetPath(), f.presets.file ("live.xml").getFullPathName());
}

TEST (TranslatorSessionPresets, NewKeepsChannelsAndDevices)
{
    SessionFixture f;
    f.start();
    auto preset = twoRowPreset();
    // Channel 5 (index 4) is turned off so the test can see whether New keeps it.
    preset.listeningChannels[4] = false;
    ASSERT_TRUE (f.session->openPreset (f.writePreset (preset, "p.velmarr.xml")));
    f.session->chooseOutputDevice (virtualOutput);
    f.session->setPassthroughChannels ({ false, true });

    // New clears the path and rows but keeps the listening channels, the open output and the
    // pass-through channels.
    f.session->newPreset();
    EXPECT_TRUE (f.session->getCurrentPresetPath().isEmpty());
    EXPECT_FALSE (f.rows()[0].input.has_value());
    EXPECT_FALSE (f.session->getListeningChannels()[4]);
    EXPECT_TRUE (f.session->getOutputConnection().isDeviceOpen());
    EXPECT_EQ (f.session->getPassthroughChannels(), (std::array<bool, 16> { false, true }));

    const auto settings = f.settingsOnDisk();
    // The settings record an empty preset file alongside the chosen output.
    EXPECT_EQ (settings.presetFile, juce::File());
    EXPECT_FALSE (settings.currentState->rows[0].input.has_value());
    EXPECT_EQ (settings.midiOutputIdentifier, virtualOutput);
}

//==============================================================================
TEST (TranslatorSessionSettings, EverythingSurvivesARestart)
{
    SessionFixture f;
    f.start();
    const auto preset = f.writePreset (twoRowPreset(), "gig.velmarr.xml");
    ASSERT_TRUE (f.session->openPreset (preset));
    f.session->applyOutputChannelEdits ({ { 1, 12 } }); // unsaved in the preset
    f.session->setListeningChannel (3, false);
    // An empty input choice is kept as a choice, so the restarted session opens no inputs instead
    // of the default of all of them.
    f.session->chooseInputDevices ({});
    f.session->chooseOutputDevice (virtualOutput);
    f.session->setPassthroughChannels ({ true, false, false, true });
    f.session->setTempoToCcSettings ({ 70, 197 });
    f.session->setSelectToSend (true);

    // Quitting writes what the countdown has not written yet.
    EXPECT_TRUE (f.session->getSettingsWriter().hasUnwrittenChanges());
    // restart ends the session, which writes whatever is still pending, and starts a new one from
    // those settings.
    f.restart();

    EXPECT_EQ (f.session->getCurrentPresetPath(), preset.getFullPathName());
    // Row 1 keeps channel 12 although the preset file never held it, so the rows come back from
    // the settings' own copy.
    EXPECT_EQ (f.rows()[1].output.channel, 12);
    EXPECT_TRUE (sameKey (*f.rows()[0].input, noteKey (36)));
    // Channel 3 is index 2.
    EXPECT_FALSE (f.session->getListeningChannels()[2]);
    EXPECT_TRUE (f.session->getInputMonitor().getOpenedIdentifiers().empty());
    EXPECT_TRUE (f.session->getOutputConnection().isDeviceOpen());
    EXPECT_EQ (f.session->getPassthroughChannels(), (std::array<bool, 16> { true, false, false, true }));
    EXPECT_EQ (f.session->getTempoToCcSettings(), (TempoToCcSettings { 70, 197 }));
    EXPECT_TRUE (f.session->isSelectToSendOn());

    // Restoring wrote nothing.
    EXPECT_FALSE (f.session->getSettingsWriter().hasUnwrittenChanges());
}

TEST (TranslatorSessionSettings, TheTrayNoticeIsRememberedOnceGiven)
{
    SessionFixture f;
    f.start();
    EXPECT_FALSE (f.session->wasToldAboutTray());

    // Noting the tray notice makes a pending settings change that the restart below carries over.
    f.session->noteToldAboutTray();
    EXPECT_TRUE (f.session->wasToldAboutTray());
    EXPECT_TRUE (f.session->getSettingsWriter().hasUnwrittenChanges());
    f.restart();
    EXPECT_TRUE (f.session->wasToldAboutTray());

    // Noting it again changes nothing to write.
    f.session->noteToldAboutTray();
    EXPECT_FALSE (f.session->getSettingsWriter().hasUnwrittenChanges());
}

TEST (TranslatorSessionSettings, RestoreRulesAndUnreadableFiles)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::array<bool, 16> passthrough;
        TempoToCcSettings tempo;
    };
    // Each case writes raw text as the settings file before start. Unreadable text and a foreign
    // root fall back to the defaults. An old single NotePassthrough channel 5 becomes index 4 on.
    // A list whose only channel is off falls back to channel 1. Tempo limits 20 and 90 come back
    // as 40 and 167.
    const Case cases[] = {
        { "not XML", "garbage <<<", { true }, { 53, 180 } },
        { "another root", "<Other/>", { true }, { 53, 180 } },
        { "old single channel", "<VelmarrSettings><NotePassthrough channel=\"5\"/></VelmarrSettings>", { false, false, false, false, true }, { 53, 180 } },
        { "no channel on", "<VelmarrSettings><NotePassthrough><Channel number=\"2\" enabled=\"0\"/></NotePassthrough>"
                           "<TempoToCc minimumTempo=\"20\" maximumTempo=\"90\"/></VelmarrSettings>",
          { true },
          { 40, 167 } },
    };

    for (const auto& c : cases)
    {
        // A fresh fixture per case, because each needs its own settings file before start.
        SessionFixture f;
        f.appData.file ("app-settings.xml").replaceWithText (c.text);
        f.start();
        EXPECT_EQ (f.session->getPassthroughChannels(), c.passthrough) << c.what;
        EXPECT_EQ (f.session->getTempoToCcSettings(), c.tempo) << c.what;
        // In every case the rows are the default 127, whatever the file held.
        EXPECT_EQ (f.rows().size(), 127u) << c.what;
    }
}

//==============================================================================
TEST (TranslatorSessionDevices, SavedChoicesOpenOnlyWhatStillExists)
{
    SessionFixture f;
    AppSettings settings;
    settings.midiInputIdentifiers = std::vector<juce::String> { VirtualMidiDeviceLayer::inputIdentifier ("Pads"), "unplugged-in" };
    settings.midiOutputIdentifier = "unplugged-out";
    // With no file argument, saveAppSettings writes the settings file that start then reads.
    ASSERT_TRUE (saveAppSettings (settings));
    f.start();

    // Only Pads exists on the virtual layer, so it is the one input opened, and no output opens.
    EXPECT_THAT (f.session->getInputMonitor().getOpenedIdentifiers(),
                 ElementsAre (VirtualMidiDeviceLayer::inputIdentifier ("Pads")));
    EXPECT_FALSE (f.session->getOutputConnection().isDeviceOpen());

    // The lists mark what is chosen; a chosen device that is not there is listed as missing.
    EXPECT_THAT (selectedIdentifiers (f.session->getInputDevices()),
                 ElementsAre (VirtualMidiDeviceLayer::inputIdentifier ("Pads"), "unplugged-in"));
    // The unplugged input stays in the list, last here, and is flagged missing.
    EXPECT_TRUE (f.session->getInputDevices().back().missing);
    EXPECT_FALSE (f.session->getInputDevices().front().missing);
    // Two output entries, the second being the missing saved output.
    ASSERT_EQ (f.session->getOutputDevices().size(), 2u);
    EXPECT_TRUE (f.session->getOutputDevices()[1].missing);
    EXPECT_EQ (f.session->getOutputDevices()[1].identifier, "unplugged-out");
}

TEST (TranslatorSessionDevices, ChangingTheOutputReleasesPendingNotesOnTheOldOne)
{
    SessionFixture f;
    f.startWithOutput();
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));
    ASSERT_TRUE (f.session->getOutputConnection().isDeviceOpen());

    f.receive ({ 0x90, 36, 100 });
    // Advancing 20 ms sends the Note On and leaves its Note Off pending.
    f.advance (20);
    EXPECT_EQ (f.session->getOutputConnection().getPendingNoteOffs().size(), 1u);

    const auto deviceChangesBefore = f.listener.deviceChanges;
    // Choosing no output closes the device, first sending its pending Note Off so no note is left
    // sounding, and raises one device change.
    f.session->chooseOutputDevice ({});
    EXPECT_FALSE (f.session->getOutputConnection().isDeviceOpen());
    EXPECT_TRUE (f.session->getOutputConnection().getPendingNoteOffs().empty());
    EXPECT_THAT (f.sent(), ElementsAre ((Bytes { 0x90, 60, 100 }), (Bytes { 0x80, 60, 0 })));
    EXPECT_EQ (f.listener.deviceChanges, deviceChangesBefore + 1);

    // The inputs chosen on the MIDI In button are opened at once.
    f.session->chooseInputDevices ({ VirtualMidiDeviceLayer::inputIdentifier ("Keys") });
    EXPECT_THAT (f.session->getInputMonitor().getOpenedIdentifiers(),
                 ElementsAre (VirtualMidiDeviceLayer::inputIdentifier ("Keys")));
    EXPECT_EQ (f.listener.deviceChanges, deviceChangesBefore + 2);
}

TEST (TranslatorSessionTempo, ClockTicksReportTheTempoAndTheTestSendsIt)
{
    SessionFixture f;
    AppSettings settings;
    settings.midiOutputIdentifier = virtualOutput;
    settings.tempoToCc = TempoToCcSettings { 20, 90 };
    ASSERT_TRUE (saveAppSettings (settings));
    f.start();

    // Restored limited.
    EXPECT_EQ (f.session->getTempoToCcSettings(), (TempoToCcSettings { 40, 167 }));

    // Without a detected tempo the tempo test sends nothing.
    f.session->sendTempoTest();
    // The tempo test schedules its messages, so the scheduled list shows whether it did anything.
    EXPECT_TRUE (f.session->getOutputConnection().getScheduledMessages().empty());

    // 120 BPM: 24 ticks a beat, one every 20.833 ms.
    for (int i = 0; i < 96; ++i)
        f.session->handleClockTick (i * 500.0 / 24.0);

    ASSERT_TRUE (f.session->getDetectedTempo().has_value());
    EXPECT_EQ (*f.session->getDetectedTempo(), 120);
    ASSERT_FALSE (f.listener.tempos.empty());
    // Listeners receive the detected tempo.
    EXPECT_EQ (f.listener.tempos.back(), f.session->getDetectedTempo());

    const auto expected = tempoToCcValue (f.session->getTempoToCcSettings(), 120);
    // The tempo also goes out at once as CC 127 on channel 10, with its value from tempoToCcValue
    // under the limited settings.
    EXPECT_EQ (f.sent().back(), (Bytes { 0xB9, 127, (juce::uint8) expected }));

    f.session->sendTempoTest();
    // With a tempo known, the test schedules two messages.
    EXPECT_EQ (f.session->getOutputConnection().getScheduledMessages().size(), 2u);
}

TEST (TranslatorSession, RunsWithAnotherSettingsFileAndWritesItOnlyWhenAllowed)
{
    // Runs once with writeSettings replaced by a function that only reports success, and once with
    // the default writer.
    for (const bool write : { false, true })
    {
        TemporaryAppDataFolder appData;
        TemporaryFolder elsewhere;
        const auto file = elsewhere.file ("rig.xml");
        AppSettings settings;
        settings.selectToSend = true;
        // The settings live in a file outside the app-data folder, and its text is kept for
        // comparison.
        ASSERT_TRUE (saveAppSettings (settings, file));
        const auto before = readText (file);

        VirtualDeviceFolder devices;
        TranslatorSession::Options options;
        options.devices = devices.createLayer();
        options.settingsFile = file;

        if (! write)
            options.writeSettings = [] (const AppSettings&) { return juce::Result::ok(); };

        // The session is built directly from Options, without SessionFixture, and reads its
        // settings from that file.
        auto session = std::make_unique<TranslatorSession> (std::move (options));

        EXPECT_TRUE (session->isSelectToSendOn()); // restored from that file
        session->setListeningChannel (5, false);
        // flushSettings forces the pending write; setting the pointer to nullptr then destroys the
        // session.
        session->flushSettings();
        session = nullptr;

        EXPECT_FALSE (getAppSettingsFile().exists()) << "the application's own file is never touched";

        if (write)
        {
            // Channel 5 is index 4.
            EXPECT_FALSE (loadAppSettings (file).currentState->listeningChannels[4]);
        }
        else
        {
            // With the no-op writer the file keeps its exact text.
            EXPECT_EQ (readText (file), before);
        }
    }
}
