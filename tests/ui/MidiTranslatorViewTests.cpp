/*
 * Tests for MidiTranslatorView: its layout, the settings it loads and writes, how incoming MIDI is
 * translated, learned or passed through, and how presets are opened, saved and reset. Each test
 * builds a ViewFixture that owns a temporary settings folder and a temporary preset folder. The
 * fixture swaps in a manually driven batch timer and clock, so time moves only when a test calls
 * advance. It also records every output message, pass-through message, error text and file dialog
 * request. Child-component callbacks are called directly, as the menu bar, table, channel filter
 * and preview would call them, and the results are then read from the model, the children and the
 * settings file.
 */
#include "ManualBatchTimer.h"
#include "MouseClicks.h"
#include "PersistenceTestSupport.h"
#include "persistence/PresetFile.h"
#include "ui/MidiTranslatorView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using ::testing::ElementsAre;

namespace
{
    using Bytes = std::vector<int>;

    // Widens each raw byte to int, so expectations compare and print plain numbers.
    Bytes bytesOf (const juce::MidiMessage& m)
    {
        return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
    }

    // Narrows the ints back to bytes and builds a message with timestamp 0 for the classifier. If
    // classification fails, the test is marked failed but still gets a default event, so it can
    // carry on.
    MidiMessageEvent classified (const Bytes& bytes)
    {
        std::vector<juce::uint8> data (bytes.begin(), bytes.end());
        auto event = classifyMidiMessage (juce::MidiMessage (data.data(), (int) data.size(), 0.0));
        EXPECT_TRUE (event.has_value());
        return event.value_or (MidiMessageEvent {});
    }

    // Each key defaults to channel 1 and leaves its last field empty.
    MidiMessageKey noteKey (int n, int channel = 1)  { return { MidiMessageType::Note, n, channel, {} }; }
    MidiMessageKey ccKey (int n, int channel = 1)    { return { MidiMessageType::CC, n, channel, {} }; }

    /** A preset with rows 0 (Note 36 to Note 60) and 1 (CC 7 to CC 20 from the input value). */
    PresetState twoRowPreset()
    {
        // Only rows 0 and 1 are given keys; every other row keeps its default and has no input.
        PresetState state;
        state.rows[0].input = noteKey (36);
        state.rows[0].output = noteKey (60);
        state.rows[1].input = ccKey (7);
        state.rows[1].output = ccKey (20);
        state.rows[1].valueMode = OutputValueMode::InputValue;
        return state;
    }

    /** A view on a settings folder of its own, with the batch timer, the clock, the
        dialogs and the message box under the test's control.
    */
    struct ViewFixture
    {
        ViewFixture()  { create(); }

        // Callbacks are attached after construction, so anything the view emits while being
        // constructed is not recorded.
        void create()
        {
            MidiTranslatorView::Options options;
            auto batch = std::make_unique<ManualBatchTimer>();
            // The view owns the timer; this raw pointer is valid only while that view lives, and
            // each call to create replaces it.
            batchTimer = batch.get();
            options.batchTimer = std::move (batch);
            // The clock reads the fixture's own counter, so the view sees time pass only through
            // advance.
            options.clock = [this] { return now; };
            view = std::make_unique<MidiTranslatorView> (std::move (options));

            view->onOutputMessage = [this] (juce::MidiMessage m) { output.push_back (bytesOf (m)); };
            view->onPassthroughMessage = [this] (juce::MidiMessage m) { passedThrough.push_back (bytesOf (m)); };
            view->setErrorPresenter ([this] (const juce::String& message) { errors.add (message); });
            // Each request is recorded, but only the latest finish callback is kept. A test
            // answers later by calling answerDialog, as an asynchronous dialog would.
            view->setFileDialogLauncher ([this] (const PresetFileDialog& dialog, std::function<void (juce::File)> finish)
            {
                dialogs.push_back (dialog);
                answerDialog = std::move (finish);
            });
        }

        /** Quits and starts again on the same settings folder. */
        void restart()
        {
            // The old view is destroyed first, so anything it writes on destruction reaches the
            // settings folder before the new view reads it.
            view.reset();
            create();
        }

        void receive (const Bytes& bytes, bool alreadyPassedThrough = false)
        {
            view->handleIncomingEvent (classified (bytes), alreadyPassedThrough);
        }

        void advance (int milliseconds)
        {
            // The clock and the batch timer move by the same amount so they stay in step.
            now += (juce::uint32) milliseconds;
            batchTimer->elapse (milliseconds);
        }

        /** What the settings file says once everything is written. */
        AppSettings settingsOnDisk()
        {
            // Flushing first puts any batched, unwritten changes on disk before the file is read
            // back.
            view->flushAppSettings();
            return loadAppSettings();
        }

        juce::File writePreset (const PresetState& state, const juce::String& name)
        {
            const auto file = presets.file (name);
            // A failed write marks the test failed, but the file is still returned.
            EXPECT_TRUE (writePresetFile (state, file));
            return file;
        }

        // The reference points into the current view's model and is invalid once the view is reset
        // or restarted.
        const std::vector<Mapping>& rows() const { return view->getModel().rows; }

        // The settings file, app-settings.xml, lives in this folder for the whole life of the
        // fixture.
        velmarr::testing::TemporaryAppDataFolder appData;
        velmarr::testing::TemporaryFolder presets;
        juce::uint32 now = 100000;
        ManualBatchTimer* batchTimer = nullptr;
        std::unique_ptr<MidiTranslatorView> view;
        std::vector<Bytes> output, passedThrough;
        juce::StringArray errors;
        std::vector<PresetFileDialog> dialogs;
        std::function<void (juce::File)> answerDialog;
    };
}

//==============================================================================
TEST (TranslatorViewLayout, ChildrenAtTheDesignSize)
{
    // Margins are 8 px. Width is 1253 - 16 = 1237. Tops stack with an 8 px gap: 8 + 40 + 8 = 56,
    // 56 + 68 + 8 = 132, 132 + 547 + 8 = 687. The last bottom is 687 + 139 = 826, which is 834 -
    // 8.
    const auto layout = computeTranslatorViewLayout (1253, 834);
    EXPECT_EQ (layout.menuBar, juce::Rectangle<int> (8, 8, 1237, 40));
    EXPECT_EQ (layout.channelFilter, juce::Rectangle<int> (8, 56, 1237, 68));
    EXPECT_EQ (layout.table, juce::Rectangle<int> (8, 132, 1237, 547));
    EXPECT_EQ (layout.preview, juce::Rectangle<int> (8, 687, 1237, 139));

    // Too small for everything: nothing overlaps or turns negative.
    const auto tiny = computeTranslatorViewLayout (10, 60);
    // Width 10 - 16 would be negative, so it is clamped to 0. The preview ends at 60 - 8 = 52.
    EXPECT_EQ (tiny.menuBar, juce::Rectangle<int> (8, 8, 0, 40));
    EXPECT_EQ (tiny.channelFilter.getHeight(), 0);
    EXPECT_EQ (tiny.table.getHeight(), 0);
    EXPECT_EQ (tiny.preview.getBottom(), 52);

    ViewFixture f;
    // A fixture view starts at the design size, so its table gets the same rectangle as the pure
    // layout.
    EXPECT_EQ (f.view->getBounds(), juce::Rectangle<int> (0, 0, 1253, 834));
    EXPECT_EQ (f.view->getTable().getBounds(), juce::Rectangle<int> (8, 132, 1237, 547));
}

TEST (TranslatorView, FirstStartHasDefaultsAndWritesNothing)
{
    ViewFixture f;
    // A fresh model always has 127 rows.
    EXPECT_EQ (f.rows().size(), 127u);
    EXPECT_FALSE (f.view->midiInputIdentifiers.has_value());
    EXPECT_FALSE (f.view->midiOutputIdentifier.has_value());
    // The single-element initializer turns on channel 1 only; the other 15 entries are false.
    EXPECT_EQ (f.view->getPassthroughChannels(), (std::array<bool, 16> { true }));
    EXPECT_EQ (f.view->tempoToCc, (TempoToCcSettings { 53, 180 }));
    EXPECT_FALSE (f.view->isSelectToSendOn());

    f.view.reset();
    // Destroying a view that nothing changed leaves no settings file behind.
    EXPECT_FALSE (f.appData.file ("app-settings.xml").exists());
}

TEST (TranslatorView, MenuBarChangesAreStoredAndReported)
{
    ViewFixture f;
    std::vector<juce::String> inputs;
    juce::StringArray outputs;
    std::array<bool, 16> channels {};
    std::optional<TempoToCcSettings> tempo;
    f.view->onInputDevicesChanged = [&] (std::vector<juce::String> ids) { inputs = ids; };
    f.view->onOutputDeviceChanged = [&] (juce::String id) { outputs.add (id); };
    f.view->onPassthroughChannelsChanged = [&] (std::array<bool, 16> c) { channels = c; };
    f.view->onTempoToCcSettingsChanged = [&] (TempoToCcSettings s) { tempo = s; };

    auto& menuBar = f.view->getMenuBar();
    menuBar.onInputDevicesChanged ({ "in-a", "in-b" });
    menuBar.onOutputDevicesChanged ({ "out-a" });
    // An empty output selection is reported, and then stored, as an empty identifier string.
    menuBar.onOutputDevicesChanged ({});
    // Only channel 3 is on; the 13 channels not listed default to false.
    menuBar.onPassthroughChannelsChanged ({ false, false, true });
    menuBar.onTempoToCcSettingsChanged ({ 60, 187 });
    menuBar.onSelectToSendChanged (true);

    EXPECT_THAT (inputs, ElementsAre ("in-a", "in-b"));
    EXPECT_EQ (outputs, juce::StringArray ({ "out-a", "" }));
    EXPECT_EQ (channels, (std::array<bool, 16> { false, false, true }));
    EXPECT_EQ (tempo, (TempoToCcSettings { 60, 187 }));

    const auto settings = f.settingsOnDisk();
    EXPECT_EQ (settings.midiInputIdentifiers, (std::vector<juce::String> { "in-a", "in-b" }));
    EXPECT_EQ (settings.midiOutputIdentifier, juce::String());
    EXPECT_EQ (settings.passthroughChannels, (std::array<bool, 16> { false, false, true }));
    EXPECT_EQ (settings.tempoToCc, (TempoToCcSettings { 60, 187 }));
    EXPECT_EQ (settings.selectToSend, true);
}

TEST (TranslatorView, ChildCallbacksChangeTheRowsAndTheSettings)
{
    ViewFixture f;
    // The preset is opened directly, skipping the file dialog.
    f.view->openPresetChosen (f.writePreset (twoRowPreset(), "two.velmarr.xml"));
    auto& table = f.view->getTable();

    // Rows are given by index. Row 2 has no input in the preset, yet it is still changed.
    table.onOutputTypeChanged ({ 0, 2 }, MidiMessageType::CC);
    EXPECT_EQ (f.rows()[0].output.type, MidiMessageType::CC);
    EXPECT_EQ (f.rows()[2].output.type, MidiMessageType::CC);

    // Each entry is a row index, a value mode and a value.
    table.onOutputValuesChanged ({ { 2, OutputValueMode::Fixed, 99 } });
    table.onOutputChannelsChanged ({ { 2, 9 } });
    EXPECT_EQ (f.rows()[2].output.value, 99);
    EXPECT_EQ (f.rows()[2].output.channel, 9);

    // Removing the strokes of row 1 also clears the input it had from the preset.
    table.onRemoveStrokes ({ 1 });
    EXPECT_FALSE (f.rows()[1].input.has_value());

    // The table is handed the new rows.
    EXPECT_EQ (table.getMappings()[2].output.channel, 9);

    // Toggling the last listening channel off is accepted like any other.
    for (int channel = 1; channel <= 16; ++channel)
        f.view->getChannelFilterPanel().onChannelToggled (channel, false);

    // Channels are numbered 1 to 16; 17 leaves the array untouched.
    f.view->getChannelFilterPanel().onChannelToggled (17, true); // out of range: ignored
    EXPECT_EQ (f.view->getListeningChannels(), (std::array<bool, 16> {}));

    const auto settings = f.settingsOnDisk();
    ASSERT_TRUE (settings.currentState.has_value());
    EXPECT_EQ (settings.currentState->rows[2].output.channel, 9);
    EXPECT_FALSE (settings.currentState->rows[1].input.has_value());
    EXPECT_EQ (settings.currentState->listeningChannels, (std::array<bool, 16> {}));
}

TEST (TranslatorView, LearnedRowGetsItsInputFromThePreview)
{
    ViewFixture f;
    // Clicking learn on row 0 starts learning that row.
    f.view->getTable().onLearnClicked (0);
    EXPECT_EQ (f.rows()[0].learning, true);

    // 0x99 is a Note On and 0xB9 a controller, both on MIDI channel 10. Sent 5 ms apart, both join
    // row 0's stroke, and learning then moves on to row 1.
    f.receive ({ 0x99, 38, 100 });
    f.advance (5);
    f.receive ({ 0xB9, 16, 127 });
    EXPECT_EQ (f.rows()[0].stroke.size(), 2u);
    EXPECT_EQ (f.view->getModel().learningRow, 1);

    // Learning the gesture is saved even without any further change.
    EXPECT_TRUE (f.view->getSettingsWriter().hasUnwrittenChanges());
    auto settings = f.settingsOnDisk();
    ASSERT_TRUE (settings.currentState.has_value());
    EXPECT_EQ (settings.currentState->rows[0].stroke.size(), 2u);

    // Clicking learn on the row being learned stops learning.
    f.view->getTable().onLearnClicked (1); // stop learning
    f.view->getTable().selectRow (0, {});
    EXPECT_EQ (f.view->getPreviewPanel().getMessages().size(), 2u);
    // Choosing a message sets the row's input to that message's key: CC 16 on channel 10. The
    // value 5 differs from the 127 that was learned, and the keys still match.
    f.view->getPreviewPanel().onMessageChosen (classified ({ 0xB9, 16, 5 }));
    ASSERT_TRUE (f.rows()[0].input.has_value());
    EXPECT_TRUE (sameKey (*f.rows()[0].input, ccKey (16, 10)));
    EXPECT_TRUE (f.settingsOnDisk().currentState->rows[0].input.has_value());
}

//==============================================================================
TEST (TranslatorView, MatchedMessageFires20MsLaterAndABurstOnce)
{
    ViewFixture f;
    f.view->openPresetChosen (f.writePreset (twoRowPreset(), "two.velmarr.xml"));

    // 0x90 is a Note On on channel 1. It matches row 0, and the row is selected at once, but
    // nothing is sent until 20 ms have passed: at 19 ms nothing, at 20 ms one message with the
    // velocity 90 kept.
    f.receive ({ 0x90, 36, 90 });
    EXPECT_EQ (f.view->getModel().selectedRow, 0);
    f.advance (19);
    EXPECT_TRUE (f.output.empty());
    f.advance (1);
    EXPECT_THAT (f.output, ElementsAre ((Bytes { 0x90, 60, 90 })));
    f.output.clear();

    // A controller every 15 ms: one translation, 20 ms after the last.
    for (int value = 10; value <= 40; value += 10)
    {
        // Values 10, 20, 30 and 40 arrive at 0, 15, 30 and 45 ms. Each one restarts the 20 ms
        // wait, so only the final value is sent, at 45 + 20 = 65 ms.
        f.receive ({ 0xB0, 7, value });
        f.advance (15);
        EXPECT_TRUE (f.output.empty());
    }

    f.advance (5);
    EXPECT_THAT (f.output, ElementsAre ((Bytes { 0xB0, 7, 40 })));
    EXPECT_EQ (f.view->getModel().selectedRow, 1);
    // The selected row follows the last match, in both the model and the table.
    EXPECT_EQ (f.view->getTable().getCurrentRow(), 1);

    // An unmatched note is passed through at once on the Master Keyboard channel.
    f.receive ({ 0x94, 50, 1 });
    EXPECT_THAT (f.passedThrough, ElementsAre ((Bytes { 0x90, 50, 1 })));
}

TEST (TranslatorView, SelectToSendSendsTheClickedRowOnlyWhenOn)
{
    ViewFixture f;
    f.view->openPresetChosen (f.writePreset (twoRowPreset(), "two.velmarr.xml"));
    auto& table = f.view->getTable();

    // With select-to-send off, a click only selects.
    table.onSelectedRowChanged (0);
    EXPECT_TRUE (f.output.empty());
    EXPECT_EQ (f.view->getModel().selectedRow, 0);

    f.view->getMenuBar().onSelectToSendChanged (true);
    table.onSelectedRowChanged (0);
    // Row 5 has no input, so selecting it sends nothing; only the earlier click on row 0 produced
    // output.
    table.onSelectedRowChanged (5); // no input: selected, nothing sent
    EXPECT_THAT (f.output, ElementsAre ((Bytes { 0x90, 60, 60 })));
    EXPECT_EQ (f.view->getModel().selectedRow, 5);

    // Without an output sender nothing is sent, not even as a pass-through.
    f.view->onOutputMessage = nullptr;
    table.onSelectedRowChanged (0);
    EXPECT_TRUE (f.passedThrough.empty());
}

//==============================================================================
TEST (TranslatorViewPresets, OpenSucceedsOrChangesNothing)
{
    ViewFixture f;
    const auto good = f.writePreset (twoRowPreset(), "good.velmarr.xml");
    const auto notXml = f.presets.file ("garbage.velmarr.xml");
    notXml.replaceWithText ("this is not XML <<<");
    const auto otherRoot = f.presets.file ("other.xml");
    otherRoot.replaceWithText ("<SomethingElse/>");
    // The bad inputs are a missing file, a folder with a preset's name, text that is not XML, and
    // XML with a different root.
    f.presets.file ("folder.velmarr.xml").createDirectory();

    f.view->getMenuBar().onOpenPreset();
    ASSERT_EQ (f.dialogs.size(), 1u);
    EXPECT_FALSE (f.dialogs[0].saving);
    EXPECT_EQ (f.dialogs[0].title, "Open Velmarr preset...");
    EXPECT_EQ (f.dialogs[0].initialLocation, getDefaultPresetFolder());
    EXPECT_EQ (f.dialogs[0].patterns, "*.velmarr.xml;*.xml");
    // The flag values are checked as given, without being decoded.
    EXPECT_EQ (f.dialogs[0].flags, 5);

    f.answerDialog (good);
    EXPECT_EQ (f.view->getCurrentPresetPath(), good.getFullPathName());
    EXPECT_TRUE (f.rows()[1].input.has_value());
    EXPECT_TRUE (f.errors.isEmpty());

    // Errors are cleared each round, so a size of 1 means exactly one message per failed open. The
    // path and rows from the good preset stay in place every time.
    for (const auto& bad : { f.presets.file ("missing.velmarr.xml"), f.presets.file ("folder.velmarr.xml"), notXml, otherRoot })
    {
        f.view->openPresetChosen (bad);
        EXPECT_EQ (f.errors.size(), 1) << bad.getFileName();
        EXPECT_EQ (f.errors[0], "Could not open the selected Velmarr preset.");
        EXPECT_EQ (f.view->getCurrentPresetPath(), good.getFullPathName());
        EXPECT_TRUE (f.rows()[1].input.has_value());
        f.errors.clear();
    }

    // Cancelled: nothing at all.
    f.view->openPresetChosen ({});
    EXPECT_TRUE (f.errors.isEmpty());
    EXPECT_EQ (f.settingsOnDisk().presetFile, good);
}

TEST (TranslatorViewPresets, SaveAddsTheExtensionAndRemembersThePath)
{
    ViewFixture f;

    // No current preset: Save asks, in the default folder, with the default name.
    f.view->getMenuBar().onSavePreset();
    ASSERT_EQ (f.dialogs.size(), 1u);
    EXPECT_TRUE (f.dialogs[0].saving);
    EXPECT_EQ (f.dialogs[0].title, "Save Velmarr preset...");
    // With no current preset, the proposed file is the default name in the default folder.
    EXPECT_EQ (f.dialogs[0].initialLocation, getDefaultPresetFolder().getChildFile ("Velmarr Preset.velmarr.xml"));
    EXPECT_EQ (f.dialogs[0].flags, 134);

    struct Case { const char* chosen; const char* written; };
    // "live" gets ".velmarr.xml" appended, while "live.xml" is kept as given. Each save becomes
    // the current preset, so live.xml ends up remembered.
    for (const auto c : { Case { "live", "live.velmarr.xml" }, Case { "live.xml", "live.xml" } })
    {
        f.view->savePresetAsChosen (f.presets.file (c.chosen));
        EXPECT_EQ (f.view->getCurrentPresetPath(), f.presets.file (c.written).getFullPathName());
        EXPECT_TRUE (f.presets.file (c.written).existsAsFile()) << c.written;
    }

    EXPECT_FALSE (f.presets.file ("live").exists());
    EXPECT_EQ (f.settingsOnDisk().presetFile, f.presets.file ("live.xml"));

    // With a current preset, Save writes it without asking; Save As proposes its
    // name in the default folder, not in its own.
    f.view->getTable().onOutputChannelsChanged ({ { 0, 4 } });
    // With a current preset, Save writes straight to it, and the dialog count stays at 1.
    f.view->getMenuBar().onSavePreset();
    EXPECT_EQ (f.dialogs.size(), 1u);
    PresetState saved;
    ASSERT_TRUE (readPresetFile (f.presets.file ("live.xml"), saved));
    EXPECT_EQ (saved.rows[0].output.channel, 4);

    f.view->getMenuBar().onSavePresetAs();
    ASSERT_EQ (f.dialogs.size(), 2u);
    // Save As proposes the current file name in the default folder, not in the folder that file is
    // in.
    EXPECT_EQ (f.dialogs[1].initialLocation, getDefaultPresetFolder().getChildFile ("live.xml"));

    // Cancelled: the current preset stays, nothing is shown.
    f.answerDialog ({});
    EXPECT_EQ (f.view->getCurrentPresetPath(), f.presets.file ("live.xml").getFullPathName());
    EXPECT_TRUE (f.errors.isEmpty());
}

TEST (TranslatorViewPresets, FailedSaveShowsTheBoxAndKeepsThePath)
{
    ViewFixture f;
    f.presets.file ("blocked.velmarr.xml").createDirectory(); // a folder where the file should go

    // The path "blocked" gets the extension added, which points at the folder made above. The save
    // returns false, shows exactly one error, and leaves the current path empty.
    EXPECT_FALSE (f.view->savePresetToFile (f.presets.file ("blocked").getFullPathName()));
    EXPECT_EQ (f.errors, juce::StringArray ({ "Could not save the Velmarr preset." }));
    EXPECT_TRUE (f.view->getCurrentPresetPath().isEmpty());
}

TEST (TranslatorViewPresets, NewKeepsChannelsAndDevices)
{
    ViewFixture f;
    auto preset = twoRowPreset();
    // Index 4 is channel 5; it is turned off in the preset itself.
    preset.listeningChannels[4] = false;
    f.view->openPresetChosen (f.writePreset (preset, "p.velmarr.xml"));
    f.view->getMenuBar().onOutputDevicesChanged ({ "out-a" });
    f.view->getMenuBar().onPassthroughChannelsChanged ({ false, true });

    // New clears the rows and the preset path, but keeps the listening channels, the output device
    // and the pass-through channels.
    f.view->getMenuBar().onNewPreset();
    EXPECT_TRUE (f.view->getCurrentPresetPath().isEmpty());
    EXPECT_FALSE (f.rows()[0].input.has_value());
    EXPECT_FALSE (f.view->getListeningChannels()[4]);
    EXPECT_EQ (f.view->midiOutputIdentifier, juce::String ("out-a"));
    EXPECT_EQ (f.view->getPassthroughChannels(), (std::array<bool, 16> { false, true }));

    const auto settings = f.settingsOnDisk();
    EXPECT_EQ (settings.presetFile, juce::File());
    EXPECT_FALSE (settings.currentState->rows[0].input.has_value());

    // Save then asks for a file.
    f.view->getMenuBar().onSavePreset();
    EXPECT_EQ (f.dialogs.size(), 1u);
}

TEST (TranslatorViewPresets, DialogAnsweredAfterTheViewIsGoneDoesNothing)
{
    ViewFixture f;
    const auto file = f.writePreset (twoRowPreset(), "late.velmarr.xml");
    f.view->getMenuBar().onOpenPreset();
    // The finish callback is copied before the view is destroyed. Answering it afterwards shows no
    // error and stores no preset file.
    auto answer = f.answerDialog;

    f.view.reset();
    answer (file);
    EXPECT_TRUE (f.errors.isEmpty());
    EXPECT_EQ (loadAppSettings().presetFile, juce::File());
}

//==============================================================================
TEST (TranslatorViewSettings, EverythingSurvivesARestart)
{
    ViewFixture f;
    const auto preset = f.writePreset (twoRowPreset(), "gig.velmarr.xml");
    f.view->openPresetChosen (preset);
    // This change is never written to the preset file. It comes back after the restart only
    // through the settings' saved current state.
    f.view->getTable().onOutputChannelsChanged ({ { 1, 12 } }); // unsaved in the preset
    // Channel 3 is index 2 in the array checked after the restart.
    f.view->getChannelFilterPanel().onChannelToggled (3, false);
    f.view->getMenuBar().onInputDevicesChanged ({});
    f.view->getMenuBar().onOutputDevicesChanged ({ "out-b" });
    f.view->getMenuBar().onPassthroughChannelsChanged ({ true, false, false, true });
    f.view->getMenuBar().onTempoToCcSettingsChanged ({ 70, 197 });
    f.view->getMenuBar().onSelectToSendChanged (true);

    // Quitting writes what the countdown has not written yet.
    EXPECT_TRUE (f.view->getSettingsWriter().hasUnwrittenChanges());
    f.restart();

    EXPECT_EQ (f.view->getCurrentPresetPath(), preset.getFullPathName());
    EXPECT_EQ (f.rows()[1].output.channel, 12);
    EXPECT_TRUE (sameKey (*f.rows()[0].input, noteKey (36)));
    EXPECT_FALSE (f.view->getListeningChannels()[2]);
    EXPECT_EQ (f.view->midiInputIdentifiers, std::vector<juce::String>());
    EXPECT_EQ (f.view->midiOutputIdentifier, juce::String ("out-b"));
    EXPECT_EQ (f.view->getPassthroughChannels(), (std::array<bool, 16> { true, false, false, true }));
    EXPECT_EQ (f.view->tempoToCc, (TempoToCcSettings { 70, 197 }));
    EXPECT_TRUE (f.view->isSelectToSendOn());

    // The children show the restored state.
    EXPECT_EQ (f.view->getTable().getMappings()[1].output.channel, 12);
    EXPECT_FALSE (f.view->getChannelFilterPanel().getListeningChannels()[2]);
    EXPECT_EQ (f.view->getMenuBar().getTempoToCcSettings(), (TempoToCcSettings { 70, 197 }));

    // Restoring wrote nothing.
    EXPECT_FALSE (f.view->getSettingsWriter().hasUnwrittenChanges());
}

TEST (TranslatorViewSettings, RestoreRulesAndUnreadableFiles)
{
    // Unreadable text or another root falls back to defaults. The single-channel form maps channel
    // 5 to index 4 alone. A channel list with nothing enabled falls back to channel 1 alone. The
    // expected tempo pair is given per case.
    struct Case { const char* what; const char* text; std::array<bool, 16> passthrough; TempoToCcSettings tempo; };
    const Case cases[] = {
        { "not XML", "garbage <<<", { true }, { 53, 180 } },
        { "another root", "<Other/>", { true }, { 53, 180 } },
        { "old single channel", "<VelmarrSettings><NotePassthrough channel=\"5\"/></VelmarrSettings>",
          { false, false, false, false, true }, { 53, 180 } },
        { "no channel on", "<VelmarrSettings><NotePassthrough><Channel number=\"2\" enabled=\"0\"/></NotePassthrough>"
                           "<TempoToCc minimumTempo=\"20\" maximumTempo=\"90\"/></VelmarrSettings>",
          { true }, { 40, 167 } },
    };

    for (const auto& c : cases)
    {
        // Each case gets a settings folder of its own, which lasts only for that loop iteration.
        velmarr::testing::TemporaryAppDataFolder appData;
        appData.file ("app-settings.xml").replaceWithText (c.text);

        // A view built with default options reads the settings file while it is constructed.
        MidiTranslatorView view;
        EXPECT_EQ (view.getPassthroughChannels(), c.passthrough) << c.what;
        EXPECT_EQ (view.tempoToCc, c.tempo) << c.what;
        EXPECT_EQ (view.getModel().rows.size(), 127u) << c.what;
    }
}
