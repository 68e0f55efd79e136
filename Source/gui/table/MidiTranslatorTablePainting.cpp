// The table's painting: the header, the rows' backgrounds, numbers and input texts, and
// the divider between what comes in and what goes out. The row controls paint themselves.

#include "MidiTranslatorTable.h"

#include "look/AppTheme.h"
#include "table/TableRowContent.h"
#include "table/TableRowMarks.h"

namespace velmarr
{
namespace
{
    // Titles are indexed by the Column values 0 to 4 cast in the header loop, so their order must
    // match that enum.
    const char* const columnTitles[] = { "#", "Input message", "Message type", "Value", "Channel" };
}

//==============================================================================
void MidiTranslatorTable::paint (juce::Graphics& g)
{
    // The rounded panel and its outline are always painted, even when there is no content area.
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours::panelFill);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (colours::table::outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    const auto layout = getLayout();

    // With an empty content area only the frame is drawn.
    if (layout.content.getWidth() <= 0 || layout.content.getHeight() <= 0)
        return;

    const auto& header = layout.header;

    if (g.clipRegionIntersects (header))
    {
        g.setColour (colours::raisedFill);
        g.fillRect (header);
        g.setFont (makeAppFont (juce::Font::bold));

        for (int i = 0; i < 5; ++i)
        {
            const auto column = (Column) i;
            const auto x = layout.columnX (column);
            const auto w = layout.columnWidth (column);
            // Each title is inset 8 px on both sides of its column, and the width is clamped so it
            // never goes negative.
            auto box = juce::Rectangle<int> (x + 8, header.getY(), juce::jmax (w - 16, 0), header.getHeight());

            // The message-type title is pushed 30 px to the right, or by less when the box is
            // narrower.
            if (column == Column::messageType)
                box.removeFromLeft (juce::jmin (box.getWidth(), 30));

            g.setColour (colours::table::headerText);
            g.drawText (columnTitles[i], box,
                        column == Column::number ? juce::Justification::centred : juce::Justification::centredLeft,
                        true);

            g.setColour (colours::divider);
            g.fillRect (x + w, header.getY(), 1, header.getHeight());
        }

        paintSectionDivider (g, header, layout.dividerX, true);
    }

    const auto& rows = layout.rows;

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (rows);
        g.setFont (makeAppFont (juce::Font::plain));

        // The first visible row and its top come from the scroll offset. For example, rowHeight 30
        // and scrollOffset 45 give row 1 with its top 15 px above the rows area, so it shows
        // half-clipped.
        auto row = juce::jmax (scrollOffset / rowHeight, 0);
        auto top = rows.getY() - scrollOffset % rowHeight;

        // Painting stops at the last row or once a row's top reaches the bottom; rows outside the
        // clip region are skipped.
        for (; row < getRowCount() && top < rows.getBottom(); ++row, top += rowHeight)
        {
            const auto rowArea = juce::Rectangle<int> (rows.getX(), top, rows.getWidth(), rowHeight);

            if (! g.clipRegionIntersects (rowArea))
                continue;

            // Within a selection, the current row gets its own fill. Unselected rows alternate by
            // index parity, so even rows use the window background.
            if (selection.isSelected (row))
                g.setColour (row == getCurrentRow() ? colours::table::currentRowFill : colours::table::selectedRowFill);
            else
                g.setColour (row % 2 == 0 ? colours::windowBackground : colours::oddRowFill);

            g.fillRect (rowArea);

            const auto numberCell = layout.cell (Column::number, top);
            auto numberArea = numberCell.withTrimmedLeft (4).withWidth (juce::jmax (numberCell.getWidth() - 8, 0));

            // Any response other than afterStroke draws a 9 px mark in the cell's rightmost 12 px.
            // The number area shrinks to match.
            if (const auto response = mappings[(size_t) row].response; response != ResponseMode::afterStroke)
            {
                // The number moves left to make room for the mark.
                numberArea = numberCell.withTrimmedLeft (1).withWidth (juce::jmax (numberCell.getWidth() - 13, 0));
                tableMarks::paintResponseMark (g, numberCell.toFloat().withTrimmedLeft ((float) numberCell.getWidth() - 12.0f).withWidth (9.0f), response);
            }

            // The held mark is drawn in the number area and is told whether a note length applies
            // to this row.
            if (const auto& mapping = mappings[(size_t) row]; mapping.noteLength == NoteLength::held)
                tableMarks::paintNoteLengthMark (g, numberArea.toFloat(), noteLengthApplies (mapping));

            // The feedback mark takes the left 9 px of the number cell, less 1 px.
            if (mappings[(size_t) row].feedback.enabled)
                tableMarks::paintFeedbackMark (g, numberCell.toFloat().withWidth (9.0f).withTrimmedLeft (1.0f));

            g.setColour (colours::table::rowNumberText);
            g.drawText (outputItems::numberText (row + 1), numberArea, juce::Justification::centred, true);

            const auto inputCell = layout.cell (Column::input, top);
            // The text area leaves 102 px at the right of the input cell and is clamped so it
            // never goes negative.
            auto inputText = juce::Rectangle<int> (inputCell.getX() + 8, top, juce::jmax (inputCell.getWidth() - 102, 0), rowHeight);
            const auto& device = mappings[(size_t) row].outputDevice;

            // Each mark painter returns the width it used, which is cut from the right of the text
            // area. The device mark sits rightmost, with the input mark to its left.
            if (device.isNotEmpty())
                inputText.removeFromRight (tableMarks::paintOutputDeviceMark (g, inputText, device,
                                                                              destinationMenu::reaches (outputDestinations, device)));

            // pickupWaiting may be shorter than mappings; a row past its end counts as not
            // waiting.
            const auto waiting = (size_t) row < pickupWaiting.size() && pickupWaiting[(size_t) row];
            inputText.removeFromRight (tableMarks::paintInputMark (g, inputText, mappings[(size_t) row], waiting));

            // A row with no learned input draws its text in the empty colour.
            g.setColour (mappings[(size_t) row].input.has_value() ? colours::table::inputText : colours::table::emptyInputText);
            g.setFont (makeAppFont (juce::Font::plain));
            g.drawText (getRowInputText (row), inputText, juce::Justification::centredLeft, true);

            g.setColour (colours::divider);

            // Column dividers and the 1 px bottom line are drawn per row, so they scroll with the
            // rows.
            for (int i = 0; i < 5; ++i)
                g.fillRect (layout.columnX ((Column) i) + layout.columnWidth ((Column) i), top, 1, rowHeight);

            g.fillRect (rows.getX(), top + rowHeight - 1, rows.getWidth(), 1);
        }

        // The rows' divider has no arrow and stays inside the rows clip set above.
        paintSectionDivider (g, rows, layout.dividerX, false);
    }
}

// The divider is centred on x: a 13 px shadow, a 7 px bar over it, and 1 px edges at x−5 and x+5.
void MidiTranslatorTable::paintSectionDivider (juce::Graphics& g, juce::Rectangle<int> area, int x, bool withArrow) const
{
    g.setColour (colours::table::dividerShadow);
    g.fillRect (x - 6, area.getY(), 13, area.getHeight());
    g.setColour (colours::table::dividerBar);
    g.fillRect (x - 3, area.getY(), 7, area.getHeight());
    g.setColour (colours::table::dividerEdge);
    g.fillRect (x - 5, area.getY(), 1, area.getHeight());
    g.fillRect (x + 5, area.getY(), 1, area.getHeight());

    if (! withArrow)
        return;

    // The arrow is centred vertically. Its shaft runs from x−15 to x+7 and is 8 px tall; its head
    // reaches x+24 and is 18 px tall. The 4 px outline is stroked before the fill, so the fill
    // covers the outline's inner half.
    const auto m = (float) (area.getY() + area.getHeight() / 2);
    const auto fx = (float) x;

    juce::Path arrow;
    arrow.startNewSubPath (fx - 15.0f, m - 4.0f);
    arrow.lineTo (fx + 7.0f, m - 4.0f);
    arrow.lineTo (fx + 7.0f, m - 9.0f);
    arrow.lineTo (fx + 24.0f, m);
    arrow.lineTo (fx + 7.0f, m + 9.0f);
    arrow.lineTo (fx + 7.0f, m + 4.0f);
    arrow.lineTo (fx - 15.0f, m + 4.0f);
    arrow.closeSubPath();

    g.setColour (colours::table::arrowOutline);
    g.strokePath (arrow, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (colours::accent);
    g.fillPath (arrow);
}

} // namespace velmarr
