/*
 * Tests TableRowSelection, which keeps a set of selected rows, a current row and an anchor row for
 * Shift clicks within a row count. select handles plain, Shift and Ctrl clicks and returns whether
 * the row exists. selectForEdit and rowsForEdit decide which rows an edit covers. setRows is how
 * the owner hands over a new row count and current row, and the selection is clipped and
 * reconciled against them.
 */
#include "table/TableRowSelection.h"

#include <gtest/gtest.h>

using velmarr::TableRowSelection;

namespace
{
// No modifier: a plain click.
const juce::ModifierKeys plain;
const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shiftCtrl { juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier };

/** Rows first..last selected with a click and a Shift click, last current. */
TableRowSelection selectedRange (int first, int last, int rowCount = velmarr::mappingRowCount)
{
    // The plain click sets the anchor at first; the Shift click extends to last, which becomes
    // current.
    TableRowSelection selection (rowCount);
    selection.select (first, plain);
    selection.select (last, shift);
    return selection;
}
}

TEST (TableRowSelection, ClickShiftAndCtrl)
{
    struct Step
    {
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

    // In the Shift and Ctrl case, the Ctrl click on 9 makes 9 the anchor, so Shift on 4 selects
    // 4..9 and drops row 2.
    const Case cases[] = {
        { "shift extends from the anchor", { { 2, plain }, { 5, shift } }, { 2, 3, 4, 5 }, 5 },
        { "shift upwards", { { 5, plain }, { 2, shift } }, { 2, 3, 4, 5 }, 2 },
        { "shift keeps the anchor", { { 5, plain }, { 8, shift }, { 3, shift } }, { 3, 4, 5 }, 3 },
        { "ctrl adds in order", { { 7, plain }, { 2, ctrl }, { 5, ctrl } }, { 2, 5, 7 }, 5 },
        { "ctrl removes the current row, which stays current", { { 2, plain }, { 5, ctrl }, { 5, ctrl } }, { 2 }, 5 },
        { "ctrl on the only selected row keeps it", { { 4, plain }, { 4, ctrl } }, { 4 }, 4 },
        { "ctrl moves the anchor", { { 2, plain }, { 6, ctrl }, { 8, shift } }, { 6, 7, 8 }, 8 },
        { "shift and ctrl act as shift", { { 2, plain }, { 9, ctrl }, { 4, shiftCtrl } }, { 4, 5, 6, 7, 8, 9 }, 4 },
        { "a plain click collapses", { { 2, plain }, { 6, shift }, { 4, plain } }, { 4 }, 4 },
        { "no such row changes nothing", { { 3, plain }, { -1, plain }, { 127, shift } }, { 3 }, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Default-constructed: rows -1 and 127 lie outside its default count, as the last case
        // relies on.
        TableRowSelection selection;

        for (const auto& step : c.steps)
            EXPECT_EQ (selection.select (step.row, step.mods), selection.isValidRow (step.row)) << "row " << step.row;

        EXPECT_EQ (selection.getSelectedRows(), c.selected);
        EXPECT_EQ (selection.getCurrentRow(), c.current);
    }
}

TEST (TableRowSelection, EditsKeepTheSelectionTheyBelongTo)
{
    auto selection = selectedRange (2, 4);

    // A plain press on a selected row makes it current and the anchor, keeping the rest.
    EXPECT_TRUE (selection.selectForEdit (3, plain));
    EXPECT_EQ (selection.getSelectedRows(), (std::vector<int> { 2, 3, 4 }));
    EXPECT_EQ (selection.getCurrentRow(), 3);
    EXPECT_EQ (selection.getAnchorRow(), 3);
    // rowsForEdit gives the whole selection for a selected row and only the row itself otherwise,
    // without changing the selection.
    EXPECT_EQ (selection.rowsForEdit (4), (std::vector<int> { 2, 3, 4 }));
    EXPECT_EQ (selection.rowsForEdit (9), (std::vector<int> { 9 }));

    // Again on the current row: nothing to do.
    EXPECT_FALSE (selection.selectForEdit (3, plain));
    // Rows outside the count never change the selection, whatever the modifiers.
    EXPECT_FALSE (selection.selectForEdit (127, plain));
    EXPECT_FALSE (selection.selectForEdit (-1, ctrl));

    // Outside the selection it selects that row alone, unless Ctrl or Shift is held.
    EXPECT_TRUE (selection.selectForEdit (7, plain));
    EXPECT_EQ (selection.getSelectedRows(), (std::vector<int> { 7 }));
    EXPECT_TRUE (selection.selectForEdit (9, ctrl));
    EXPECT_EQ (selection.getSelectedRows(), (std::vector<int> { 7, 9 }));
    // The Ctrl click moved the anchor to 9, so Shift on 11 selects 9..11 and drops row 7.
    EXPECT_TRUE (selection.selectForEdit (11, shift));
    EXPECT_EQ (selection.getSelectedRows(), (std::vector<int> { 9, 10, 11 }));
}

TEST (TableRowSelection, ShiftAfterTheRowsShrankUsesTheLastRowAsAnchor)
{
    TableRowSelection selection;
    selection.select (14, plain);
    // Row 14 no longer exists: the handed current row 3 is selected alone, and the anchor falls
    // back to the last row, 9.
    selection.setRows (10, 3);
    EXPECT_EQ (selection.getSelectedRows(), (std::vector<int> { 3 }));
    EXPECT_EQ (selection.getAnchorRow(), 9);

    selection.select (6, shift);
    EXPECT_EQ (selection.getSelectedRows(), (std::vector<int> { 6, 7, 8, 9 }));
}

TEST (TableRowSelection, NewRowsFromTheOwner)
{
    struct Case
    {
        const char* name;
        int first, last;          // the range selected before
        int rowCount, currentRow; // what the owner hands over
        std::vector<int> selected;
        int current;
    };

    // With 10 rows the range 5..20 is cut to 5..9, and the current row 50, out of range, gives way
    // to the last row, 9.
    const Case cases[] = {
        { "rows past the end leave the selection", 5, 20, 10, 50, { 5, 6, 7, 8, 9 }, 9 },
        { "the whole selection past the end: the last row alone", 2, 4, 2, 7, { 1 }, 1 },
        { "the current row inside the selection keeps it", 2, 4, 127, 3, { 2, 3, 4 }, 3 },
        // A message chose another row, or learning moved on: the rows picked
        // before must not ride along with the next edit.
        { "a current row outside the selection is selected alone", 2, 4, 127, 9, { 9 }, 9 },
        { "no rows keeps row 0", 2, 4, 0, 5, { 0 }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto selection = selectedRange (c.first, c.last);
        selection.setRows (c.rowCount, c.currentRow);
        EXPECT_EQ (selection.getSelectedRows(), c.selected);
        EXPECT_EQ (selection.getCurrentRow(), c.current);
        // The count is kept as handed over even when it is 0 and row 0 stays selected.
        EXPECT_EQ (selection.getRowCount(), c.rowCount);
    }
}
