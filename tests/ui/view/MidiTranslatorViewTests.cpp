/*
 * Tests for the translator view: the layout arithmetic, how the menu bar, table, channel filter
 * and preview forward edits to a TranslatorSession and show its state back, preset open and save
 * through dialogs the test answers, Panic and the other key commands, the window title and the
 * tooltips. Most tests build a ViewFixture, which puts a session on replayed virtual devices and
 * catches every message box and file dialog the view would show. Tests drive the view's children
 * through their callbacks or through pressKey, which passes a key up the parent chain the way the
 * window does. They then read the session's model, the files written or the MIDI logged on the
 * virtual output.
 */
#include "SessionTestSupport.h"
#include "ManualBatchTimer.h"
#include "MouseClicks.h"
#include "persistence/PresetFile.h"
#include "view/MidiTranslatorView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velmarr;
using ::testing::ElementsAre;
using namespace velmarr::testing;

namespace
{

/** A session on virtual devices and a settings folder of its own, shown by a
    view whose dialogs and message boxes the test answers.
*/
struct ViewFixture
{
    // Adds one replay input before the layer is created, so the session built in create() sees it
    // among its devices.
    ViewFixture()
    {
        devices.addReplay ("Keys", "100000 90 3C 64\n");
        layer = devices.createLayer();
        create();
    }

    // The view was built on a reference to *session, so it is destroyed first, while the session
    // it points to still exists.
    ~ViewFixture()
    {
        view.reset();
        session.reset();
    }

    // Builds the session and its view; the fixture keeps hooks into both so tests can step time
    // and answer the dialogs themselves.
    void create()
    {
        TranslatorSession::Options options;
        auto batch = std::make_unique<ManualBatchTimer>();
        // The session owns the timer after the move; this raw pointer stays valid only as long as
        // session does.
        batchTimer = batch.get();
        options.batchTimer = std::move (batch);
        // The clock reads the member now, so a test moves time by assigning to it; it starts at
        // 100000, the same number that opens the replay line.
        options.clock = [this] { return now; };
        options.devices = layer;
        session = std::make_unique<TranslatorSession> (std::move (options));
        view = std::make_unique<MidiTranslatorView> (*session);

        // Message boxes are recorded instead of shown, so tests compare errors against the exact
        // texts.
        view->setErrorPresenter ([this] (const juce::String& message) { errors.add (message); });
        // Each dialog request is recorded and its completion held back; the request stays open
        // until the test calls answerDialog, and calling it with a default File stands for Cancel.
        view->setFileDialogLauncher ([this] (const PresetFileDialog& dialog, std::function<void (juce::File)> finish) {
            dialogs.push_back (dialog);
            answerDialog = std::move (finish);
        });
    }

    // Feeds one raw message straight into the session, as if it had come from an input.
    void receive (const Bytes& bytes)
    {
        session->handleIncomingEvent (classified (bytes), true);
    }

    // Writes the preset into the fixture's own preset folder; a failed write fails the test
    // without stopping it, and the file is returned either way.
    juce::File writePreset (const PresetState& state, const juce::String& name)
    {
        const auto file = presets.file (name);
        EXPECT_TRUE (writePresetFile (state, file));
        return file;
    }

    const std::vector<Mapping>& rows() const { return session->getModel().rows; }

    velmarr::testing::TemporaryAppDataFolder appData;
    velmarr::testing::TemporaryFolder presets;
    velmarr::testing::VirtualDeviceFolder devices;
    std::shared_ptr<VirtualMidiDeviceLayer> layer;
    // Current time in milliseconds as the session's clock reports it.
    juce::uint32 now = 100000;
    ManualBatchTimer* batchTimer = nullptr;
    std::unique_ptr<TranslatorSession> session;
    std::unique_ptr<MidiTranslatorView> view;
    juce::StringArray errors;
    std::vector<PresetFileDialog> dialogs;
    std::function<void (juce::File)> answerDialog;
};
}

//==============================================================================
TEST (TranslatorViewLayout, ChildrenAtTheDesignSize)
{
    // At 1253 x 834 every part sits 8 px from the edges and 8 px from its neighbour: width 1253 -
    // 16 = 1237, channel filter at 8 + 40 + 8 = 56, table at 56 + 68 + 8 = 132, preview at 132 +
    // 547 + 8 = 687, whose bottom 687 + 139 = 826 leaves 8 px below.
    const auto layout = computeTranslatorViewLayout (1253, 834);
    EXPECT_EQ (layout.menuBar, juce::Rectangle<int> (8, 8, 1237, 40));
    EXPECT_EQ (layout.channelFilter, juce::Rectangle<int> (8, 56, 1237, 68));
    EXPECT_EQ (layout.table, juce::Rectangle<int> (8, 132, 1237, 547));
    EXPECT_EQ (layout.preview, juce::Rectangle<int> (8, 687, 1237, 139));

    // Too small for everything: nothing overlaps or turns negative.
    const auto tiny = computeTranslatorViewLayout (10, 60);
    // At 10 px wide the width 10 - 16 would be -6, so it stays at 0; the preview still ends 8 px
    // above the bottom, at 60 - 8 = 52.
    EXPECT_EQ (tiny.menuBar, juce::Rectangle<int> (8, 8, 0, 40));
    EXPECT_EQ (tiny.channelFilter.getHeight(), 0);
    EXPECT_EQ (tiny.table.getHeight(), 0);
    EXPECT_EQ (tiny.preview.getBottom(), 52);

    // A fresh view takes the design size, so its table gets the same rectangle as the computed
    // layout.
    ViewFixture f;
    EXPECT_EQ (f.view->getBounds(), juce::Rectangle<int> (0, 0, 1253, 834));
    EXPECT_EQ (f.view->getTable().getBounds(), juce::Rectangle<int> (8, 132, 1237, 547));
}

TEST (TranslatorViewLayout, ThePanicNoticeHidesNoRowAndNoControl)
{
    // The right of the Incoming messages heading: 10 px in, the heading's row 10 px down.
    EXPECT_EQ (computeTranslatorViewLayout (1253, 834).panicNotice, juce::Rectangle<int> (815, 695, 420, 34));

    // The design size, a smaller one and a larger one must all keep the notice inside the
    // preview's top part.
    for (const auto& [width, height] : { std::pair { 1253, 834 }, std::pair { 900, 600 }, std::pair { 2400, 1600 } })
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        const auto layout = computeTranslatorViewLayout (width, height);
        EXPECT_FALSE (layout.panicNotice.intersects (layout.table));
        EXPECT_FALSE (layout.panicNotice.intersects (layout.menuBar));
        EXPECT_TRUE (layout.preview.contains (layout.panicNotice));
        // At the design size the bottom is 695 + 34 = 729, exactly preview.getY() + 42 = 687 + 42,
        // so the notice fills that allowance with nothing to spare.
        EXPECT_LE (layout.panicNotice.getBottom(), layout.preview.getY() + 42); // the heading's row only
    }

    // Time to find it, then to read it; a longer text stays longer.
    const auto usual = TranslatorSession::describePanic (3);
    EXPECT_GE (PanicNotice::shownMillisecondsFor (usual), 5000);
    EXPECT_GT (PanicNotice::shownMillisecondsFor (usual + usual), PanicNotice::shownMillisecondsFor (usual));
}

TEST (TranslatorView, ChildrenForwardEditsToTheSession)
{
    ViewFixture f;
    ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));
    auto& menuBar = f.view->getMenuBar();
    auto& table = f.view->getTable();

    // Each child callback is fired once; the expectations below read the session to check that
    // each one arrived.
    menuBar.onInputDevicesChanged ({});
    menuBar.onOutputDevicesChanged ({ VirtualMidiDeviceLayer::outputIdentifier });
    menuBar.onPassthroughChannelsChanged ({ false, false, true });
    menuBar.onTempoToCcSettingsChanged ({ 60, 187 });
    menuBar.onSelectToSendChanged (true);
    // Channels are numbered from 1 here and the session's array from 0, so toggling channel 3
    // clears index 2.
    f.view->getChannelFilterPanel().onChannelToggled (3, false);
    table.onOutputTypeChanged ({ 2 }, MidiMessageType::CC);
    table.onOutputValuesChanged ({ { 2, OutputValueMode::Fixed, 99 } });
    table.onOutputChannelsChanged ({ { 2, 9 } });
    // Removing the stroke of row 1 leaves that row with no input.
    table.onRemoveStrokes ({ 1 });
    OutputShaping toggling;
    toggling.toggle = true;
    table.onOutputShapingChanged ({ { 0, toggling, {} } });
    menuBar.onPassthroughSourcesChanged ({ { "keys" }, true });
    table.onLearnClicked (5);

    EXPECT_TRUE (f.session->getInputMonitor().getOpenedIdentifiers().empty());
    EXPECT_TRUE (f.session->getOutputConnection().isDeviceOpen());
    // The three given flags fill the first entries of the 16-channel array and the rest stay
    // false.
    EXPECT_EQ (f.session->getPassthroughChannels(), (std::array<bool, 16> { false, false, true }));
    EXPECT_EQ (f.session->getTempoToCcSettings(), (TempoToCcSettings { 60, 187 }));
    EXPECT_TRUE (f.session->isSelectToSendOn());
    EXPECT_FALSE (f.session->getListeningChannels()[2]);
    EXPECT_EQ (f.rows()[2].output.type, MidiMessageType::CC);
    EXPECT_EQ (f.rows()[2].output.value, 99);
    EXPECT_EQ (f.rows()[2].output.channel, 9);
    EXPECT_FALSE (f.rows()[1].input.has_value());
    EXPECT_EQ (f.rows()[0].shaping, toggling);
    EXPECT_EQ (f.session->getPassthroughSources(), (PassthroughSources { { "keys" }, true }));
    EXPECT_EQ (f.session->getModel().learningRow, 5);

    // The menu bar's own controls show what the session holds.
    EXPECT_EQ (menuBar.getTempoToCcSettings(), (TempoToCcSettings { 60, 187 }));
    EXPECT_EQ (menuBar.getPassthroughSources(), (PassthroughSources { { "keys" }, true }));
    EXPECT_THAT (selectedIdentifiers (menuBar.midiOutButton.getDevices()), ElementsAre (VirtualMidiDeviceLayer::outputIdentifier));
}

TEST (TranslatorView, ChildrenShowTheSessionState)
{
    ViewFixture f;
    auto preset = twoRowPreset();
    // Channel 3 in the array's zero-based index is switched off in the file, so the panel must
    // show that same entry off once the preset is open.
    preset.listeningChannels[3] = false;
    ASSERT_TRUE (f.session->openPreset (f.writePreset (preset, "two.velmarr.xml")));

    // Opened in the session, shown in the table and the channel filter.
    EXPECT_TRUE (f.view->getTable().getMappings()[1].input.has_value());
    EXPECT_FALSE (f.view->getChannelFilterPanel().getListeningChannels()[3]);

    // An incoming message selects its row in the table.
    f.receive ({ 0xB0, 7, 10 });
    EXPECT_EQ (f.view->getTable().getCurrentRow(), 1);

    // Learning fills the preview with the stroke; choosing a message there gives the row its input.
    f.view->getTable().onLearnClicked (5);
    f.receive ({ 0x99, 38, 100 });
    f.receive ({ 0xB9, 16, 127 });
    f.view->getTable().onLearnClicked (6);
    f.view->getTable().selectRow (5, {});
    EXPECT_EQ (f.view->getPreviewPanel().getMessages().size(), 2u);
    // The chosen message has value 5, not the 127 that was learned, yet the row's input equals
    // controller 16 on channel 10 (status 0xB9), so the value is not part of the compared key.
    f.view->getPreviewPanel().onMessageChosen (classified ({ 0xB9, 16, 5 }));
    ASSERT_TRUE (f.rows()[5].input.has_value());
    EXPECT_TRUE (sameKey (*f.rows()[5].input, ccKey (16, 10)));
}

TEST (TranslatorView, PreviewShowsWhatTheInputMonitorSkippedUnderLoad)
{
    ViewFixture f;
    // Nothing has been skipped yet, so asking to show it leaves the text empty.
    f.view->showSkippedUnderLoad();
    EXPECT_TRUE (f.view->getPreviewPanel().getSkippedText().isEmpty());

    // A fader moved while the message thread is behind: the values beyond the
    // backlog supersede each other.
    auto& monitor = f.session->getInputMonitor();

    // Sends coalescingBacklog + 3 values of one controller; i % 128 keeps each within the 7-bit
    // data range, and the three beyond the backlog are the ones counted as superseded.
    for (int i = 0; i < IncomingMidiInputMonitor::coalescingBacklog + 3; ++i)
        monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, i % 128));

    // Shown when the waiting messages reach the session, without a timer's tick.
    EXPECT_TRUE (f.view->getPreviewPanel().getSkippedText().isEmpty());

    // Drains the monitor until deliverWaiting reports nothing left; the text must appear from this
    // delivery alone.
    while (monitor.deliverWaiting())
    {
    }

    EXPECT_EQ (f.view->getPreviewPanel().getSkippedText(), "Skipped under load: 3 superseded values");
}

//==============================================================================
TEST (TranslatorViewPresets, OpenAsksThenOpensOrShowsTheBox)
{
    ViewFixture f;
    const auto good = f.writePreset (twoRowPreset(), "good.velmarr.xml");

    // Open goes through the dialog launcher; the dialog's title, starting folder, patterns and
    // flags are checked as the view fills them in.
    f.view->getMenuBar().onOpenPreset();
    ASSERT_EQ (f.dialogs.size(), 1u);
    EXPECT_FALSE (f.dialogs[0].saving);
    EXPECT_EQ (f.dialogs[0].title, "Open Velmarr preset...");
    EXPECT_EQ (f.dialogs[0].initialLocation, getDefaultPresetFolder());
    EXPECT_EQ (f.dialogs[0].patterns, "*.velmarr.xml;*.xml");
    EXPECT_EQ (f.dialogs[0].flags, 5);

    // Answering with a readable file makes it the session's current preset and shows no box.
    f.answerDialog (good);
    EXPECT_EQ (f.session->getCurrentPresetPath(), good.getFullPathName());
    EXPECT_TRUE (f.errors.isEmpty());

    // A file that does not exist fails to open and shows exactly one message.
    f.view->openPresetChosen (f.presets.file ("missing.velmarr.xml"));
    EXPECT_EQ (f.errors, juce::StringArray ({ "Could not open the selected Velmarr preset." }));

    // Cancelled: nothing at all.
    f.view->openPresetChosen ({});
    EXPECT_EQ (f.errors.size(), 1);
    EXPECT_EQ (f.session->getCurrentPresetPath(), good.getFullPathName());
}

TEST (TranslatorViewPresets, SaveAsksOnlyWithoutACurrentPreset)
{
    ViewFixture f;

    // No current preset: Save asks, in the default folder, with the default name.
    f.view->getMenuBar().onSavePreset();
    ASSERT_EQ (f.dialogs.size(), 1u);
    EXPECT_TRUE (f.dialogs[0].saving);
    EXPECT_EQ (f.dialogs[0].title, "Save Velmarr preset...");
    EXPECT_EQ (f.dialogs[0].initialLocation, getDefaultPresetFolder().getChildFile ("Velmarr Preset.velmarr.xml"));
    EXPECT_EQ (f.dialogs[0].flags, 134);

    // The chosen name has no .velmarr.xml ending, and the session keeps the path exactly as
    // chosen.
    f.answerDialog (f.presets.file ("live.xml"));
    EXPECT_EQ (f.session->getCurrentPresetPath(), f.presets.file ("live.xml").getFullPathName());

    // With a current preset, Save writes it without asking; Save As proposes its
    // name in the default folder, not in its own.
    f.view->getTable().onOutputChannelsChanged ({ { 0, 4 } });
    f.view->getMenuBar().onSavePreset();
    EXPECT_EQ (f.dialogs.size(), 1u);
    PresetState saved;
    ASSERT_TRUE (readPresetFile (f.presets.file ("live.xml"), saved));
    EXPECT_EQ (saved.rows[0].output.channel, 4);

    f.view->getMenuBar().onSavePresetAs();
    ASSERT_EQ (f.dialogs.size(), 2u);
    // Save As proposes the current file's name but in the default folder, even though live.xml
    // lives in the test's preset folder.
    EXPECT_EQ (f.dialogs[1].initialLocation, getDefaultPresetFolder().getChildFile ("live.xml"));

    // Cancelled: the current preset stays, nothing is shown.
    f.answerDialog ({});
    EXPECT_EQ (f.session->getCurrentPresetPath(), f.presets.file ("live.xml").getFullPathName());
    EXPECT_TRUE (f.errors.isEmpty());

    // A failed save shows the box.
    f.presets.file ("blocked.velmarr.xml").createDirectory();
    f.view->savePresetAsChosen (f.presets.file ("blocked"));
    EXPECT_EQ (f.errors, juce::StringArray ({ "Could not save the Velmarr preset." }));

    // New forgets the preset, so Save asks again.
    f.view->getMenuBar().onNewPreset();
    // After New there is no current preset again, so Save opens a third dialog.
    f.view->getMenuBar().onSavePreset();
    EXPECT_EQ (f.dialogs.size(), 3u);
}

TEST (TranslatorViewPresets, DialogAnsweredAfterTheViewIsGoneDoesNothing)
{
    ViewFixture f;
    const auto file = f.writePreset (twoRowPreset(), "late.velmarr.xml");
    f.view->getMenuBar().onOpenPreset();
    // Copies the held completion before the view goes, because the fixture's member would be the
    // only owner otherwise.
    auto answer = f.answerDialog;

    f.view.reset();
    // The late answer must neither show a box nor open the preset, so the completion has to notice
    // that its view no longer exists.
    answer (file);
    EXPECT_TRUE (f.errors.isEmpty());
    EXPECT_TRUE (f.session->getCurrentPresetPath().isEmpty());
}

TEST (TranslatorView, PanicFromTheFileMenuAndItsKey)
{
    ViewFixture f;
    // Panic sends its messages to the chosen output, where the virtual layer logs them for reading
    // back.
    f.session->chooseOutputDevice (virtualOutput);

    for (const auto viaKey : { false, true })
    {
        // A note-on held before each Panic gives it one note to release.
        f.session->handleIncomingEvent (classified ({ 0x90, 60, 100 }), false); // held through pass-through

        if (viaKey)
            EXPECT_TRUE (f.view->keyPressed (getPanicKey()));
        else
            f.view->getMenuBar().onPanic();

        // Both routes send the same sequence: the release of note 60 comes 33 messages from the
        // end, and the sequence ends with controller 64 at 0 on channel 16.
        const auto sent = VirtualDeviceFolder::loggedMessages (*f.layer);
        ASSERT_GE (sent.size(), 34u);
        EXPECT_EQ (sent[sent.size() - 33], (Bytes { 0x80, 60, 0 })) << viaKey;
        EXPECT_EQ (sent.back(), (Bytes { 0xBF, 64, 0 })) << viaKey;
    }

    // A plain letter is not a view command, so keyPressed lets it pass.
    EXPECT_FALSE (f.view->keyPressed (juce::KeyPress ('p')));
}

//==============================================================================
namespace
{
/** What the window does with a key: the focused component first, then each
        parent in turn, until one takes it. Returns the one that took it.
    */
juce::Component* pressKey (juce::Component& focused, const juce::KeyPress& key)
{
    // Walks from the focused component up through each parent and stops at the first that reports
    // the key handled.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (key))
            return c;

    return nullptr;
}

const auto command = juce::ModifierKeys::commandModifier;
const auto shiftCommand = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;
}

TEST (TranslatorViewKeys, ArrowsOnAFocusedBoxMoveTheSelectionAndNeverChangeTheRow)
{
    ViewFixture f;
    auto preset = twoRowPreset();
    preset.rows[0].valueMode = OutputValueMode::InputValue;
    ASSERT_TRUE (f.session->openPreset (f.writePreset (preset, "two.velmarr.xml")));
    auto& table = f.view->getTable();
    // Snapshot of the whole preset as XML, so the end of the test can prove that no key changed
    // any row.
    const auto before = createPresetXml ({ f.session->getListeningChannels(), f.rows() })->toString();
    const auto valueText = table.getRowControls (0).valueBox.getText();

    // Boxes are looked up again on each pass in case the table rebuilt its row controls.
    for (const auto box : { 0, 1, 2 })
    {
        auto& controls = table.getRowControls (0);
        juce::ComboBox* boxes[] = { &controls.messageTypeBox, &controls.valueBox, &controls.channelBox };
        SCOPED_TRACE (box);

        // Down and Up go past the focused box to the table, which moves the selection between rows
        // 0 and 1.
        EXPECT_EQ (pressKey (*boxes[box], juce::KeyPress (juce::KeyPress::downKey)), &table);
        EXPECT_EQ (f.session->getModel().selectedRow, 1);
        EXPECT_EQ (pressKey (*boxes[box], juce::KeyPress (juce::KeyPress::upKey)), &table);
        EXPECT_EQ (f.session->getModel().selectedRow, 0);

        // Left and Right are nobody's: the box lets them pass and no one takes them.
        EXPECT_EQ (pressKey (*boxes[box], juce::KeyPress (juce::KeyPress::rightKey)), nullptr);
        EXPECT_EQ (pressKey (*boxes[box], juce::KeyPress (juce::KeyPress::leftKey)), nullptr);
    }

    // With the focus elsewhere (a menu bar button after a click), the arrows still move the rows.
    EXPECT_EQ (pressKey (f.view->getMenuBar().fileButton, juce::KeyPress (juce::KeyPress::downKey)), f.view.get());
    EXPECT_EQ (f.session->getModel().selectedRow, 1);

    EXPECT_EQ (createPresetXml ({ f.session->getListeningChannels(), f.rows() })->toString(), before);
    EXPECT_EQ (table.getRowControls (0).valueBox.getText(), valueText);
    // Either nothing can be undone or the only step left is the preset's Open, so the arrows
    // recorded no edit.
    EXPECT_FALSE (f.session->canUndo() && f.session->getUndoManager().getUndoDescription() != "Open");
}

TEST (TranslatorViewKeys, DeleteRemovesTheSelectedStrokesAndUndoRedoKeysTakeItBack)
{
    // Delete and Backspace each get a fresh fixture, so the second pass starts from the same
    // opened preset.
    for (const auto removeKey : { juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
    {
        ViewFixture f;
        ASSERT_TRUE (f.session->openPreset (f.writePreset (twoRowPreset(), "two.velmarr.xml")));
        auto& table = f.view->getTable();
        // Click on row 0, then Shift-click on row 1, selects both rows.
        table.selectRow (0, {});
        table.selectRow (1, juce::ModifierKeys::shiftModifier);

        // The channel box lets the key pass and the table removes the inputs of both selected
        // rows.
        EXPECT_EQ (pressKey (table.getRowControls (1).channelBox, juce::KeyPress (removeKey)), &table);
        EXPECT_FALSE (f.rows()[0].input.has_value());
        EXPECT_FALSE (f.rows()[1].input.has_value());
        EXPECT_TRUE (f.session->isModified());

        // Undo is taken by the view, not the table, and it returns the session to its unmodified
        // state after Open.
        EXPECT_EQ (pressKey (table, juce::KeyPress ('z', command, 0)), f.view.get());
        EXPECT_TRUE (f.rows()[0].input.has_value());
        EXPECT_TRUE (f.rows()[1].input.has_value());
        EXPECT_FALSE (f.session->isModified());

        // Both redo keys; the second finds nothing left to redo.
        EXPECT_EQ (pressKey (table, juce::KeyPress ('z', shiftCommand, 0)), f.view.get());
        EXPECT_FALSE (f.rows()[0].input.has_value());
        ASSERT_TRUE (f.session->undo());
        EXPECT_EQ (pressKey (table, juce::KeyPress ('y', command, 0)), f.view.get());
        EXPECT_FALSE (f.rows()[1].input.has_value());
        EXPECT_FALSE (f.session->canRedo());
    }
}

TEST (TranslatorViewKeys, CommandsOfTheKeys)
{
    // Each key paired with the command it must map to; letters match in either case, and an extra
    // modifier or a wrong letter gives none.
    const std::pair<juce::KeyPress, ViewKeyCommand> cases[] = {
        { juce::KeyPress ('z', command, 0), ViewKeyCommand::undo },
        { juce::KeyPress ('Z', command, 0), ViewKeyCommand::undo },
        { juce::KeyPress ('z', shiftCommand, 0), ViewKeyCommand::redo },
        { juce::KeyPress ('Z', shiftCommand, 0), ViewKeyCommand::redo },
        { juce::KeyPress ('y', command, 0), ViewKeyCommand::redo },
        { juce::KeyPress ('n', command, 0), ViewKeyCommand::newPreset },
        { juce::KeyPress ('o', command, 0), ViewKeyCommand::openPreset },
        { juce::KeyPress ('s', command, 0), ViewKeyCommand::savePreset },
        { juce::KeyPress ('s', shiftCommand, 0), ViewKeyCommand::savePresetAs },
        { juce::KeyPress ('S', shiftCommand, 0), ViewKeyCommand::savePresetAs },
        { getPanicKey(), ViewKeyCommand::panic },
        { juce::KeyPress (juce::KeyPress::escapeKey), ViewKeyCommand::stopLearning },
        // Keys that do nothing here: plain letters, Alt, Shift with the wrong letter.
        { juce::KeyPress ('z'), ViewKeyCommand::none },
        { juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::altModifier, 0), ViewKeyCommand::none },
        { juce::KeyPress ('y', shiftCommand, 0), ViewKeyCommand::none },
        { juce::KeyPress ('n', shiftCommand, 0), ViewKeyCommand::none },
        { juce::KeyPress (juce::KeyPress::escapeKey, command, 0), ViewKeyCommand::none },
        { juce::KeyPress (juce::KeyPress::downKey, command, 0), ViewKeyCommand::none },
        { juce::KeyPress (juce::KeyPress::pageDownKey, command, 0), ViewKeyCommand::nextSong },
        { juce::KeyPress (juce::KeyPress::pageUpKey, command, 0), ViewKeyCommand::previousSong },
        { juce::KeyPress (juce::KeyPress::pageDownKey), ViewKeyCommand::none }, // the table's own key
        { juce::KeyPress (juce::KeyPress::pageDownKey, shiftCommand, 0), ViewKeyCommand::none },
    };

    // The key's text description is printed on a failure so the bad case can be found.
    for (const auto& [key, expected] : cases)
        EXPECT_EQ (viewKeyCommandFor (key), expected) << key.getTextDescription();
}

TEST (TranslatorViewKeys, FileKeysRunTheFileCommandsAndEscapeStopsLearning)
{
    ViewFixture f;
    auto& table = f.view->getTable();

    // Without a current preset, Save asks where, like Save As.
    for (const auto& key : { juce::KeyPress ('o', command, 0), juce::KeyPress ('s', command, 0), juce::KeyPress ('s', shiftCommand, 0) })
        EXPECT_EQ (pressKey (table, key), f.view.get());

    ASSERT_EQ (f.dialogs.size(), 3u);
    EXPECT_FALSE (f.dialogs[0].saving);
    EXPECT_TRUE (f.dialogs[1].saving);
    EXPECT_TRUE (f.dialogs[2].saving);

    const auto file = f.writePreset (twoRowPreset(), "two.velmarr.xml");
    f.view->openPresetChosen (file);
    // Command-N clears the current preset path and the rows, so row 0 loses the input the opened
    // file gave it.
    EXPECT_EQ (pressKey (table, juce::KeyPress ('n', command, 0)), f.view.get());
    EXPECT_TRUE (f.session->getCurrentPresetPath().isEmpty());
    EXPECT_FALSE (f.rows()[0].input.has_value());

    // Escape is the view's only while a row learns.
    EXPECT_EQ (pressKey (table, juce::KeyPress (juce::KeyPress::escapeKey)), nullptr);
    table.onLearnClicked (4);
    EXPECT_EQ (pressKey (table.getRowControls (4).learnButton, juce::KeyPress (juce::KeyPress::escapeKey)), f.view.get());
    EXPECT_FALSE (f.session->getModel().learningRow.has_value());
    EXPECT_EQ (table.getRowControls (4).learnButton.getButtonText(), "Learn");
}

TEST (TranslatorViewTitle, NamesThePresetAndWhetherItsFileHoldsTheWorkingState)
{
    // An empty name with no changes gives just the application name; an empty name with changes
    // gives Untitled.
    const std::tuple<const char*, bool, const char*> texts[] = {
        { "", false, "Velmarr" },
        { "", true, "Velmarr - Untitled (modified)" },
        { "Pads", false, "Velmarr - Pads" },
        { "Pads", true, "Velmarr - Pads (modified)" },
    };

    for (const auto& [name, modified, title] : texts)
        EXPECT_EQ (makeWindowTitle (name, modified), title);

    ViewFixture f;
    juce::StringArray told;
    // The handler records only titles that differ from the last one told.
    f.view->onWindowTitleChanged = [&] (const juce::String& title) { told.add (title); };
    EXPECT_EQ (f.view->getWindowTitle(), "Velmarr");

    // Trace: opening Pads gives "Velmarr - Pads"; the first edit adds "(modified)"; the second
    // edit keeps that title and is not told; the first undo still leaves one edit; the second undo
    // returns to "Velmarr - Pads". Three titles in all.
    f.view->openPresetChosen (f.writePreset (twoRowPreset(), "Pads.velmarr.xml"));
    f.view->getTable().onOutputChannelsChanged ({ { 0, 3 } });
    f.view->getTable().onOutputChannelsChanged ({ { 0, 4 } }); // no new title, so not told
    EXPECT_TRUE (f.view->keyPressed (juce::KeyPress ('z', command, 0)));
    EXPECT_TRUE (f.view->keyPressed (juce::KeyPress ('z', command, 0)));
    EXPECT_EQ (told, juce::StringArray ("Velmarr - Pads", "Velmarr - Pads (modified)", "Velmarr - Pads"));
}

TEST (TranslatorViewTooltips, ControlsThatDoNotExplainThemselvesAndEachColumnHaveOne)
{
    ViewFixture f;
    auto& menuBar = f.view->getMenuBar();
    auto& table = f.view->getTable();

    // The first and last learn buttons (rows 0 and 126) and channel buttons 1 and 16 all carry a
    // tooltip.
    for (auto* client : std::initializer_list<juce::SettableTooltipClient*> {
             &menuBar.tempoDisplay, &menuBar.tempoButton, &menuBar.selectToSendToggle, &menuBar.noteChannelButton,
             &table.getRowControls (0).learnButton, &table.getRowControls (126).learnButton,
             f.view->getChannelFilterPanel().getChannelButton (1), f.view->getChannelFilterPanel().getChannelButton (16) })
        EXPECT_TRUE (client->getTooltip().isNotEmpty());

    EXPECT_TRUE (menuBar.midiInButton.getTooltip().isNotEmpty());
    EXPECT_NE (menuBar.midiInButton.getTooltip(), menuBar.midiOutButton.getTooltip());
    EXPECT_NE (f.view->getChannelFilterPanel().getChannelButton (1)->getTooltip(),
               f.view->getChannelFilterPanel().getChannelButton (2)->getTooltip());

    // The headers: one text per column, found by where the pointer is; none over the rows.
    const auto layout = table.getLayout();
    juce::StringArray headers;

    // Each header cell's centre gives its column's text, and a point 1 px in from its right edge
    // and 2 px down gives that column's text as well.
    for (const auto column : { TableColumn::number, TableColumn::input, TableColumn::messageType, TableColumn::value, TableColumn::channel })
    {
        const auto cell = layout.cell (column, layout.header.getY());
        EXPECT_EQ (table.getTooltipAt (cell.getCentre()), MidiTranslatorTable::getColumnTooltip (column));
        headers.addIfNotAlreadyThere (table.getTooltipAt ({ cell.getRight() - 1, cell.getY() + 2 }));
    }

    // Five distinct, non-empty texts: no two columns share one and none of the probed points falls
    // in a gap.
    EXPECT_EQ (headers.size(), 5);
    EXPECT_FALSE (headers.contains ({}));
    // A point in the rows area under a header has no tooltip.
    EXPECT_TRUE (table.getTooltipAt (layout.cell (TableColumn::value, layout.rows.getY()).getCentre()).isEmpty());
}
