/*
 * Keeps the table's row selection as an ascending vector of row indices, plus a current row and an
 * anchor. setRows brings it in line with the owner's row count and current row. select applies
 * click modifiers, and selectForEdit wraps select so that a plain press inside the selection keeps
 * it. rowsForEdit and toRowSet only read it. The ascending order is what lets isSelected search
 * and select insert with binary search.
 */
#include "TableRowSelection.h"

#include <algorithm>

namespace velmarr
{

void TableRowSelection::setRows (int newRowCount, int newCurrentRow)
{
    rowCount = newRowCount;

    // lastRow never goes below 0, so an empty table still clamps the current row and the anchor to
    // row 0.
    const auto lastRow = juce::jmax (newRowCount - 1, 0);
    currentRow = juce::jlimit (0, lastRow, newCurrentRow);
    anchorRow = juce::jlimit (0, lastRow, anchorRow);

    // Drops rows that no longer exist. remove_if keeps the rest in ascending order.
    selectedRows.erase (std::remove_if (selectedRows.begin(), selectedRows.end(),
                                        [newRowCount] (int r) { return r >= newRowCount; }),
                        selectedRows.end());

    // For example, with rows 2 and 3 selected and the owner now reporting row 7 as current, the
    // selection becomes just row 7.
    if (! std::binary_search (selectedRows.begin(), selectedRows.end(), currentRow))
    {
        // The owner moved the current row outside the selection (an incoming
        // message chose its row, or learning moved on): the rows picked before
        // are no longer what the user is editing, so they must not ride along
        // with the next edit.
        selectedRows.clear();
        selectedRows.push_back (currentRow);
    }

    // Because the vector is sorted, unique removes every duplicate, not only neighbouring ones.
    selectedRows.erase (std::unique (selectedRows.begin(), selectedRows.end()), selectedRows.end());
}

bool TableRowSelection::select (int row, juce::ModifierKeys mods)
{
    if (! isValidRow (row))
        return false;

    if (mods.isShiftDown())
    {
        // The anchor itself is not moved, so successive Shift clicks all extend from the same row.
        // For example, anchor 3 and a Shift click on row 7 selects 3 to 7; a further Shift click
        // on row 1 selects 1 to 3.
        const auto anchor = juce::jlimit (0, rowCount - 1, anchorRow);
        selectedRows.clear();

        for (int r = juce::jmin (row, anchor); r <= juce::jmax (row, anchor); ++r)
            selectedRows.push_back (r);
    }
    else if (mods.isCommandDown())
    {
        if (isSelected (row))
        {
            // The selection never becomes empty.
            if (selectedRows.size() > 1)
                selectedRows.erase (std::find (selectedRows.begin(), selectedRows.end(), row));
        }
        else
        {
            // Inserting at upper_bound keeps the vector ascending.
            selectedRows.insert (std::upper_bound (selectedRows.begin(), selectedRows.end(), row), row);
        }

        anchorRow = row;
    }
    else
    {
        selectedRows.assign (1, row);
        anchorRow = row;
    }

    // The current row is set even when a Ctrl click has just removed it, which is the only way the
    // current row ends up outside the selection.
    currentRow = row;
    return true;
}

bool TableRowSelection::selectForEdit (int row, juce::ModifierKeys mods)
{
    if (! isValidRow (row))
        return false;

    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown();

    // A plain press on an already selected row leaves the selection as it is. It only moves the
    // current row and the anchor, or reports false when the row is already current.
    if (plain && isSelected (row))
    {
        if (row == currentRow)
            return false;

        currentRow = row;
        anchorRow = row;
        return true;
    }

    // Passing empty modifiers turns a plain press on an unselected row into a plain select, which
    // drops any other modifier keys.
    return select (row, plain ? juce::ModifierKeys() : mods);
}

std::vector<int> TableRowSelection::rowsForEdit (int row) const
{
    if (isSelected (row))
        return selectedRows;

    return { row };
}

bool TableRowSelection::isSelected (int row) const
{
    return std::binary_search (selectedRows.begin(), selectedRows.end(), row);
}

TableRowSelection::RowSet TableRowSelection::toRowSet() const
{
    RowSet rows;

    // Rows at or past mappingRowCount are skipped, because the bitset has exactly that many bits.
    for (auto r : selectedRows)
        if (juce::isPositiveAndBelow (r, mappingRowCount))
            rows.set ((size_t) r);

    return rows;
}

} // namespace velmarr
