/*
 * Works out the translator table's geometry from its size in one pass. The margin comes off both
 * sides, the header takes 4.8 % of the inner height but at least 28 px, and the rows band takes
 * the rest. The width loses the scroll bar, then splits into the input section and three output
 * columns. columnX() and cell() read positions back from the stored column widths.
 */
#include "TableLayout.h"

#include <cmath>

namespace velmarr
{
namespace
{
    constexpr int margin = 10;
    constexpr int numberColumnWidth = 42;
    constexpr int minimumInputSectionWidth = 300;

    int roundHalfAwayFromZero (float v) { return (int) std::lround (v); }
}

TableLayout TableLayout::compute (int width, int height)
{
    const auto innerWidth = juce::jmax (width - 2 * margin, 0);
    const auto innerHeight = juce::jmax (height - 2 * margin, 0);

    // Example: a height of 600 leaves 580 inside; 580 * 0.048 = 27.84 rounds to 28, the floor. A
    // height of 1000 leaves 980 and gives 47.04, so 47.
    const auto headerHeight = juce::jmax (roundHalfAwayFromZero ((float) innerHeight * 0.048f), 28);
    const auto rowsHeight = juce::jmax (innerHeight - headerHeight, 0);

    // 10 px of scroll bar and a 2 px gap on the right.
    const auto scrollBarWidth = juce::jmin (innerWidth, 10);
    // 12 px come off: the 10 px scroll bar and its 2 px gap. Example: a width of 1000 leaves 980
    // inside and 968 of content.
    const auto contentWidth = innerWidth - juce::jmin (innerWidth, 12);

    // The input section keeps 300 px even when the content is narrower.
    auto inputSectionWidth = roundHalfAwayFromZero ((float) contentWidth * 0.34f);
    // Example: content 968 gives 329.12, so 329, which is at least 300 and below the cap of 484.
    // Content 600 gives 204, which is raised to 300. The cap of half the content applies only
    // above the minimum.
    inputSectionWidth = inputSectionWidth < minimumInputSectionWidth ? minimumInputSectionWidth
                                                                     : juce::jmin (inputSectionWidth, contentWidth / 2);

    const auto rest = juce::jmax (contentWidth - inputSectionWidth, 0);
    const auto typeWidth = roundHalfAwayFromZero ((float) rest * 0.29f);
    // The channel column takes what the two rounded widths leave, so the columns add up exactly.
    // Example: rest 639 gives type 185 (185.31), value 294 (293.94) and channel 160.
    const auto valueWidth = roundHalfAwayFromZero ((float) rest * 0.46f);

    TableLayout layout;
    layout.headerHeight = headerHeight;
    layout.content = { margin, margin, contentWidth, innerHeight };
    layout.header = { margin, margin, contentWidth, headerHeight };
    layout.rows = { margin, margin + headerHeight, contentWidth, rowsHeight };
    layout.scrollBarArea = { margin + innerWidth - scrollBarWidth, margin + headerHeight, scrollBarWidth, rowsHeight };
    layout.columnWidths = { numberColumnWidth,
                            juce::jmax (inputSectionWidth - numberColumnWidth, 1),
                            typeWidth,
                            valueWidth,
                            juce::jmax (rest - typeWidth - valueWidth, 1) };
    layout.dividerX = inputSectionWidth + margin;
    return layout;
}

int TableLayout::columnX (TableColumn column) const
{
    auto x = margin;

    // Sums the widths of the columns to the left, starting at the margin. This relies on the enum
    // values matching the array indices.
    for (int i = 0; i < (int) column; ++i)
        x += columnWidths[(size_t) i];

    return x;
}

juce::Rectangle<int> TableLayout::cell (TableColumn column, int rowTop) const
{
    return { columnX (column), rowTop, columnWidth (column), rowHeight };
}

} // namespace velmarr
