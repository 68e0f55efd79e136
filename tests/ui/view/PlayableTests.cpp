// The row's note length in its menu and its mark, Preferences, the hint for a
// row that translates nothing yet, and Panic within reach.

#include "ManualBatchTimer.h"
#include "MenuItems.h"
#include "QuietXErrors.h"
#include "SessionTestSupport.h"
#include "ReferenceImages.h"
#include "TableFixture.h"
#include "dialogs/PreferencesPanel.h"
#include "table/NoteLengthMenu.h"
#include "table/TableCellMenus.h"
#include "table/TableRowContent.h"
#include "view/MidiTranslatorView.h"
#include "view/PanicShortcut.h"

#include <gtest/gtest.h>

using namespace velmarr;
using namespace velmarr::testing;
using velmarr::test::itemsOf;
using velmarr::test::MenuItemInfo;
using velmarr::test::tickedIds;

namespace menus = velmarr::cellMenus;

namespace
{
/** A session on virtual devices with the virtual output chosen, shown by a view. */
struct PlayFixture
{
    // Windows open in these tests, so X errors are ignored as the application ignores them.
    PlayFixture()
    {
        ignoreXErrorsLikeTheApplication(); // windows of their own open here
        devices.addReplay ("Keys", "100000 90 3C 64\n");
        layer = devices.createLayer();
        TranslatorSession::Options options;
        options.batchTimer = std::make_unique<ManualBatchTimer>();
        options.devices = layer;
        session = std::make_unique<TranslatorSession> (std::move (options));
        // The virtual output is chosen before the view exists, so Panic and pass-through in these
        // tests reach the log.
        session->chooseOutputDevice (virtualOutput);
        view = std::make_unique<MidiTranslatorView> (*session);
    }

    ~PlayFixture()
    {
        view.reset();
        session.reset();
    }

    const std::vector<Mapping>& rows() const { return session->getModel().rows; }

    TemporaryAppDataFolder appData;
    VirtualDeviceFolder devices;
    std::shared_ptr<VirtualMidiDeviceLayer> layer;
    std::unique_ptr<TranslatorSession> session;
    std::unique_ptr<MidiTranslatorView> view;
};

// Builds a row with the given input, output and note length; the default length is automatic.
Mapping rowOf (std::optional<MidiMessageKey> input, MidiMessageKey output, NoteLength length = NoteLength::automatic)
{
    Mapping row;
    row.input = input;
    row.output = output;
    row.noteLength = length;
    return row;
}

template <typename ComponentType>
ComponentType* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    // Counts down from the last desktop component, so the most recently added match is found
    // first.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
            return c;

    return nullptr;
}

template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    // Depth-first search that also matches the starting component itself.
    if (auto* c = dynamic_cast<ComponentType*> (&parent))
        return c;

    for (auto* child : parent.getChildren())
        if (auto* found = findChild<ComponentType> (*child))
            return found;

    return nullptr;
}
} // namespace

//==============================================================================
TEST (NoteLengthMenu, TicksWhatEveryRowHasAndGreysOutWhileHeldWhereNoRowCanHold)
{
    // Two rows that can hold a note, one with a controller output and one with a program change
    // input.
    const auto noteRow = rowOf (noteKey (36), noteKey (60)), heldRow = rowOf (noteKey (36), noteKey (60), NoteLength::held),
               controllerOutput = rowOf (noteKey (36), ccKey (20)), programInput = rowOf (MidiMessageKey { MidiMessageType::PC, 3, 1, {} }, noteKey (60));

    struct Case
    {
        const char* what;
        std::vector<const Mapping*> rows;
        bool automaticTicked, heldTicked, heldEnabled;
    };

    // Automatic or While held is ticked only when every row has it; While held is enabled when at
    // least one row can hold.
    const Case cases[] = {
        { "a note row", { &noteRow }, true, false, true },
        { "a held row", { &heldRow }, false, true, true },
        { "held and automatic", { &heldRow, &noteRow }, false, false, true },
        { "a controller output", { &controllerOutput }, true, false, false },
        { "a program input", { &programInput }, true, false, false },
        { "one of two can hold", { &controllerOutput, &noteRow }, true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::PopupMenu menu;
        menus::addNoteLengthItems (menu, c.rows);
        const auto items = itemsOf (menu);
        // Three items are expected: the heading, Automatic and While held, since a separator does
        // not count as an item.
        ASSERT_EQ (items.size(), 3u); // a separator opens no menu
        EXPECT_EQ (items[0].text, "Note length");
        EXPECT_EQ (items[1], (MenuItemInfo { menus::automaticLengthItemId, "Automatic (100 ms)", true, c.automaticTicked, false }));
        EXPECT_EQ (items[2], (MenuItemInfo { menus::heldLengthItemId, "While held", c.heldEnabled, c.heldTicked, false }));
    }

    EXPECT_EQ (menus::noteLengthFor (menus::heldLengthItemId), NoteLength::held);
    EXPECT_EQ (menus::noteLengthFor (menus::automaticLengthItemId), NoteLength::automatic);

    // Any id that is not a length item, 0 included, maps to no length.
    for (const auto id : { 0, menus::followItemId, menus::removeStrokeItemId })
        EXPECT_FALSE (menus::noteLengthFor (id).has_value()) << id;
}

TEST_F (TableTest, TheChosenNoteLengthCoversTheRowsForEditAndIsPainted)
{
    std::vector<std::pair<std::vector<int>, NoteLength>> changes;
    // Records each change as the rows it covers with the chosen length.
    table.onNoteLengthChanged = [&changes] (std::vector<int> rows, NoteLength length) { changes.emplace_back (rows, length); };

    auto rows = makeRows (6);
    rows[3].noteLength = NoteLength::held;
    table.setMappings (rows, 0);

    // Rows 2 to 4 are selected; the right click lands at rowsTop + 3 * 30 + 15, the middle of row
    // 3 with 30 px rows, inside the selection.
    selectRange (2, 4);
    table.mouseDown (mouseEvent (table, { 200, rowsTop + 3 * 30 + 15 }, right));
    auto launch = table.takeLaunch();
    const auto items = itemsOf (launch.menu);
    EXPECT_TRUE (std::any_of (items.begin(), items.end(), [] (const MenuItemInfo& i) { return i.id == menus::heldLengthItemId && i.enabled; }));

    // The held choice covers all three selected rows; a result for row 8 alone covers only row 8.
    launch.onResult (menus::heldLengthItemId);
    table.handleInputMenuResult (8, menus::automaticLengthItemId);
    EXPECT_EQ (changes, (std::vector<std::pair<std::vector<int>, NoteLength>> { { { 2, 3, 4 }, NoteLength::held },
                                                                                { { 8 }, NoteLength::automatic } }));

    // A changed note length repaints its row's number cell, where the mark is.
    std::vector<Mapping> shown ((size_t) mappingRowCount);
    auto changed = shown;
    changed[5].noteLength = NoteLength::held;
    EXPECT_EQ (tableRows::update (shown, changed).count(), 1u);
    EXPECT_FALSE (tableRows::sameNumberCell (shown[4], shown[5]));
}

//==============================================================================
TEST (Preferences, TheDialogShowsAndChangesTheSessionsPreferences)
{
    PlayFixture f;
    // Follow mode, automatic length, and the clear-input flag off, as the dialog must show them.
    f.session->setPreferences ({ ResponseMode::follow, NoteLength::automatic, false });

    const auto file = itemsOf (makeFileMenu());
    EXPECT_TRUE (std::any_of (file.begin(), file.end(), [] (const MenuItemInfo& i) { return i.id == preferencesItemId; }));
    EXPECT_EQ (viewKeyCommandFor (getPreferencesKey()), ViewKeyCommand::preferences);

    // The test owns the returned window and deletes it at the end of the scope.
    std::unique_ptr<juce::DialogWindow> window (f.view->showPreferences());
    ASSERT_NE (window, nullptr);
    auto* panel = findChild<PreferencesPanel> (*window);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getPreferences(), f.session->getPreferences());

    // Combo box ids are the enum value plus one; each change is sent synchronously, so the session
    // holds it at once.
    panel->noteLengthBox.setSelectedId ((int) NoteLength::held + 1);
    panel->picksClearInputToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (f.session->getPreferences(), (Preferences { ResponseMode::follow, NoteLength::held, true }));
    // The view's look and feel is used only for the reference image and is cleared before the
    // panel goes.
    panel->setLookAndFeel (&f.view->getLookAndFeel());
    EXPECT_TRUE (test::matchesReference (test::renderComponent (*panel), "dialog-preferences"));
    panel->setLookAndFeel (nullptr);

    panel->resetFeedbackToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (f.session->getPreferences().resetFeedback);

    // The Panic key works inside the dialog too.
    int panics = 0;
    // Replaces the Panic handler with a counter, then restores none so later tests are not
    // affected.
    panicShortcut::setHandler ([&panics] { ++panics; });
    ASSERT_NE (window->getPeer(), nullptr);
    EXPECT_TRUE (window->getPeer()->handleKeyPress (getPanicKey()));
    EXPECT_EQ (panics, 1);
    panicShortcut::setHandler (nullptr);
}

TEST (Preferences, TheDialogHasTheFrameOfVelmarrsDialogsAndCloses)
{
    PlayFixture f;

    for (const auto byEscape : { false, true })
    {
        SCOPED_TRACE (byEscape ? "Escape" : "Close");
        // The SafePointer turns null once the window deletes itself, which is how closing is
        // detected.
        juce::Component::SafePointer<juce::DialogWindow> window (f.view->showPreferences());
        ASSERT_NE (window, nullptr);
        EXPECT_FALSE (window->isUsingNativeTitleBar());
        auto* panel = findChild<PreferencesPanel> (*window);
        ASSERT_NE (panel, nullptr);

        if (byEscape)
            window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        else
            panel->closeButton.triggerClick();

        // Runs the message loop in 10 ms steps, at most 20 of them, until the window is gone.
        for (int i = 0; i < 20 && window != nullptr; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_EQ (window, nullptr);
    }
}

TEST (Preferences, ARowWithAStrokeAndNoInputShowsAHintInIncomingMessages)
{
    PlayFixture f;
    // Row 3 learns one note and stops, leaving it with a stroke but no input.
    f.session->learnClicked (3);
    f.session->handleIncomingEvent (classified ({ 0x90, 40, 100 }), true);
    f.session->stopLearning();
    f.session->selectRow (3);

    // The hint numbers rows from 1, so index 3 appears as Row 4.
    EXPECT_EQ (f.view->getPreviewPanel().getHint(), "Row 4 translates nothing yet: tick the message that should trigger it");
    EXPECT_TRUE (test::matchesReference (test::renderComponent (f.view->getPreviewPanel()), "preview-row-without-input"));

    // Giving the row its input from the same message clears the hint.
    f.session->assignInputFromMessage ({ 3 }, classified ({ 0x90, 40, 100 }));
    EXPECT_TRUE (f.view->getPreviewPanel().getHint().isEmpty());
}

//==============================================================================
TEST (PanicWithinReach, TheButtonReleasesEverythingAndTheNoticeSaysWhatThenGoes)
{
    PlayFixture f;
    auto& notice = f.view->getPanicNotice();
    EXPECT_FALSE (notice.isVisible());

    // Three note-ons held through pass-through give Panic three notes to release.
    for (const Bytes& key : { Bytes { 0x90, 60, 100 }, Bytes { 0x90, 62, 100 }, Bytes { 0x90, 64, 100 } })
        f.session->handleIncomingEvent (classified (key), false); // held through pass-through

    f.view->getMenuBar().panicButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the click is delivered asynchronously
    EXPECT_TRUE (notice.isVisible());
    EXPECT_EQ (notice.getText(), "Panic: 3 notes released, all channels reset");
    EXPECT_EQ (VirtualDeviceFolder::loggedMessages (*f.layer).back(), (Bytes { 0xBF, 64, 0 }));

    // A Panic from elsewhere (the tray) says so too.
    f.session->panic();
    EXPECT_EQ (notice.getText(), "Panic: 0 notes released, all channels reset");

    // Calling the timer callback by hand stands for its time running out, and hides the notice.
    notice.timerCallback(); // the time is over
    EXPECT_FALSE (notice.isVisible());
}

TEST (PanicWithinReach, TheKeyWorksInTheShapingEditor)
{
    PlayFixture f;
    auto preset = twoRowPreset();
    // The preset file is written to the app data folder and opened in one step.
    ASSERT_TRUE (f.session->openPreset ([&] {
        const auto file = f.appData.file ("two.velmarr.xml");
        EXPECT_TRUE (writePresetFile (preset, file));
        return file;
    }()));
    f.session->handleIncomingEvent (classified ({ 0x90, 50, 100 }), false);

    // The editor opens inside the window, as in the application.
    f.view->setSize (1237, 800);
    f.view->addToDesktop (0);
    f.view->setVisible (true);
    f.view->getTable().showShapingEditor (0);
    auto* box = findChild<juce::CallOutBox> (*f.view);
    ASSERT_NE (box, nullptr);
    ASSERT_NE (box->getPeer(), nullptr);
    if (auto* editor = findChild<OutputShapingEditor> (*box))
        editor->grabKeyboardFocus();

    // Whatever has the focus inside the editor, the key reaches the Panic.
    EXPECT_TRUE (box->getPeer()->handleKeyPress (getPanicKey()));
    EXPECT_EQ (f.view->getPanicNotice().getText(), "Panic: 1 note released, all channels reset");
    box->dismiss();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the box deletes itself
}

TEST (PanicWithinReach, TheKeyAndTheButtonWorkWhileVelmarrsOwnFileDialogIsOpen)
{
    // The test needs the application's own dialog component, which is shown only when no system
    // dialog is available.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own file dialog is shown here";

    PlayFixture f;
    f.view->addToDesktop (0);
    f.view->setVisible (true);
    auto& notice = f.view->getPanicNotice();
    f.session->handleIncomingEvent (classified ({ 0x90, 60, 100 }), false); // held through pass-through

    // Opens the application's own save dialog as the modal component, with one note held.
    f.view->savePresetAs();
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (dialog->getPeer(), nullptr);

    // The key, wherever the dialog has the focus (its name box).
    EXPECT_TRUE (dialog->getPeer()->handleKeyPress (getPanicKey()));
    EXPECT_EQ (notice.getText(), "Panic: 1 note released, all channels reset");

    // A press on the red button behind the dialog, as the window gets it.
    f.session->handleIncomingEvent (classified ({ 0x90, 62, 100 }), false);
    auto& button = f.view->getMenuBar().panicButton;
    const auto centre = f.view->getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
    // Sends a raw event to the view's peer at the button's centre, as the window would get it even
    // behind the modal dialog.
    const auto mouse = [&f, centre] (juce::ModifierKeys buttons) {
        f.view->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, buttons,
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             juce::Time::currentTimeMillis());
    };
    // Press then release: a left button down, then no buttons.
    mouse (juce::ModifierKeys::leftButtonModifier);
    mouse ({});
    EXPECT_EQ (notice.getText(), "Panic: 1 note released, all channels reset");
    EXPECT_EQ (VirtualDeviceFolder::loggedMessages (*f.layer).back(), (Bytes { 0xBF, 64, 0 }));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), dialog); // still open

    // Ends the modal state and lets the loop run so the dialog can be taken down.
    dialog->exitModalState (0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

TEST (PopupsInTheWindow, TheTempoPopUpOpensInsideTheWindowWithoutARectangleAround)
{
    // A window of its own would be drawn opaque on a desktop without a
    // compositor: the box's shadow and corners as a black rectangle.
    PlayFixture f;
    f.view->addToDesktop (0);
    f.view->setVisible (true);
    // Opens the tempo pop-up; the message loop runs so the asynchronous click is delivered.
    f.view->getMenuBar().tempoButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // the click is delivered asynchronously

    auto* box = findChild<juce::CallOutBox> (*f.view);
    ASSERT_NE (box, nullptr);
    // The box is a child of the view and not a desktop window, and no call-out box exists on the
    // desktop.
    EXPECT_FALSE (box->isOnDesktop());
    EXPECT_EQ (findOnDesktop<juce::CallOutBox>(), nullptr);
    box->dismiss();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
