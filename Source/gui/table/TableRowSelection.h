#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <bitset>
#include <vector>

namespace velmarr
{

/** The rows the user has picked in the translator table, with the current row and
    the anchor a Shift click extends from. The selected rows are ascending and never
    empty; the current row is one of them except after a Ctrl click took it out.

    Plain logic: the table turns clicks and keys into these calls and repaints and
    reports what changed.
*/
class TableRowSelection
{
public:
    using RowSet = std::bitset<(size_t) mappingRowCount>;

    explicit TableRowSelection (int initialRowCount = mappingRowCount) : rowCount (initialRowCount) {}

    /** New rows from the owner, with its current row. Rows past the end leave the
        selection; a current row outside the selection becomes the selection alone.
    */
    void setRows (int newRowCount, int newCurrentRow);

    /** A click or an arrow key: Shift extends from the anchor, Ctrl adds or removes
        the row, otherwise the row alone. Returns false, changing nothing, when there
        is no such row.
    */
    bool select (int row, juce::ModifierKeys mods);

    /** Before an edit from a row's control: a plain press on a selected row only makes
        it current, so the selection the edit is meant for stays. Returns false when
        nothing changed because the row is not a row or is already current.
    */
    bool selectForEdit (int row, juce::ModifierKeys mods);

    /** The rows an edit on this row covers: the selection if it holds the row, else the row. */
    std::vector<int> rowsForEdit (int row) const;

    bool isSelected (int row) const;
    bool isValidRow (int row) const noexcept { return row >= 0 && row < rowCount; }

    /** The selected rows as a set, to compare before and after a change. */
    RowSet toRowSet() const;

    const std::vector<int>& getSelectedRows() const noexcept { return selectedRows; }
    int getCurrentRow() const noexcept { return currentRow; }
    int getAnchorRow() const noexcept { return anchorRow; }
    int getRowCount() const noexcept { return rowCount; }

private:
    std::vector<int> selectedRows { 0 };
    int rowCount = mappingRowCount;
    int currentRow = 0;
    int anchorRow = 0;
};

} // namespace velmarr
