/*
 * Tests the feedback submenu of a row's input menu. feedbackFor turns a chosen item id into the
 * new FeedbackSettings for a row, or nothing. makeFeedbackMenu and addFeedbackMenu build the ticks
 * and decide whether the submenu is enabled. A session over virtual devices checks that the table
 * applies a choice to every selected row as one undoable edit. tableRows::update is checked for
 * which rows it marks for repainting.
 */
#include "DeviceTestSupport.h"
#include "ManualBatchTimer.h"
#include "menubar/FeedbackMenu.h"
#include "session/TranslatorSession.h"
#include "table/TableRowContent.h"
#include "view/MidiTranslatorView.h"

#include <gtest/gtest.h>

namespace velmarr
{
namespace
{
    namespace menus = cellMenus;

    // A Note input on the "Pads" device, with feedback left at its default settings.
    Mapping padRow()
    {
        Mapping row;
        row.input = MidiMessageKey { MidiMessageType::Note, 36, 10, {} };
        row.inputDevice = "Pads";
        return row;
    }

    TEST (FeedbackMenu, EachItemChangesItsSettingAndTurnsFeedbackOn)
    {
        // Two outputs, so firstFeedbackOutputItemId + 2 names none of them.
        const std::vector<juce::String> outputs { "Pads", "Lights" };
        auto row = padRow();
        row.feedback.device = "Lights";

        struct Case
        {
            const char* what;
            int itemId;
            std::function<void (FeedbackSettings&)> expected;
        };

        // Each case copies the row's settings and applies one change along with enabled = true.
        // Offsets carry values, for example first on-value id + 5 gives onValue 5, and the first
        // output id picks "Pads".
        const Case cases[] {
            { "switched on", menus::feedbackOnItemId, [] (FeedbackSettings& f) { f.enabled = true; } },
            { "the input's device", menus::feedbackToInputDeviceItemId, [] (FeedbackSettings& f) { f.enabled = true; f.device = {}; } },
            { "the first output", menus::firstFeedbackOutputItemId, [] (FeedbackSettings& f) { f.enabled = true; f.device = "Pads"; } },
            { "an on value", menus::firstFeedbackOnValueItemId + 5, [] (FeedbackSettings& f) { f.enabled = true; f.onValue = 5; } },
            { "an off value", menus::firstFeedbackOffValueItemId + 127, [] (FeedbackSettings& f) { f.enabled = true; f.offValue = 127; } },
            { "send again", menus::feedbackAfterReleaseItemId, [] (FeedbackSettings& f) { f.enabled = true; f.sendAfterRelease = true; } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            auto expected = row.feedback;
            c.expected (expected);
            const auto chosen = menus::feedbackFor (c.itemId, row, outputs);
            ASSERT_TRUE (chosen.has_value());
            EXPECT_TRUE (*chosen == expected);
        }

        // Switching it off keeps the other settings for the next time.
        row.feedback.enabled = true;
        // With feedback already on, the on item switches it off but keeps the device "Lights". Ids
        // of other groups, +2 past the outputs, +128 past the top off value, and 0 all return no
        // value.
        const auto off = menus::feedbackFor (menus::feedbackOnItemId, row, outputs);
        ASSERT_TRUE (off.has_value());
        EXPECT_FALSE (off->enabled);
        EXPECT_EQ (off->device, "Lights");

        // Items of other groups, an output beyond the list and dismissing change nothing.
        for (const auto id : { 0, 1, 21, 31, 401, menus::firstFeedbackOutputItemId + 2, menus::firstFeedbackOffValueItemId + 128 })
            EXPECT_FALSE (menus::feedbackFor (id, row, outputs).has_value()) << id;
    }

    TEST (FeedbackMenu, OfferedOnlyToRowsWhoseInputCanBeAnsweredWithTheRowsChoicesTicked)
    {
        const auto ticked = [] (const juce::PopupMenu& menu, int id) {
            // The second argument makes the iterator descend into submenus. An id that is never
            // found counts as unticked.
            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
                if (it.getItem().itemID == id)
                    return it.getItem().isTicked;

            return false;
        };

        auto row = padRow();
        row.feedback.enabled = true;
        row.feedback.onValue = 5;
        // With no device set, "The input's device" is ticked rather than the first output. The
        // default off value ticks the item at offset 0.
        const auto menu = menus::makeFeedbackMenu (row, { "Pads", "Lights" });
        EXPECT_TRUE (ticked (menu, menus::feedbackOnItemId));
        EXPECT_TRUE (ticked (menu, menus::feedbackToInputDeviceItemId));
        EXPECT_FALSE (ticked (menu, menus::firstFeedbackOutputItemId));
        EXPECT_TRUE (ticked (menu, menus::firstFeedbackOnValueItemId + 5));
        EXPECT_TRUE (ticked (menu, menus::firstFeedbackOffValueItemId));

        const auto submenuEnabled = [] (const Mapping& r) {
            juce::PopupMenu rowMenu;
            // No outputs are passed. Only the enabled state of the first submenu item is read.
            menus::addFeedbackMenu (rowMenu, r, {});

            for (juce::PopupMenu::MenuItemIterator it (rowMenu); it.next();)
                if (it.getItem().subMenu != nullptr)
                    return it.getItem().isEnabled;

            return false;
        };

        auto program = padRow();
        program.input->type = MidiMessageType::PC;
        auto noInput = padRow();
        noInput.input.reset();
        auto knob = padRow();
        knob.input->type = MidiMessageType::CC;

        // Note and CC inputs can be answered, so their submenu is enabled. A PC input or a row
        // with no input gets it disabled.
        EXPECT_TRUE (submenuEnabled (padRow()));
        EXPECT_TRUE (submenuEnabled (knob));
        EXPECT_FALSE (submenuEnabled (program));
        EXPECT_FALSE (submenuEnabled (noInput));
    }

    TEST (FeedbackMenu, TheRowMenuOffersEveryOutputAndEditsTheRowsForEditUndoably)
    {
        testing::TemporaryAppDataFolder appData;
        testing::VirtualDeviceFolder devices;
        devices.addReplay ("Keys", "100000 90 3C 64\n");
        // An empty "Pads.out" file makes "Pads" an output that exists without being chosen.
        devices.temporary.file ("Pads.out").create(); // an output not chosen under MIDI Out
        TranslatorSession::Options options;
        options.batchTimer = std::make_unique<ManualBatchTimer>();
        options.devices = devices.createLayer();
        TranslatorSession session (std::move (options));

        PresetState state;
        // Rows 2 and 3 differ only in the input value, 36 against 38.
        state.rows[2] = padRow();
        state.rows[3] = padRow();
        state.rows[3].input->value = 38;
        const auto file = devices.temporary.file ("Pads.velmarr.xml");
        ASSERT_TRUE (writePresetFile (state, file));
        ASSERT_TRUE (session.openPreset (file).wasOk());

        MidiTranslatorView view (session);
        auto& table = view.getTable();
        table.selectRow (2, {});
        // Shift-selecting row 3 after row 2 puts both in the edit.
        table.selectRow (3, juce::ModifierKeys::shiftModifier);

        std::vector<juce::String> offered;
        const auto rowMenu = table.makeInputMenu (2);

        // Output items lie in the id range from the first output id up to the first on-value id.
        for (juce::PopupMenu::MenuItemIterator it (rowMenu, true); it.next();)
            if (it.getItem().itemID >= menus::firstFeedbackOutputItemId && it.getItem().itemID < menus::firstFeedbackOnValueItemId)
                offered.push_back (it.getItem().text);

        EXPECT_NE (std::find (offered.begin(), offered.end(), "Pads"), offered.end());

        // Choosing through row 2 also edits the selected row 3. With no device set, feedback goes
        // to the input device "Pads", which is then opened.
        table.handleInputMenuResult (2, menus::feedbackOnItemId);
        EXPECT_TRUE (session.getModel().rows[2].feedback.enabled);
        EXPECT_TRUE (session.getModel().rows[3].feedback.enabled);
        EXPECT_EQ (session.getFeedback().getDestinationOf (3), "Pads");
        EXPECT_TRUE (session.getFeedback().isDestinationOpen ("Pads"));

        // One undo reverts both rows, so the change was recorded as a single edit.
        ASSERT_TRUE (session.undo());
        EXPECT_FALSE (session.getModel().rows[2].feedback.enabled);
        EXPECT_FALSE (session.getModel().rows[3].feedback.enabled);
    }

    TEST (FeedbackMenu, TheTableKeepsWhatTheMenuShowsAndRepaintsTheMarkedNumber)
    {
        std::vector<Mapping> shown ((size_t) mappingRowCount);
        auto changed = shown;
        changed[5].feedback.enabled = true;    // the number's mark
        changed[6].inputDevice = "Pads";       // the menu's "The input's device"
        changed[7].feedback.device = "Lights"; // the menu's tick, with feedback still off

        // Only row 5 counts, because only the feedback mark changes the number cell. Rows 6 and 7
        // are still copied into what is shown.
        EXPECT_EQ (tableRows::update (shown, changed).count(), 1u);
        // After the update, row 5's number cell differs from that of the default row 4.
        EXPECT_FALSE (tableRows::sameNumberCell (shown[4], shown[5]));
        EXPECT_EQ (shown[6].inputDevice, "Pads");
        EXPECT_EQ (shown[7].feedback.device, "Lights");
    }

} // namespace
} // namespace velmarr
