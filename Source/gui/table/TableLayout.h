#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmarr
{

/** The translator table's five columns in display order. */
enum class TableColumn
{
    number = 0,
    input = 1,
    messageType = 2,
    value = 3,
    channel = 4
};

constexpr int tableRowHeight = 30;

/** Where everything of the translator table lies, worked out from its size: a 10 px
    margin, the header, the rows band, the scroll bar at the right and the columns.
    The input section (number and input columns) takes 34 % of the width but never
    less than 300 px; the output columns share the rest.
*/
struct TableLayout
{
    juce::Rectangle<int> content, header, rows, scrollBarArea;
    std::array<int, 5> columnWidths {};
    int dividerX = 0;
    int headerHeight = 0;
    int rowHeight = tableRowHeight;

    static TableLayout compute (int width, int height);

    int columnX (TableColumn) const;
    int columnWidth (TableColumn c) const { return columnWidths[(size_t) c]; }

    /** A column's cell in a row whose top edge is at y. */
    juce::Rectangle<int> cell (TableColumn, int rowTop) const;
};

} // namespace velmarr
