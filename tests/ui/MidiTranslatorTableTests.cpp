/*
 * Drives MidiTranslatorTable directly: its layout arithmetic, selection by mouse and keys, the
 * combo boxes of each row, the cell menus, and how setMappings refreshes the table. RecordingTable
 * overrides launchMenu so menus are kept with their options and result callback instead of being
 * shown, and Recorder stores every table callback in vectors. TableTest sizes the table to the
 * design size and loads 127 empty rows before each test. Tests then click, press keys or set boxes
 * and check the selection, the current row and the edits reported, which cover the whole selection
 * when the edited row is part of it.
 */
#include "EventTestSupport.h"
#include "MenuItems.h"
#include "ui/MidiTranslatorTable.h"

#include <gtest/gtest.h>

#include <utility>

using velmarr::Mapping;
using velmarr::MidiMessageEvent;
using velmarr::MidiMessageKey;
using velmarr::MidiMessageType;
using velmarr::MidiTranslatorTable;
using velmarr::OutputValueMode;
using Column = MidiTranslatorTable::Column;

namespace
{
    // The default window's table size; at this size computeLayout gives a 28 px header and a 499
    // px rows band.
    constexpr int designWidth = 1237;
    constexpr int designHeight = 547;

    // At the design size the rows band starts at y 38 (10 margin + 28 header).
    constexpr int rowsTop = 38;

    const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
    const juce::ModifierKeys middle { juce::ModifierKeys::middleButtonModifier };
    // Shift and Ctrl together are expected to act as Shift alone.
    const juce::ModifierKeys shiftClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
    const juce::ModifierKeys ctrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
    const juce::ModifierKeys shiftCtrlClick { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier
                                              | juce::ModifierKeys::ctrlModifier };

    using velmarr::testing::event;

    /** 127 rows, the first `learned` of them with CC input k + 1 and a one-message stroke. */
    std::vector<Mapping> makeRows (int learned = 0)
    {
        // Always mappingRowCount rows; rows past learned keep their default values.
        std::vector<Mapping> rows ((size_t) velmarr::mappingRowCount);

        for (int k = 0; k < learned; ++k)
        {
            auto& row = rows[(size_t) k];
            row.stroke = { event (MidiMessageType::CC, k + 1, 1, 64) };
            // The input is the key of the row's one stroke message, so row 0 gets CC 1 on channel
            // 1.
            row.input = row.stroke.front().key();
        }

        return rows;
    }

    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<int> position, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        const auto p = position.toFloat();
        // Uses the same component as event and origin with one click, so mouseDown sees a plain
        // single press at position.
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, p, now, 1, false };
    }

    void press (juce::Component& component, juce::ModifierKeys mods)
    {
        // Presses at the centre of the given component, such as a row's combo box, not at the
        // centre of the table.
        component.mouseDown (mouseEvent (component, component.getLocalBounds().getCentre(), mods));
    }

    /** Every callback of the table, recorded. */
    struct Recorder
    {
        // Each vector gains one entry per callback, in call order.
        std::vector<int> selectedRowChanges, learnClicks;
        std::vector<std::pair<std::vector<int>, MidiMessageType>> typeChanges;
        std::vector<std::vector<MidiTranslatorTable::OutputValueEdit>> valueEdits;
        std::vector<std::vector<MidiTranslatorTable::OutputChannelEdit>> channelEdits;
        std::vector<std::vector<int>> removeStrokes;

        void attach (MidiTranslatorTable& table)
        {
            // Sets every callback the tests watch, replacing any already on the table.
            table.onSelectedRowChanged = [this] (int r) { selectedRowChanges.push_back (r); };
            table.onLearnClicked = [this] (int r) { learnClicks.push_back (r); };
            table.onOutputTypeChanged = [this] (std::vector<int> rows, MidiMessageType t) { typeChanges.emplace_back (rows, t); };
            table.onOutputValuesChanged = [this] (auto edits) { valueEdits.push_back (edits); };
            table.onOutputChannelsChanged = [this] (auto edits) { channelEdits.push_back (edits); };
            table.onRemoveStrokes = [this] (std::vector<int> rows) { removeStrokes.push_back (rows); };
        }

        bool empty() const
        {
            return selectedRowChanges.empty() && learnClicks.empty() && typeChanges.empty() && valueEdits.empty()
                && channelEdits.empty() && removeStrokes.empty();
        }
    };

    // Checks that every edit carries expectedMode and returns (row, value) pairs for comparison.
    std::vector<std::pair<int, int>> valuesOf (const std::vector<MidiTranslatorTable::OutputValueEdit>& edits,
                                               OutputValueMode expectedMode)
    {
        std::vector<std::pair<int, int>> result;

        for (const auto& e : edits)
        {
            EXPECT_EQ (e.valueMode, expectedMode) << "row " << e.row;
            result.emplace_back (e.row, e.value);
        }

        return result;
    }

    std::vector<std::pair<int, int>> channelsOf (const std::vector<MidiTranslatorTable::OutputChannelEdit>& edits)
    {
        std::vector<std::pair<int, int>> result;

        for (const auto& e : edits)
            result.emplace_back (e.row, e.channel);

        return result;
    }

    using velmarr::test::itemsOf;

    // The ids of the ticked items in menu order, such as the row's current channel.
    std::vector<int> tickedIds (const juce::PopupMenu& menu)
    {
        std::vector<int> ids;

        for (const auto& item : itemsOf (menu))
            if (item.ticked)
                ids.push_back (item.id);

        return ids;
    }

    /** A table that records the menus it would show instead of opening windows. */
    class RecordingTable : public MidiTranslatorTable
    {
    public:
        // What launchMenu was given: the menu, options such as target and minimum width, and the
        // callback that takes the chosen item id.
        struct Launch
        {
            juce::PopupMenu menu;
            juce::PopupMenu::Options options;
            std::function<void (int)> onResult;
        };

        std::vector<Launch> launches;

        /** The last menu shown, taken from the record. */
        Launch takeLaunch()
        {
            EXPECT_FALSE (launches.empty()) << "no menu was shown";
            // Fails the test when no menu was shown but still returns an empty launch so the
            // caller can go on.
            auto launch = launches.empty() ? Launch {} : launches.back();
            // Cleared so the next take sees only menus opened after this one.
            launches.clear();
            return launch;
        }

    protected:
        void launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                         std::function<void (int)> onResult) override
        {
            // Kept instead of shown, so no pop-up window opens during the test.
            launches.push_back ({ menu, options, std::move (onResult) });
        }
    };

    class TableTest : public ::testing::Test
    {
    protected:
        RecordingTable table;
        Recorder calls;

        void SetUp() override
        {
            // The size is set before the rows so the controls get their design-size bounds.
            table.setSize (designWidth, designHeight);
            table.setMappings (makeRows(), 0);
            calls.attach (table);
        }

        /** A click in the row's number cell. */
        void clickRow (int row, juce::ModifierKeys mods = left)
        {
            // x 30 lies in the number column, and y is the middle of the row, 38 + row × 30 + 15,
            // less the scroll offset; unscrolled, row 2 is at y 113.
            table.mouseDown (mouseEvent (table, { 30, rowsTop + row * 30 + 15 - table.getScrollOffset() }, mods));
        }

        void selectRange (int first, int last)
        {
            // A plain selection and then a Shift selection give first to last. The recorder is
            // reset afterwards so a test sees only its own calls.
            table.selectRow (first, {});
            table.selectRow (last, juce::ModifierKeys::shiftModifier);
            calls = {};
            calls.attach (table);
        }

        MidiTranslatorTable::RowControls& controls (int row) { return table.getRowControls (row); }

        bool rowShown (int row)
        {
            // All four controls of a row must be shown or hidden together; the value box's
            // visibility is returned.
            auto& c = controls (row);
            const auto shown = c.valueBox.isVisible();
            EXPECT_EQ (c.messageTypeBox.isVisible(), shown);
            EXPECT_EQ (c.channelBox.isVisible(), shown);
            EXPECT_EQ (c.learnButton.isVisible(), shown);
            return shown;
        }
    };
}

//==============================================================================
TEST (TableLayout, DesignSizeAndNarrowWidths)
{
    struct Case
    {
        // Expected results of computeLayout for one table size.
        int width, height;
        int headerHeight, rowsHeight, contentWidth;
        std::array<int, 5> columns;
        int dividerX;
        juce::Rectangle<int> scrollBarArea;
    };

    // In these cases the content width is the width less 32 (10 px margins on both sides, a 10 px
    // scroll bar and 2 px before it): 1237 − 32 = 1205, with the bar at x 1217. The rows height is
    // the height − 10 − header − 10, so 547 − 48 = 499. dividerX is 10 + number + input widths, so
    // 10 + 42 + 368 = 420.
    const Case cases[] = {
        // The table in the default window.
        { 1237, 547, 28, 499, 1205, { 42, 368, 231, 366, 198 }, 420, { 1217, 38, 10, 499 } },
        // 34 % of the content is below 300 px: the input section keeps 300 px.
        { 900, 700, 33, 647, 868, { 42, 258, 165, 261, 142 }, 310, { 880, 43, 10, 647 } },
        // 332 px wide or less: 300 px of content, all of it the input section.
        { 332, 547, 28, 499, 300, { 42, 258, 0, 0, 1 }, 310, { 312, 38, 10, 499 } },
        { 200, 100, 28, 52, 168, { 42, 258, 0, 0, 1 }, 310, { 180, 38, 10, 52 } },
        { 0, 0, 28, 0, 0, { 42, 258, 0, 0, 1 }, 310, { 10, 38, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto layout = MidiTranslatorTable::computeLayout (c.width, c.height);
        EXPECT_EQ (layout.headerHeight, c.headerHeight);
        // The rows band starts under the header, at 10 + headerHeight.
        EXPECT_EQ (layout.rows, juce::Rectangle<int> (10, 10 + c.headerHeight, c.contentWidth, c.rowsHeight));
        EXPECT_EQ (layout.header, juce::Rectangle<int> (10, 10, c.contentWidth, c.headerHeight));
        EXPECT_EQ (layout.content.getWidth(), c.contentWidth);
        EXPECT_EQ (layout.columnWidths, c.columns);
        EXPECT_EQ (layout.dividerX, c.dividerX);
        EXPECT_EQ (layout.scrollBarArea, c.scrollBarArea);
        EXPECT_EQ (layout.rowHeight, 30);
    }
}

TEST_F (TableTest, RowControlsAtTheDesignSize)
{
    // Learn strip 73 px at the right of the 368 px input cell; the boxes inset 6 × 4.
    auto& first = controls (0);
    EXPECT_EQ (first.learnButton.getBounds(), juce::Rectangle<int> (352, 42, 63, 22));
    // Each output box is inset 6 px from its column edge and is 12 px narrower. The type box is at
    // 420 + 6 = 426 and 231 − 12 = 219 wide; the channel box is at 420 + 231 + 366 + 6 = 1023.
    EXPECT_EQ (first.messageTypeBox.getBounds(), juce::Rectangle<int> (426, 42, 219, 22));
    EXPECT_EQ (first.valueBox.getBounds(), juce::Rectangle<int> (657, 42, 354, 22));
    EXPECT_EQ (first.channelBox.getBounds(), juce::Rectangle<int> (1023, 42, 186, 22));
    EXPECT_EQ (controls (15).valueBox.getY(), 42 + 15 * 30);

    // 16 whole rows fit in 499 px; the 17th is cut off, so its controls are hidden.
    EXPECT_TRUE (rowShown (15));
    EXPECT_FALSE (rowShown (16));
    EXPECT_TRUE (table.getScrollBar().isVisible());
    // The maximum offset is the height of all 127 rows less the band: 3810 − 499 = 3311.
    EXPECT_EQ (table.getMaxScrollOffset(), 127 * 30 - 499);

    // Scrolled by half a row, row 0 is partly in view and its controls hide.
    table.setScrollOffset (15);
    // At offset 15, row 0 spans y 23 to 53, partly above the band at 38, so it hides. Row 1's box
    // lands at 38 + 30 − 15 + 4 = 57.
    EXPECT_FALSE (rowShown (0));
    EXPECT_TRUE (rowShown (1));
    EXPECT_EQ (controls (1).valueBox.getY(), rowsTop + 30 - 15 + 4);
    EXPECT_EQ (table.rowAtY (rowsTop), 0);
    EXPECT_EQ (table.rowAtY (rowsTop + 15), 1);
    // A point above the rows band is no row.
    EXPECT_EQ (table.rowAtY (rowsTop - 1), -1);
    EXPECT_EQ (table.getScrollBar().getCurrentRangeStart(), 15.0);

    // Layout and scrolling alone must never call back.
    EXPECT_TRUE (calls.empty());
}

TEST_F (TableTest, ScrollingByWheelAndScrollBarStaysInRange)
{
    const auto wheel = [this] (float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        // A wheel move at a point inside the rows band.
        table.mouseWheelMove (mouseEvent (table, { 100, 100 }, {}), details);
    };

    // These steps imply 120 px per unit of deltaY, with negative values scrolling down. 0.0125 ×
    // 120 = 1.5 rounds away from zero to 2, so 60 − 2 = 58.
    wheel (-0.5f);      // down by 60 px
    EXPECT_EQ (table.getScrollOffset(), 60);
    wheel (0.0125f);    // 1.5 px up: half away from zero gives 2
    EXPECT_EQ (table.getScrollOffset(), 58);
    wheel (1.0f);
    // Large moves clamp at 0 and at the maximum offset.
    EXPECT_EQ (table.getScrollOffset(), 0);
    wheel (-100.0f);
    EXPECT_EQ (table.getScrollOffset(), table.getMaxScrollOffset());

    // A fractional scroll bar start rounds to a whole offset, 300.4 to 300. Row 10 then starts
    // exactly at the top of the band and row 9 lies wholly above it.
    table.getScrollBar().setCurrentRangeStart (300.4, juce::sendNotificationSync);
    EXPECT_EQ (table.getScrollOffset(), 300);
    EXPECT_TRUE (rowShown (10));
    EXPECT_FALSE (rowShown (9));
}

TEST_F (TableTest, NoRowsShowsNoControlsAndIgnoresArrows)
{
    // With no mappings every row's controls still exist but stay hidden.
    table.setMappings ({}, 0);

    for (int i = 0; i < velmarr::mappingRowCount; ++i)
        ASSERT_FALSE (rowShown (i)) << i;

    EXPECT_FALSE (table.getScrollBar().isVisible());
    // The down key is still consumed, but the current row stays 0.
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (table.getCurrentRow(), 0);
    EXPECT_TRUE (calls.empty());

    // Drawing with no rows must not touch a row.
    juce::Image image (juce::Image::ARGB, designWidth, designHeight, true);
    juce::Graphics g (image);
    table.paintEntireComponent (g, true);
}

//==============================================================================
TEST_F (TableTest, ClickShiftAndCtrlSelection)
{
    struct Step
    {
        // A negative row stands for a click in the header.
        int row;
        juce::ModifierKeys mods;
    };

    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> selected;
        int current;
    };

    // Each case starts from a plain click on row 0. Shift selects from the anchor, which is the
    // last plain or Ctrl click, to the clicked row, which becomes current. Ctrl toggles one row
    // but never empties the selection. The selection is kept sorted.
    const Case cases[] = {
        { "shift extends from the anchor", { { 2, left }, { 5, shiftClick } }, { 2, 3, 4, 5 }, 5 },
        { "shift upwards", { { 5, left }, { 2, shiftClick } }, { 2, 3, 4, 5 }, 2 },
        { "shift keeps the anchor", { { 5, left }, { 8, shiftClick }, { 3, shiftClick } }, { 3, 4, 5 }, 3 },
        { "ctrl adds in order", { { 7, left }, { 2, ctrlClick }, { 5, ctrlClick } }, { 2, 5, 7 }, 5 },
        { "ctrl removes the current row, which stays current",
          { { 2, left }, { 5, ctrlClick }, { 5, ctrlClick } }, { 2 }, 5 },
        { "ctrl on the only selected row keeps it", { { 4, left }, { 4, ctrlClick } }, { 4 }, 4 },
        { "ctrl moves the anchor", { { 2, left }, { 6, ctrlClick }, { 8, shiftClick } }, { 6, 7, 8 }, 8 },
        { "shift and ctrl act as shift", { { 2, left }, { 9, ctrlClick }, { 4, shiftCtrlClick } }, { 4, 5, 6, 7, 8, 9 }, 4 },
        { "a plain click collapses", { { 2, left }, { 6, shiftClick }, { 4, left } }, { 4 }, 4 },
        { "a click below the last row changes nothing", { { 3, left }, { -5, left } }, { 3 }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Resets rows and selection before each case.
        table.setMappings (makeRows(), 0);
        clickRow (0);

        for (const auto& step : c.steps)
        {
            if (step.row < 0)
                table.mouseDown (mouseEvent (table, { 30, 5 }, step.mods)); // the header
            else
                clickRow (step.row, step.mods);
        }

        EXPECT_EQ (table.selectedRows, c.selected);
        EXPECT_EQ (table.getCurrentRow(), c.current);
    }
}

TEST_F (TableTest, SelectedRowChangedOnlyWhenTheCurrentRowMoves)
{
    // A second click on the current row reports nothing. A second Ctrl click on row 6 removes it
    // from the selection but keeps it current, so again nothing is reported.
    clickRow (3);
    clickRow (3);
    clickRow (6, ctrlClick);
    clickRow (6, ctrlClick);
    EXPECT_EQ (calls.selectedRowChanges, (std::vector<int> { 3, 6 }));
}

TEST_F (TableTest, ArrowKeysMoveTheCurrentRowAndCollapseTheSelection)
{
    // The range 4 to 7 leaves row 7 current, so up moves to row 6 and selects it alone.
    selectRange (4, 7);

    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 6 }));

    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 8 }));
    // One report per move: 6, then 7 and 8.
    EXPECT_EQ (calls.selectedRowChanges, (std::vector<int> { 6, 7, 8 }));

    // With a modifier the table leaves the key alone.
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (table.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (table.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (table.getCurrentRow(), 8);

    // The ends of the table hold; moving past the rows in view scrolls.
    clickRow (0);
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (table.getCurrentRow(), 0);

    // Sixteen downs from row 0 reach row 16, whose bottom at 17 × 30 = 510 is past the 499 px
    // band, so the table scrolls 11 px to show it whole.
    for (int i = 0; i < 16; ++i)
        table.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    EXPECT_EQ (table.getCurrentRow(), 16);
    EXPECT_EQ (table.getScrollOffset(), 17 * 30 - 499);
    EXPECT_TRUE (rowShown (16));
    EXPECT_FALSE (rowShown (0));

    // At the last row, 126, down is consumed but the row stays.
    table.setMappings (makeRows(), 126);
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (table.getCurrentRow(), 126);
}

TEST_F (TableTest, ShiftClickAfterTheRowsShrankUsesTheLastRowAsAnchor)
{
    clickRow (14);
    // Row 14 was the anchor; the rows now shrink to 10 with row 3 current.
    table.setMappings (std::vector<Mapping> (10), 3);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 3 }));

    // The anchor becomes row 9, the last row, not row 3 or row 14, so the range is 6 to 9.
    clickRow (6, shiftClick);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 6, 7, 8, 9 }));
}

TEST_F (TableTest, SetMappingsWithTheSelectionBeyondTheNewCount)
{
    selectRange (5, 20);
    // The current row 20 and the owner's row 50 are both past the 10 new rows. The current row
    // clamps to 9 and the selection keeps only the rows that still exist.
    table.setMappings (std::vector<Mapping> (10), 50);
    EXPECT_EQ (table.getCurrentRow(), 9);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 5, 6, 7, 8, 9 }));

    selectRange (2, 4);
    // With two rows only row 1 is left; both rows fit in the band, so the scroll bar hides.
    table.setMappings (std::vector<Mapping> (2), 7);
    EXPECT_EQ (table.getCurrentRow(), 1);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 1 }));
    EXPECT_FALSE (rowShown (2));
    EXPECT_FALSE (table.getScrollBar().isVisible());

    // The owner's current row inside the selection keeps it; outside it (a
    // message chose another row, learning moved on) it is selected alone, so the
    // rows picked before do not ride along with the next edit. Setters never call back.
    table.setMappings (makeRows(), 0);
    selectRange (2, 4);
    table.setMappings (makeRows(), 3);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 2, 3, 4 }));
    table.setMappings (makeRows(), 9);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 9 }));
    EXPECT_EQ (table.getCurrentRow(), 9);
    EXPECT_TRUE (calls.empty());

    // A current row far down is scrolled into view.
    table.setMappings (makeRows(), 100);
    EXPECT_TRUE (rowShown (100));
    // Row 100 is scrolled just into view at the bottom: 101 × 30 − 499 = 2531.
    EXPECT_EQ (table.getScrollOffset(), 101 * 30 - 499);
    EXPECT_TRUE (calls.empty());
}

//==============================================================================
TEST_F (TableTest, EditsFromARowOfTheSelectionCoverTheWholeSelection)
{
    selectRange (2, 4);

    // sendNotificationSync runs the box's change handler at once, as a user's choice would.
    controls (3).messageTypeBox.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (calls.typeChanges.size(), 1u);
    EXPECT_EQ (calls.typeChanges[0].first, (std::vector<int> { 2, 3, 4 }));
    EXPECT_EQ (calls.typeChanges[0].second, MidiMessageType::CC);

    controls (2).channelBox.setSelectedId (5, juce::sendNotificationSync);
    ASSERT_EQ (calls.channelEdits.size(), 1u);
    EXPECT_EQ (channelsOf (calls.channelEdits[0]), (std::vector<std::pair<int, int>> { { 2, 5 }, { 3, 5 }, { 4, 5 } }));

    // The value is read with the edited row's own type for every row (Note: id 73 is note 72).
    controls (4).valueBox.setSelectedId (73, juce::sendNotificationSync);
    ASSERT_EQ (calls.valueEdits.size(), 1u);
    EXPECT_EQ (valuesOf (calls.valueEdits[0], OutputValueMode::Fixed),
               (std::vector<std::pair<int, int>> { { 2, 72 }, { 3, 72 }, { 4, 72 } }));

    // In Input value mode the value carried is the type's default. The rows are still Note, since
    // no owner applied the type change, so every row gets 60.
    controls (3).valueBox.setSelectedId (MidiTranslatorTable::inputValueItemId, juce::sendNotificationSync);
    EXPECT_EQ (valuesOf (calls.valueEdits.back(), OutputValueMode::InputValue),
               (std::vector<std::pair<int, int>> { { 2, 60 }, { 3, 60 }, { 4, 60 } }));

    // Each edit made its row the current one and kept the selection.
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 2, 3, 4 }));
    EXPECT_EQ (table.getCurrentRow(), 3);
    // Each edit made its own row current in turn: the type on 3, the channel on 2, the value on 4,
    // then the value on 3.
    EXPECT_EQ (calls.selectedRowChanges, (std::vector<int> { 3, 2, 4, 3 }));

    // An edit on a row outside the selection covers that row alone.
    controls (9).channelBox.setSelectedId (16, juce::sendNotificationSync);
    EXPECT_EQ (channelsOf (calls.channelEdits.back()), (std::vector<std::pair<int, int>> { { 9, 16 } }));
    // The edit also collapsed the selection to row 9.
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 9 }));
}

TEST_F (TableTest, EditOnAnUnselectedRowSurvivesTheOwnersRefresh)
{
    // As the translator view does: a new current row refreshes the whole table,
    // which refills every box from the owner's rows before the edit is reported.
    const auto rows = makeRows();
    table.onSelectedRowChanged = [this, rows] (int r) { table.setMappings (rows, r); };

    // The edit is expected intact, so the table must read the box's new choice before it calls
    // onSelectedRowChanged, whose refresh refills the box.
    controls (5).messageTypeBox.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (calls.typeChanges.size(), 1u);
    EXPECT_EQ (calls.typeChanges[0].first, (std::vector<int> { 5 }));
    EXPECT_EQ (calls.typeChanges[0].second, MidiMessageType::CC);

    controls (6).channelBox.setSelectedId (7, juce::sendNotificationSync);
    ASSERT_EQ (calls.channelEdits.size(), 1u);
    EXPECT_EQ (channelsOf (calls.channelEdits[0]), (std::vector<std::pair<int, int>> { { 6, 7 } }));

    controls (7).valueBox.setSelectedId (MidiTranslatorTable::inputValueItemId, juce::sendNotificationSync);
    ASSERT_EQ (calls.valueEdits.size(), 1u);
    EXPECT_EQ (calls.valueEdits[0][0].row, 7);
    EXPECT_EQ (calls.valueEdits[0][0].valueMode, OutputValueMode::InputValue);
}

TEST_F (TableTest, ValueAndChannelPressesKeepTheSelectionAndNeverOpenTheBoxList)
{
    selectRange (2, 4);

    // Every mouse button on a value or channel box opens the table's menu, targeted at that box,
    // instead of the box's own list, and keeps the selection.
    for (auto* box : { &controls (3).valueBox, &controls (3).channelBox })
    {
        for (auto mods : { left, middle, right })
        {
            press (*box, mods);
            EXPECT_FALSE (box->isPopupActive());
            EXPECT_EQ (table.takeLaunch().options.getTargetComponent(), box) << "the table's own menu opens instead";
            EXPECT_EQ (table.selectedRows, (std::vector<int> { 2, 3, 4 }));
        }
    }

    EXPECT_EQ (table.getCurrentRow(), 3);

    // A press on a row outside the selection selects that row alone first...
    press (controls (7).valueBox, left);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 7 }));

    // ...unless Ctrl or Shift is held.
    press (controls (9).channelBox, ctrlClick);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 7, 9 }));

    // A plain right press on row 3, outside the selection of 7 and 9, selects row 3 alone.
    press (controls (3).channelBox, right);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 3 }));

    // The message type box keeps its own list.
    table.launches.clear();
    press (controls (3).messageTypeBox, left);
    EXPECT_TRUE (controls (3).messageTypeBox.isPopupActive());
    EXPECT_TRUE (table.launches.empty());
    // Closes the real list so it does not stay open past the test.
    controls (3).messageTypeBox.hidePopup();
}

TEST_F (TableTest, LearnButtonCollapsesTheSelectionToItsRow)
{
    selectRange (2, 4);
    controls (3).learnButton.onClick();
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 3 }));
    EXPECT_EQ (calls.learnClicks, (std::vector<int> { 3 }));
    EXPECT_EQ (calls.selectedRowChanges, (std::vector<int> { 3 }));
}

TEST_F (TableTest, RightClickOnTheInputCell)
{
    const auto rightClickInput = [this] (int row)
    {
        // x 200 lies in the input column, which spans 52 to 420.
        table.mouseDown (mouseEvent (table, { 200, rowsTop + row * 30 + 15 }, right));
        EXPECT_EQ (itemsOf (table.takeLaunch().menu).front().text, "Remove Stroke");
    };

    // On a selected row the whole selection is affected...
    selectRange (2, 4);
    rightClickInput (3);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 2, 3, 4 }));
    // Item 1 is Remove Stroke and reports the whole selection.
    table.handleInputMenuResult (3, 1);

    // ...on an unselected one, that row alone, selected first.
    rightClickInput (8);
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 8 }));
    table.handleInputMenuResult (8, 1);
    // Item 0, a dismissed menu, reports nothing.
    table.handleInputMenuResult (8, 0);

    EXPECT_EQ (calls.removeStrokes, (std::vector<std::vector<int>> { { 2, 3, 4 }, { 8 } }));

    // A right click elsewhere in a row selects like a left click.
    table.mouseDown (mouseEvent (table, { 30, rowsTop + 5 * 30 + 15 }, right));
    EXPECT_TRUE (table.launches.empty());
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 5 }));
}

//==============================================================================
TEST_F (TableTest, CellMenusHoldTheirItems)
{
    auto rows = makeRows();
    rows[1].output = { MidiMessageType::CC, 30, 4, {} };
    rows[1].valueMode = OutputValueMode::InputValue;
    rows[2].output = { MidiMessageType::PC, 128, 16, {} };
    table.setMappings (rows, 0);

    // The Note menu holds Input value (id 1000), a separator, then 128 notes whose id is the note
    // plus 1, named with note 60 as C3: id 1 is C-2, id 61 is C3, id 128 is G8. An unlearned row's
    // value, 60, ticks id 61.
    const auto note = itemsOf (table.makeValueMenu (0));
    ASSERT_EQ (note.size(), 130u);
    EXPECT_EQ (note[0].id, 1000);
    EXPECT_EQ (note[0].text, "Input value");
    EXPECT_TRUE (note[1].separator);
    EXPECT_EQ (note[2].id, 1);
    EXPECT_EQ (note[2].text, "C-2");
    EXPECT_EQ (note[62].id, 61);
    EXPECT_EQ (note[62].text, "C3");
    EXPECT_EQ (note[129].text, "G8");
    EXPECT_EQ (tickedIds (table.makeValueMenu (0)), (std::vector<int> { 61 }));

    const auto cc = itemsOf (table.makeValueMenu (1));
    // CC items run from id 1 to 127, with the value as text; row 1 is in Input value mode, so id
    // 1000 is ticked.
    ASSERT_EQ (cc.size(), 2u + 127u);
    EXPECT_EQ (cc[2].id, 1);
    EXPECT_EQ (cc.back().id, 127);
    EXPECT_EQ (cc.back().text, "127");
    EXPECT_EQ (tickedIds (table.makeValueMenu (1)), (std::vector<int> { 1000 }));

    const auto pc = itemsOf (table.makeValueMenu (2));
    ASSERT_EQ (pc.size(), 2u + 128u);
    EXPECT_EQ (pc.back().id, 128);
    // PC lists ids 1 to 128, and the set value 128 ticks id 128.
    EXPECT_EQ (tickedIds (table.makeValueMenu (2)), (std::vector<int> { 128 }));

    const auto channels = itemsOf (table.makeChannelMenu (1));
    ASSERT_EQ (channels.size(), 16u);
    EXPECT_EQ (channels[0].id, 1);
    EXPECT_EQ (channels[15].text, "16");
    // Channel ids equal channel numbers, so channel 4 ticks id 4.
    EXPECT_EQ (tickedIds (table.makeChannelMenu (1)), (std::vector<int> { 4 }));

    const auto input = itemsOf (table.makeInputMenu());
    ASSERT_EQ (input.size(), 1u);
    EXPECT_EQ (input[0].id, 1);
    EXPECT_EQ (input[0].text, "Remove Stroke");

    const auto sequential = itemsOf (table.makeSequentialMenu());
    ASSERT_EQ (sequential.size(), 1u);
    EXPECT_EQ (sequential[0].id, 1);
    EXPECT_EQ (sequential[0].text, "Make sequential");

    // Every real item must be enabled.
    for (const auto& menu : { note, cc, pc, channels, input, sequential })
        for (const auto& item : menu)
            EXPECT_TRUE (item.enabled || item.separator);

    // Row 127 is past the last row, so its menu is empty.
    EXPECT_EQ (table.makeValueMenu (127).getNumItems(), 0);
}

TEST_F (TableTest, ValueAndChannelMenuResults)
{
    struct Case
    {
        MidiMessageType type;
        int itemId;
        OutputValueMode mode;
        int value;
    };

    // Id 1000 carries the type's default, 1 for CC and 60 for Note. A Note id is the note plus 1,
    // so 61 gives 60 and 128 gives 127. CC and PC ids are the values themselves.
    const Case cases[] = {
        { MidiMessageType::CC, 1000, OutputValueMode::InputValue, 1 },
        { MidiMessageType::Note, 1000, OutputValueMode::InputValue, 60 },
        { MidiMessageType::Note, 61, OutputValueMode::Fixed, 60 },
        { MidiMessageType::Note, 128, OutputValueMode::Fixed, 127 },
        { MidiMessageType::CC, 127, OutputValueMode::Fixed, 127 },
        { MidiMessageType::PC, 128, OutputValueMode::Fixed, 128 },
    };

    // Row 3 is in the selection, so every result covers rows 2 and 3.
    selectRange (2, 3);

    for (const auto& c : cases)
    {
        calls.valueEdits.clear();
        table.handleValueMenuResult (3, c.type, c.itemId);
        ASSERT_EQ (calls.valueEdits.size(), 1u);
        EXPECT_EQ (valuesOf (calls.valueEdits[0], c.mode),
                   (std::vector<std::pair<int, int>> { { 2, c.value }, { 3, c.value } }));
    }

    table.handleChannelMenuResult (2, 11);
    EXPECT_EQ (channelsOf (calls.channelEdits.back()), (std::vector<std::pair<int, int>> { { 2, 11 }, { 3, 11 } }));

    // Dismissed menus, rows beyond the count and unset callbacks give nothing.
    calls = {};
    calls.attach (table);
    // Id 0 means a dismissed menu; rows 127 and −1 lie outside the rows. None of these may report
    // an edit.
    table.handleValueMenuResult (3, MidiMessageType::CC, 0);
    table.handleChannelMenuResult (3, 0);
    table.handleSequentialMenuResult (3, Column::value, 0);
    table.handleValueMenuResult (127, MidiMessageType::CC, 5);
    table.handleChannelMenuResult (-1, 5);
    EXPECT_TRUE (calls.empty());

    table.onOutputValuesChanged = nullptr;
    // With the callback cleared the call must simply do nothing.
    table.handleValueMenuResult (3, MidiMessageType::CC, 5);
}

TEST_F (TableTest, MakeSequentialSaturatesValuesAndWrapsChannels)
{
    auto rows = makeRows();

    for (int r = 0; r < 20; ++r)
        rows[(size_t) r].output = { MidiMessageType::CC, 5, 1, {} };

    rows[3].output = { MidiMessageType::CC, 126, 15, {} };
    rows[12].output = { MidiMessageType::Note, 60, 1, {} };
    rows[12].valueMode = OutputValueMode::InputValue;
    table.setMappings (rows, 0);

    // From the clicked row's value, laid out from the lowest selected row, saturating.
    selectRange (2, 5);
    // Row 3's value 126 is laid out from row 2, the lowest selected row: 126, 127, then held at
    // 127.
    table.handleSequentialMenuResult (3, Column::value, 1);
    EXPECT_EQ (valuesOf (calls.valueEdits.back(), OutputValueMode::Fixed),
               (std::vector<std::pair<int, int>> { { 2, 126 }, { 3, 127 }, { 4, 127 }, { 5, 127 } }));

    // Channels over 18 rows from 15: 15, 16, 1, 2, ... 16.
    selectRange (3, 20);
    table.handleSequentialMenuResult (3, Column::channel, 1);
    std::vector<std::pair<int, int>> expected;
    // Row 3 + k gets channel (15 + k − 1) mod 16 + 1: k 1 gives 16, k 2 gives 1, and k 17 gives
    // 16.
    for (int k = 0; k < 18; ++k)
        expected.emplace_back (3 + k, (15 + k - 1) % 16 + 1);
    EXPECT_EQ (channelsOf (calls.channelEdits.back()), expected);
    EXPECT_EQ (expected.back().second, 16);

    // A single row in Input value mode becomes Fixed, starting at the type's default.
    clickRow (12);
    // Row 12 is Note, so it starts at 60.
    table.handleSequentialMenuResult (12, Column::value, 1);
    EXPECT_EQ (valuesOf (calls.valueEdits.back(), OutputValueMode::Fixed),
               (std::vector<std::pair<int, int>> { { 12, 60 } }));

    // A right click on an unselected row's box makes that row the selection.
    selectRange (2, 5);
    press (controls (8).valueBox, right);
    EXPECT_EQ (itemsOf (table.takeLaunch().menu).front().text, "Make sequential");
    EXPECT_EQ (table.selectedRows, (std::vector<int> { 8 }));
    // Row 8 alone keeps its CC value 5.
    table.handleSequentialMenuResult (8, Column::value, 1);
    EXPECT_EQ (valuesOf (calls.valueEdits.back(), OutputValueMode::Fixed),
               (std::vector<std::pair<int, int>> { { 8, 5 } }));

    const auto editsBefore = calls.valueEdits.size() + calls.channelEdits.size();
    // The input column and row 200 give no edit.
    table.handleSequentialMenuResult (8, Column::input, 1);
    table.handleSequentialMenuResult (200, Column::value, 1);
    EXPECT_EQ (calls.valueEdits.size() + calls.channelEdits.size(), editsBefore);
}

TEST_F (TableTest, MenusOpenAtTheirTargetsAndTheirResultsComeBackThroughTheShowPath)
{
    auto rows = makeRows();
    rows[3].output = { MidiMessageType::CC, 20, 1, {} };
    table.setMappings (rows, 0);

    struct Case
    {
        juce::Component* target;
        juce::ModifierKeys mods;
        int minimumWidth;
        const char* firstItem;
    };

    // Left presses open the value or channel list at minimum widths 160 and 92; right presses open
    // the 168 px Make sequential menu.
    const Case cases[] = {
        { &controls (3).valueBox, left, 160, "Input value" },
        { &controls (3).channelBox, left, 92, "1" },
        { &controls (3).valueBox, right, 168, "Make sequential" },
        { &controls (3).channelBox, right, 168, "Make sequential" },
    };

    for (const auto& c : cases)
    {
        press (*c.target, c.mods);
        const auto launch = table.takeLaunch();
        EXPECT_EQ (launch.options.getTargetComponent(), c.target);
        EXPECT_EQ (launch.options.getTargetScreenArea(), c.target->getScreenBounds());
        EXPECT_EQ (launch.options.getMinimumWidth(), c.minimumWidth);
        EXPECT_EQ (launch.options.getStandardItemHeight(), 30);
        EXPECT_EQ (itemsOf (launch.menu).front().text, c.firstItem);
    }

    const auto inputClick = juce::Point<int> (200, rowsTop + 3 * 30 + 10);
    table.mouseDown (mouseEvent (table, inputClick, right));
    const auto input = table.takeLaunch();
    EXPECT_EQ (input.options.getTargetComponent(), &table);
    // The input menu has no control to anchor to, so it targets the table with a 1 × 1 area at the
    // click's screen position.
    EXPECT_EQ (input.options.getTargetScreenArea(),
               juce::Rectangle<int> (1, 1).withPosition (table.localPointToGlobal (inputClick)));
    EXPECT_EQ (input.options.getMinimumWidth(), 150);
    EXPECT_EQ (input.options.getStandardItemHeight(), 30);

    // The value menu keeps the type the row had when it opened.
    press (controls (3).valueBox, left);
    const auto valueMenu = table.takeLaunch();
    rows[3].output = { MidiMessageType::Note, 60, 1, {} };
    table.setMappings (rows, 3);
    // The row is Note by now, yet result 5 is read as CC, giving 5; read as Note it would give 4.
    valueMenu.onResult (5);
    ASSERT_EQ (calls.valueEdits.size(), 1u);
    EXPECT_EQ (valuesOf (calls.valueEdits[0], OutputValueMode::Fixed), (std::vector<std::pair<int, int>> { { 3, 5 } }));

    // A dismissed menu gives nothing.
    valueMenu.onResult (0);
    EXPECT_EQ (calls.valueEdits.size(), 1u);

    // The kept input menu still reports row 3, the row it was opened on.
    input.onResult (1);
    EXPECT_EQ (calls.removeStrokes, (std::vector<std::vector<int>> { { 3 } }));

    // A table destroyed while its menu was open ignores the result.
    std::vector<int> removed;
    auto doomed = std::make_unique<RecordingTable>();
    doomed->setSize (designWidth, designHeight);
    doomed->onRemoveStrokes = [&removed] (std::vector<int> r) { removed = r; };
    doomed->showInputMenu (0, {});
    const auto orphan = doomed->takeLaunch();
    doomed.reset();
    // The callback outlives the table; calling it then must not reach onRemoveStrokes.
    orphan.onResult (1);
    EXPECT_TRUE (removed.empty());
}

//==============================================================================
TEST_F (TableTest, RefreshShowsExactlyWhatAFreshTableShows)
{
    // Rows change type, value, mode, channel and learning across refreshes; a box
    // the user changed without the owner applying it is set back on the next one.
    auto rows = makeRows (20);
    table.setMappings (rows, 0);

    rows[1].output = { MidiMessageType::CC, 7, 3, {} };
    rows[2].output = { MidiMessageType::PC, 128, 16, {} };
    rows[3].valueMode = OutputValueMode::InputValue;
    rows[4].learning = true;
    rows[9].output = { MidiMessageType::CC, 127, 1, {} };
    table.setMappings (rows, 0);

    // Row 1 becomes Note 0, shown as C-2, and row 3 goes back to Fixed at 61, shown as C#3.
    rows[1].output = { MidiMessageType::Note, 0, 3, {} };
    rows[2].output.value = 5;
    rows[3].valueMode = OutputValueMode::Fixed;
    rows[3].output.value = 61;
    rows[4].learning = false;
    rows[5].learning = true;
    table.setMappings (rows, 0);

    // With these callbacks cleared the user changes reach no owner, so the next setMappings must
    // set rows 6 to 8 back.
    table.onOutputTypeChanged = nullptr;
    table.onOutputValuesChanged = nullptr;
    table.onOutputChannelsChanged = nullptr;
    controls (6).messageTypeBox.setSelectedId (3, juce::sendNotificationSync);
    controls (7).valueBox.setSelectedId (2, juce::sendNotificationSync);
    controls (8).channelBox.setSelectedId (9, juce::sendNotificationSync);
    table.setMappings (rows, 0);

    MidiTranslatorTable fresh;
    fresh.setSize (designWidth, designHeight);
    fresh.setMappings (rows, 0);

    // Row by row, the refreshed table must match a table given the final rows once.
    for (int r = 0; r < velmarr::mappingRowCount; ++r)
    {
        SCOPED_TRACE ("row " + juce::String (r));
        auto& a = controls (r);
        auto& b = fresh.getRowControls (r);
        EXPECT_EQ (a.messageTypeBox.getSelectedId(), b.messageTypeBox.getSelectedId());
        EXPECT_EQ (a.valueBox.getNumItems(), b.valueBox.getNumItems());
        EXPECT_EQ (a.valueBox.getSelectedId(), b.valueBox.getSelectedId());
        EXPECT_EQ (a.valueBox.getText(), b.valueBox.getText());
        EXPECT_EQ (a.channelBox.getSelectedId(), b.channelBox.getSelectedId());
        EXPECT_EQ (a.learnButton.getButtonText(), b.learnButton.getButtonText());
        EXPECT_EQ (a.learnButton.getToggleState(), b.learnButton.getToggleState());
    }

    EXPECT_EQ (controls (1).valueBox.getText(), "C-2");
    // Value box item counts: 129 for Note and PC (Input value plus 128), 128 for CC (Input value
    // plus 127).
    EXPECT_EQ (controls (1).valueBox.getNumItems(), 129);
    EXPECT_EQ (controls (2).valueBox.getNumItems(), 129);
    EXPECT_EQ (controls (2).valueBox.getItemText (128), "128");
    EXPECT_EQ (controls (9).valueBox.getNumItems(), 128);
    EXPECT_EQ (controls (9).valueBox.getText(), "127");
    EXPECT_EQ (controls (2).valueBox.getText(), "5");
    EXPECT_EQ (controls (2).channelBox.getChannel(), 16);
    EXPECT_EQ (controls (3).valueBox.getText(), "C#3");
    EXPECT_EQ (controls (5).learnButton.getButtonText(), "Learning");
    EXPECT_TRUE (controls (5).learnButton.getToggleState());
    EXPECT_EQ (controls (4).learnButton.getButtonText(), "Learn");
    EXPECT_EQ (controls (6).messageTypeBox.getText(), "Note");
    EXPECT_EQ (controls (7).valueBox.getText(), "C3");
    EXPECT_EQ (controls (8).channelBox.getText(), "1");

    // The display copy follows the rows, strokes included.
    rows[0].stroke.push_back (event (MidiMessageType::CC, 1, 1, 90));
    table.setMappings (rows, 0);
    EXPECT_EQ (table.getMappings()[0].stroke.size(), 2u);
}

TEST_F (TableTest, RefreshRepaintsOnlyWhatChangedAndIsInView)
{
    // Every repaint of the table or of one of its controls reaches the table's
    // cached-image hook in the table's coordinates.
    struct RepaintRecorder final : juce::CachedComponentImage
    {
        juce::RectangleList<int> areas;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { areas.add ({ 0, 0, 100000, 100000 }); return false; }
        bool invalidate (const juce::Rectangle<int>& area) override { areas.add (area); return false; }
        void releaseResources() override {}
    };

    // The table takes ownership of the image, which is released when it is set to null at the end.
    auto* recorder = new RepaintRecorder();
    table.setCachedComponentImage (recorder);
    // Made visible, since repaints of a hidden component reach no image.
    table.setVisible (true);

    auto rows = makeRows (40);
    table.setMappings (rows, 0);

    // Rows span the 1205 px content width; row 3 covers y 128 to 158.
    const auto rowArea = [] (int row) { return juce::Rectangle<int> (10, rowsTop + row * 30, 1205, 30); };
    // Applies a change, clears what earlier refreshes recorded, refreshes with the given current
    // row, and returns what that refresh invalidated.
    const auto repaintedAfter = [&] (auto change, int selectedRow = 0)
    {
        change();
        recorder->areas.clear();
        table.setMappings (rows, selectedRow);
        return recorder->areas;
    };

    EXPECT_TRUE (repaintedAfter ([] {}).isEmpty()) << "nothing changed";

    // A new stroke message changes row 3's input text: that row alone.
    auto areas = repaintedAfter ([&] { rows[3].stroke.push_back (event (MidiMessageType::CC, 4, 1, 90)); });
    EXPECT_FALSE (areas.isEmpty());
    EXPECT_TRUE (rowArea (3).contains (areas.getBounds())) << areas.getBounds().toString();

    // Output value, channel and learning of row 3: its controls repaint, within the row.
    areas = repaintedAfter ([&] { rows[3].output.value = 70; rows[3].output.channel = 9; rows[3].learning = true; });
    EXPECT_FALSE (areas.isEmpty());
    EXPECT_TRUE (rowArea (3).contains (areas.getBounds())) << areas.getBounds().toString();

    // Rows out of view repaint nothing.
    areas = repaintedAfter ([&] { rows[30].stroke.clear(); rows[30].input.reset(); rows[31].output.value = 1; });
    EXPECT_TRUE (areas.isEmpty()) << areas.getBounds().toString();

    // A new current row: the old and the new current rows.
    areas = repaintedAfter ([] {}, 5);
    EXPECT_TRUE (rowArea (0).getUnion (rowArea (5)).contains (areas.getBounds()));
    EXPECT_TRUE (areas.containsRectangle (rowArea (0)));
    EXPECT_TRUE (areas.containsRectangle (rowArea (5)));
    // Row 3, which did not change this time, must not repaint.
    EXPECT_FALSE (areas.intersects (rowArea (3)));

    table.setCachedComponentImage (nullptr);
}

TEST_F (TableTest, ComboBoxReadings)
{
    auto& valueBox = controls (0).valueBox;

    // A CC value of 200 clamps to 127. The same id read as Note gives 126, since Note ids are the
    // note plus 1.
    MidiTranslatorTable::fillValueBox (valueBox, MidiMessageType::CC, 200, OutputValueMode::Fixed);
    EXPECT_EQ (valueBox.getSelectedId(), 127);
    EXPECT_EQ (valueBox.getValueForType (MidiMessageType::CC), 127);
    EXPECT_EQ (valueBox.getValueForType (MidiMessageType::Note), 126);

    MidiTranslatorTable::fillValueBox (valueBox, MidiMessageType::Note, 0, OutputValueMode::InputValue);
    EXPECT_EQ (valueBox.getNumItems(), 129);
    EXPECT_EQ (valueBox.getText(), "Input value");
    EXPECT_EQ (valueBox.getValueForType (MidiMessageType::PC), 1);
    EXPECT_EQ (valueBox.getValueForType (MidiMessageType::Note), 60);

    MidiTranslatorTable::OutputComboBox channelBox;
    // Channel 40 clamps to 16.
    MidiTranslatorTable::fillChannelBox (channelBox, 40);
    EXPECT_EQ (channelBox.getChannel(), 16);

    // With nothing selected the channel is read from the text.
    channelBox.clear (juce::dontSendNotification);
    // Text outside 1 to 16 clamps: 40 gives 16, while −3 and a non-number give 1.
    for (const auto& [text, channel] : { std::pair<const char*, int> { "12", 12 }, { "40", 16 }, { "x", 1 }, { "-3", 1 } })
    {
        channelBox.setText (text, juce::dontSendNotification);
        EXPECT_EQ (channelBox.getChannel(), channel) << text;
    }

    EXPECT_TRUE (calls.empty());
}

TEST_F (TableTest, InputCellTexts)
{
    auto rows = makeRows();

    const auto withInput = [] (Mapping& row, MidiMessageKey input, std::vector<MidiMessageEvent> stroke)
    {
        row.input = input;
        row.stroke = std::move (stroke);
    };

    // Note: the velocity of the stroke message that is the input.
    withInput (rows[0], { MidiMessageType::Note, 60, 2, {} },
               { event (MidiMessageType::CC, 7, 1, 10), event (MidiMessageType::Note, 60, 2, 100) });
    withInput (rows[1], { MidiMessageType::Note, 61, 1, {} }, {});
    withInput (rows[2], { MidiMessageType::CC, 7, 2, {} }, { event (MidiMessageType::CC, 7, 2, 99) });
    withInput (rows[3], { MidiMessageType::PC, 5, 1, {} }, {});
    withInput (rows[4], { MidiMessageType::PitchBend, 0, 3, {} }, {});
    withInput (rows[5], { MidiMessageType::Note, 60, 1, {} }, { event (MidiMessageType::Note, 60, 1, 0, false) });
    rows[6].stroke = { event (MidiMessageType::CC, 1, 1, 1) };
    withInput (rows[8], { MidiMessageType::Note, 60, 1, {} },
               { event (MidiMessageType::Note, 60, 1, 100), event (MidiMessageType::Note, 60, 1, 50) });
    rows[8].inputDataValue = 50;
    table.setMappings (rows, 0);

    const std::pair<int, const char*> expected[] = {
        { 0, "Note C3 Velocity 100" }, { 1, "Note C#3" }, { 2, "CC 7" }, { 3, "Program Change 5" },
        { 4, "Pitch Bend Ch 3" }, { 5, "Note C3" }, { 6, "Stroke 7" }, { 7, "" },
        { 8, "Note C3 Velocity 50" }, { 127, "" },
    };

    for (const auto& [row, text] : expected)
        EXPECT_EQ (table.getRowInputText (row), juce::String (text)) << "row " << row;
}
