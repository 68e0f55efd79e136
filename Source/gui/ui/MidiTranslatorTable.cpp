/*
 * Draws a table of mapping rows by hand (number, input, and the output type, value and channel
 * columns), scrolls them with its own scroll bar, and lays a fixed pool of per-row controls over
 * the rows that are fully in view. The owner pushes rows in through setMappings, which copies
 * them, updates the selection and refills the controls while updatingControls is set, so their
 * change handlers ignore the refill. User edits first select the row for editing, then leave
 * through callbacks that carry every row the edit applies to (rowsForEdit). Cell menus and the
 * shaping editor open asynchronously and hold the table through a SafePointer, because it may be
 * deleted before they close.
 */
#include "MidiTranslatorTable.h"

#include "ui/AppTheme.h"
#include "ui/PopupCleanup.h"
#include "ui/TableCellMenus.h"
#include "ui/TableRowContent.h"

#include <cmath>

namespace velmarr
{
namespace
{
    // Indexed by the numeric value of Column in paint, so the order must match the Column enum's
    // order.
    const char* const columnTitles[] = { "#", "Input message", "Message type", "Value", "Channel" };

    // std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3, on both scroll
    // directions alike.
    int roundHalfAwayFromZero (float v) { return (int) std::lround (v); }

    /** The mark of a row that does not wait for the stroke, drawn in `area` (about
        9 x 14 pixels) at the right of the number: a lightning bolt for At once, a
        wave for Follow.
    */
    void paintResponseMark (juce::Graphics& g, juce::Rectangle<float> area, ResponseMode mode)
    {
        // Only the width scales the shapes; their vertical extent is fixed at about 7 pixels above
        // and below the centre line, whatever the area's height.
        const auto x = area.getX(), y = area.getCentreY(), w = area.getWidth();
        // Lighter than the accent, so that it stands out on a selected row's teal too.
        g.setColour (colours::accent.brighter (0.6f));

        // Any mode other than these two draws nothing; paint calls this only for rows whose
        // response is not afterStroke.
        if (mode == ResponseMode::atOnce)
        {
            // A closed seven-point outline, filled solid: x positions are fractions of the width,
            // y positions fixed offsets from the centre.
            juce::Path bolt;
            bolt.startNewSubPath (x + 0.62f * w, y - 7.0f);
            bolt.lineTo (x, y + 1.0f);
            bolt.lineTo (x + 0.45f * w, y + 1.0f);
            bolt.lineTo (x + 0.3f * w, y + 7.0f);
            bolt.lineTo (x + w, y - 1.5f);
            bolt.lineTo (x + 0.55f * w, y - 1.5f);
            bolt.lineTo (x + 0.8f * w, y - 7.0f);
            bolt.closeSubPath();
            g.fillPath (bolt);
        }
        else if (mode == ResponseMode::follow)
        {
            // Two cubic halves, the first bulging 6 pixels up and the second 6 down, stroked
            // rather than filled.
            juce::Path wave;
            wave.startNewSubPath (x, y + 1.5f);
            wave.cubicTo (x + 0.2f * w, y - 6.0f, x + 0.3f * w, y - 6.0f, x + 0.5f * w, y);
            wave.cubicTo (x + 0.7f * w, y + 6.0f, x + 0.8f * w, y + 6.0f, x + w, y - 1.5f);
            g.strokePath (wave, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }
}

//==============================================================================
MidiTranslatorTable::TableLayout MidiTranslatorTable::computeLayout (int width, int height)
{
    // Every caller gets a freshly computed layout; nothing is cached, so a size change is
    // reflected at once.
    return TableLayout::compute (width, height);
}

MidiTranslatorTable::TableLayout MidiTranslatorTable::getLayout() const
{
    return computeLayout (getWidth(), getHeight());
}

//==============================================================================
MidiTranslatorTable::MidiTranslatorTable()
{
    // Keeps the bar drawn while it is visible; resized hides it outright when all rows fit.
    scrollBar.setAutoHide (false);
    scrollBar.setSingleStepSize (30.0);
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, colours::table::scrollThumb);
    // The table follows the bar through scrollBarMoved; the destructor removes this listener
    // again.
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);

    // Needed for the arrow and Delete keys in keyPressed.
    setWantsKeyboardFocus (true);

    // One set of controls per possible row, made once; sets for rows past the current count are
    // hidden by layoutRowControls rather than destroyed.
    rowControls.reserve ((size_t) mappingRowCount);

    for (int i = 0; i < mappingRowCount; ++i)
    {
        rowControls.push_back (std::make_unique<RowControls>());
        wireRowControls (i, *rowControls.back());
    }

    // Controls get their contents before being placed, so they never appear unfilled.
    updateRowControls();
    layoutRowControls();
}

MidiTranslatorTable::~MidiTranslatorTable()
{
    scrollBar.removeListener (this);
}

//==============================================================================
void MidiTranslatorTable::wireRowControls (int row, RowControls& controls)
{
    // Each lambda captures a fixed row index, so a set of controls stays tied to its row for the
    // table's lifetime; the mouse-down handlers return whether the table took the press.
    controls.valueBox.onMouseDown = [this, row] (const juce::MouseEvent& e) { return outputBoxPressed (row, Column::value, e); };
    controls.channelBox.onMouseDown = [this, row] (const juce::MouseEvent& e) { return outputBoxPressed (row, Column::channel, e); };
    controls.valueBox.onRightClick = [this, row] { outputBoxRightClicked (row, Column::value); };
    controls.channelBox.onRightClick = [this, row] { outputBoxRightClicked (row, Column::channel); };
    controls.messageTypeBox.onChange = [this, row] { messageTypeChosen (row); };
    controls.valueBox.onChange = [this, row] { valueChosen (row); };
    controls.channelBox.onChange = [this, row] { channelChosen (row); };

    // The learn button makes its row the plain selection before reporting, so the owner sees it as
    // the current row.
    controls.learnButton.onClick = [this, row] {
        if (! isValidRow (row))
            return;

        selectRow (row, {});

        if (onLearnClicked != nullptr)
            onLearnClicked (row);
    };

    addAndMakeVisible (controls.messageTypeBox);
    addAndMakeVisible (controls.valueBox);
    addAndMakeVisible (controls.channelBox);
    addAndMakeVisible (controls.learnButton);
}

// A left press on the value or channel box opens the table's menu in place of the
// box's own list; a right press offers "Make sequential".
bool MidiTranslatorTable::outputBoxPressed (int row, Column column, const juce::MouseEvent& e)
{
    // Returning false leaves a right press to the box, whose onRightClick then reaches
    // outputBoxRightClicked.
    if (e.mods.isRightButtonDown())
        return false;

    // Passes the click's modifiers, so a modified click can change the selection before the menu
    // opens on it.
    selectRowForEdit (row, e.mods);
    auto& controls = *rowControls[(size_t) row];

    if (column == Column::value)
        showValueMenu (row, controls.valueBox);
    else
        showChannelMenu (row, controls.channelBox);

    // Tells the box the press is handled, so it does not open its own list.
    return true;
}

void MidiTranslatorTable::outputBoxRightClicked (int row, Column column)
{
    // A right click selects for editing without modifiers.
    selectRowForEdit (row, {});
    auto& controls = *rowControls[(size_t) row];
    showSequentialMenu (row, column, column == Column::value ? controls.valueBox : controls.channelBox);
}

// A box changed by the user (its own list, or the arrow keys while it has the focus)
// no longer shows what the last refresh put there: forget it, so that the next
// refresh sets it again even if the owner did not apply the edit.

void MidiTranslatorTable::messageTypeChosen (int row)
{
    // updatingControls is set only while updateRowControls refills the boxes, so a refill is never
    // reported back as a user edit.
    if (updatingControls || ! isValidRow (row))
        return;

    // Read the choice first: selecting the row makes the owner refresh, which
    // refills this box with the row's current type.
    auto& controls = *rowControls[(size_t) row];
    const auto type = outputItems::typeFor (controls.messageTypeBox.getSelectedId());
    controls.forgetShownType();
    selectRowForEdit (row, {});

    // The new type goes to every row the edit covers, not only the clicked one.
    if (onOutputTypeChanged != nullptr)
        onOutputTypeChanged (rowsForEdit (row), type);
}

void MidiTranslatorTable::valueChosen (int row)
{
    if (updatingControls || ! isValidRow (row))
        return;

    auto& controls = *rowControls[(size_t) row];
    // Read before selectRowForEdit for the same reason as in messageTypeChosen: selecting can
    // refill the box.
    const auto id = controls.valueBox.getSelectedId();
    // The box's choice is read as a value of the row's current output type.
    const auto value = controls.valueBox.getValueForType (mappings[(size_t) row].output.type);
    controls.forgetShownValue();
    selectRowForEdit (row, {});

    if (onOutputValuesChanged == nullptr)
        return;

    // The input-value item means the incoming message's value is passed through; any other item
    // fixes the value.
    const auto mode = id == outputItems::inputValueId ? OutputValueMode::InputValue : OutputValueMode::Fixed;
    // sameValueEdits builds edits giving every edited row the same mode and value.
    onOutputValuesChanged (cellMenus::sameValueEdits (rowsForEdit (row), mode, value));
}

void MidiTranslatorTable::channelChosen (int row)
{
    if (updatingControls || ! isValidRow (row))
        return;

    auto& controls = *rowControls[(size_t) row];
    // Read before selecting, as the other handlers do, since selecting can refill the box.
    const auto channel = controls.channelBox.getChannel();
    controls.forgetShownChannel();
    selectRowForEdit (row, {});

    if (onOutputChannelsChanged != nullptr)
        onOutputChannelsChanged (cellMenus::sameChannelEdits (rowsForEdit (row), channel));
}

//==============================================================================
void MidiTranslatorTable::setMappings (const std::vector<Mapping>& rows, int selectedRow)
{
    // Snapshots taken before the update, so only rows that changed need repainting afterwards.
    const auto oldCount = getRowCount();
    const auto selectionBefore = selection.toRowSet();
    const auto currentBefore = getCurrentRow();

    // Copies the rows in and returns, per row index, whether its input changed; that flag drives
    // the per-row repaints below.
    const auto inputChanged = tableRows::update (mappings, rows);
    const auto newCount = getRowCount();
    // The selection is resized to the new count and moved to selectedRow.
    selection.setRows (newCount, selectedRow);

    // Re-applies the current offset only to clamp it, since fewer rows can lower the maximum.
    setScrollOffset (scrollOffset);
    ensureRowVisible (getCurrentRow());
    updateRowControls();

    // When the count changes, resized redoes the scroll range and control placement and the whole
    // row area is repainted, so per-row repaints are skipped.
    if (newCount != oldCount)
    {
        resized();
        repaint (getLayout().rows);
        return;
    }

    for (int i = 0; i < newCount; ++i)
        if (inputChanged[(size_t) i])
            repaintRow (i);

    repaintSelectionChanges (selectionBefore, currentBefore);
}

void MidiTranslatorTable::updateRowControls()
{
    // ScopedValueSetter restores the flag when the loop ends, even if show throws.
    const juce::ScopedValueSetter<bool> updating (updatingControls, true);

    // Only rows in use are refilled; spare sets keep old contents but stay hidden.
    for (int i = 0; i < getRowCount(); ++i)
        rowControls[(size_t) i]->show (mappings[(size_t) i], valueLists);
}

//==============================================================================
void MidiTranslatorTable::ensureRowVisible (int row)
{
    // For example, with rowHeight 30, an 90-pixel row area and offset 0, row 3 has top 90 and is
    // below the view, so the offset becomes 90 + 30 - 90 = 30, its bottom edge aligned with the
    // area's.
    const auto top = row * rowHeight;
    const auto rowsHeight = getLayout().rows.getHeight();

    if (top < scrollOffset)
        setScrollOffset (top);
    else if (scrollOffset + rowsHeight < top + rowHeight)
        setScrollOffset (top + rowHeight - rowsHeight);
}

int MidiTranslatorTable::getMaxScrollOffset() const
{
    // For example, 10 rows of 30 pixels in a 200-pixel area give 300 - 200 = 100; when all rows
    // fit the difference is negative and clamps to 0.
    return juce::jmax (getRowCount() * rowHeight - getLayout().rows.getHeight(), 0);
}

void MidiTranslatorTable::setScrollOffset (int y)
{
    // Negative values go to 0, anything past the maximum to the maximum.
    const auto limited = y < 0 ? 0 : juce::jmin (y, getMaxScrollOffset());

    // Skips relayout and repaint when clamping left the offset unchanged.
    if (limited == scrollOffset)
        return;

    scrollOffset = limited;
    // dontSendNotification keeps scrollBarMoved from being re-entered by this update.
    scrollBar.setCurrentRangeStart (limited, juce::dontSendNotification);
    layoutRowControls();
    repaint (getLayout().rows);
}

void MidiTranslatorTable::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // Rounds the bar's fractional start to whole pixels before clamping.
    if (bar == &scrollBar)
        setScrollOffset ((int) std::lround (newRangeStart));
}

void MidiTranslatorTable::resized()
{
    const auto layout = getLayout();
    const auto rowsHeight = layout.rows.getHeight();
    const auto totalHeight = getRowCount() * rowHeight;

    // A taller view or fewer rows lowers the maximum, so the offset is re-clamped before the bar
    // is set up.
    scrollOffset = juce::jlimit (0, getMaxScrollOffset(), scrollOffset);

    scrollBar.setBounds (layout.scrollBarArea);
    // Hidden whenever every row fits in the row area.
    scrollBar.setVisible (totalHeight > rowsHeight);
    // The bar works in pixels: its range is the total row height and its visible part the row
    // area's height.
    scrollBar.setRangeLimits (0.0, (double) totalHeight, juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scrollOffset, (double) rowsHeight, juce::dontSendNotification);

    layoutRowControls();
}

void MidiTranslatorTable::layoutRowControls()
{
    // Placement depends only on these four values, so it is skipped when none of them changed
    // since the last pass.
    const PlacedFor now { getWidth(), getHeight(), getRowCount(), scrollOffset };

    if (now == placedFor)
        return;

    placedFor = now;

    const auto layout = getLayout();
    const auto& rows = layout.rows;

    for (int i = 0; i < mappingRowCount; ++i)
    {
        auto& controls = *rowControls[(size_t) i];
        // Row top in component coordinates after scrolling.
        const auto top = rows.getY() + i * rowHeight - scrollOffset;
        // A row only partly in view is painted but gets no controls; rows past the count never do.
        const auto inView = i < getRowCount() && top >= rows.getY() && top + rowHeight <= rows.getBottom();

        if (inView)
            controls.place (layout, top);

        // Called for every set, which hides spare sets and rows scrolled partly or wholly out of
        // view.
        controls.setInView (inView);
    }
}

int MidiTranslatorTable::rowAtY (int y) const
{
    const auto rows = getLayout().rows;

    // Points over the header or below the row area give -1.
    if (y < rows.getY() || y >= rows.getBottom())
        return -1;

    // For example, with the rows starting at y 30, rowHeight 30 and offset 45, y 100 gives (100 +
    // 45 - 30) / 30 = 3; the result can lie past the last row, and callers check it.
    return (y + scrollOffset - rows.getY()) / rowHeight;
}

//==============================================================================
void MidiTranslatorTable::repaintRow (int row)
{
    const auto rows = getLayout().rows;
    // Clipped to the row area, so a row scrolled out of view, or an index of -1, gives an empty
    // area and nothing is repainted.
    const auto area = juce::Rectangle<int> (rows.getX(), rows.getY() + row * rowHeight - scrollOffset,
                                            rows.getWidth(), rowHeight)
                          .getIntersection (rows);

    if (! area.isEmpty())
        repaint (area);
}

void MidiTranslatorTable::repaintSelectionChanges (const RowSet& before, int currentBefore)
{
    // XOR of the two row sets marks exactly the rows whose selected state flipped.
    const auto changed = before ^ selection.toRowSet();

    for (int i = 0; i < getRowCount(); ++i)
        if (changed[(size_t) i])
            repaintRow (i);

    // The current row has its own fill, so both the old and new current rows are repainted even
    // when their selected state is unchanged.
    if (currentBefore != getCurrentRow())
    {
        repaintRow (currentBefore);
        repaintRow (getCurrentRow());
    }
}

void MidiTranslatorTable::selectionChanged (const RowSet& before, int currentBefore)
{
    // Scrolls before repainting so the repaint uses the new offset.
    ensureRowVisible (getCurrentRow());
    repaintSelectionChanges (before, currentBefore);

    // Fires only when the current row moves, not when only the set of selected rows changes.
    if (getCurrentRow() != currentBefore && onSelectedRowChanged != nullptr)
        onSelectedRowChanged (getCurrentRow());
}

void MidiTranslatorTable::selectRow (int row, juce::ModifierKeys mods)
{
    const auto before = selection.toRowSet();
    const auto currentBefore = getCurrentRow();

    // select reports whether anything changed; without a change nothing is repainted or reported.
    if (selection.select (row, mods))
        selectionChanged (before, currentBefore);
}

void MidiTranslatorTable::selectRowForEdit (int row, juce::ModifierKeys mods)
{
    const auto before = selection.toRowSet();
    const auto currentBefore = getCurrentRow();

    // Same snapshot-and-compare pattern as selectRow, but through the selection's edit rule.
    if (selection.selectForEdit (row, mods))
        selectionChanged (before, currentBefore);
}

std::vector<int> MidiTranslatorTable::rowsForEdit (int row) const
{
    return selection.rowsForEdit (row);
}

//==============================================================================
void MidiTranslatorTable::mouseDown (const juce::MouseEvent& e)
{
    // Takes focus so the arrow and Delete keys reach keyPressed after any click.
    grabKeyboardFocus();

    const auto row = rowAtY (e.y);

    if (e.mods.isRightButtonDown() && isValidRow (row))
    {
        const auto layout = getLayout();
        const auto top = layout.rows.getY() + row * rowHeight - scrollOffset;

        // Only a right click on the input cell opens the row menu; a right click elsewhere falls
        // through to an ordinary selection.
        if (layout.cell (Column::input, top).contains (e.getPosition()))
        {
            // An already selected row keeps the existing selection, so the menu acts on all of it.
            if (! selection.isSelected (row))
                selectRow (row, {});

            showInputMenu (row, e.getScreenPosition());
            return;
        }
    }

    // row may be -1 or past the last row here; it is passed on unchecked.
    selectRow (row, e.mods);
}

void MidiTranslatorTable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Scales wheel movement to pixels and negates it: deltaY 0.25 moves the offset by -30, towards
    // the top.
    setScrollOffset (scrollOffset + roundHalfAwayFromZero (wheel.deltaY * -120.0f));
}

bool MidiTranslatorTable::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();

    if (plain && key.isKeyCode (juce::KeyPress::upKey))
    {
        // Up stops at row 0 instead of wrapping.
        selectRow (juce::jmax (getCurrentRow() - 1, 0), {});
        return true;
    }

    if (plain && key.isKeyCode (juce::KeyPress::downKey))
    {
        selectRow (juce::jmin (getCurrentRow() + 1, getRowCount() - 1), {});
        return true;
    }

    // As "Remove Stroke" on the selection.
    if (plain && (key.isKeyCode (juce::KeyPress::deleteKey) || key.isKeyCode (juce::KeyPress::backspaceKey)))
    {
        // The key is consumed even when nothing is removed, so it never reaches a parent.
        if (getRowCount() > 0 && onRemoveStrokes != nullptr)
            onRemoveStrokes (selectedRows);

        return true;
    }

    // Any other key, or a modified arrow or Delete, is left to the parent.
    return false;
}

//==============================================================================
juce::String MidiTranslatorTable::getColumnTooltip (Column column)
{
    switch (column)
    {
        case Column::number: return "The row's number";
        case Column::input: return "The message that triggers the row, and its channel; right-click or Delete removes it";
        case Column::messageType: return "What the row sends: a note, a controller (CC) or a program change (PC)";
        case Column::value: return "The note, controller or program the row sends, or the incoming message's value";
        case Column::channel: return "The MIDI channel the row sends on";
    }

    // Reached only for a value outside the named columns.
    return {};
}

juce::String MidiTranslatorTable::getTooltipAt (juce::Point<int> position) const
{
    const auto layout = getLayout();

    // Tooltips exist only for the header; the rows give none.
    if (! layout.header.contains (position))
        return {};

    // Only the x position decides the column, tested against each column's horizontal range in
    // order.
    for (const auto column : { Column::number, Column::input, Column::messageType, Column::value, Column::channel })
        if (layout.cell (column, layout.header.getY()).getHorizontalRange().contains (position.x))
            return getColumnTooltip (column);

    return {};
}

juce::String MidiTranslatorTable::getTooltip()
{
    // Worked out from the current mouse position, so each header column shows its own text.
    return getTooltipAt (getMouseXYRelative());
}

juce::String MidiTranslatorTable::getRowInputText (int row) const
{
    if (! isValidRow (row))
        return {};

    return tableRows::inputCellText (mappings[(size_t) row], row);
}

//==============================================================================
void MidiTranslatorTable::paint (juce::Graphics& g)
{
    // The rounded panel and its outline are drawn even when the layout leaves no content area.
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours::panelFill);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (colours::table::outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    const auto layout = getLayout();

    if (layout.content.getWidth() <= 0 || layout.content.getHeight() <= 0)
        return;

    const auto& header = layout.header;

    // Skipped entirely when only rows need repainting.
    if (g.clipRegionIntersects (header))
    {
        g.setColour (colours::raisedFill);
        g.fillRect (header);
        g.setFont (makeAppFont (juce::Font::bold));

        // Five columns, matching columnTitles and the Column enum.
        for (int i = 0; i < 5; ++i)
        {
            const auto column = (Column) i;
            const auto x = layout.columnX (column);
            const auto w = layout.columnWidth (column);
            // 8 pixels of padding on each side, never a negative width.
            auto box = juce::Rectangle<int> (x + 8, header.getY(), juce::jmax (w - 16, 0), header.getHeight());

            // The message type title starts up to 30 pixels further right than the other titles.
            if (column == Column::messageType)
                box.removeFromLeft (juce::jmin (box.getWidth(), 30));

            g.setColour (colours::table::headerText);
            g.drawText (columnTitles[i], box,
                        column == Column::number ? juce::Justification::centred : juce::Justification::centredLeft,
                        true);

            g.setColour (colours::divider);
            // A 1-pixel divider at each column's right edge.
            g.fillRect (x + w, header.getY(), 1, header.getHeight());
        }

        paintSectionDivider (g, header, layout.dividerX, true);
    }

    const auto& rows = layout.rows;

    {
        // The saved state restores the clip after the rows, so nothing drawn here spills over the
        // header.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (rows);
        g.setFont (makeAppFont (juce::Font::plain));

        // For example, offset 45 with rowHeight 30 starts at row 1 with its top 15 pixels above
        // the row area, half scrolled out.
        auto row = juce::jmax (scrollOffset / rowHeight, 0);
        auto top = rows.getY() - scrollOffset % rowHeight;

        for (; row < getRowCount() && top < rows.getBottom(); ++row, top += rowHeight)
        {
            const auto rowArea = juce::Rectangle<int> (rows.getX(), top, rows.getWidth(), rowHeight);

            // Rows outside the region being repainted are skipped.
            if (! g.clipRegionIntersects (rowArea))
                continue;

            if (selection.isSelected (row))
                g.setColour (row == getCurrentRow() ? colours::table::currentRowFill : colours::table::selectedRowFill);
            else
                g.setColour (row % 2 == 0 ? colours::windowBackground : colours::oddRowFill);

            g.fillRect (rowArea);

            const auto numberCell = layout.cell (Column::number, top);
            // The number sits 4 pixels in from the left and is 8 pixels narrower than the cell.
            auto numberArea = numberCell.withTrimmedLeft (4).withWidth (juce::jmax (numberCell.getWidth() - 8, 0));

            if (const auto response = mappings[(size_t) row].response; response != ResponseMode::afterStroke)
            {
                // The number moves left to make room for the mark.
                numberArea = numberCell.withTrimmedLeft (1).withWidth (juce::jmax (numberCell.getWidth() - 13, 0));
                // A 9-pixel-wide mark placed 12 pixels from the number cell's right edge.
                paintResponseMark (g, numberCell.toFloat().withTrimmedLeft ((float) numberCell.getWidth() - 12.0f).withWidth (9.0f), response);
            }

            g.setColour (colours::table::rowNumberText);
            g.drawText (outputItems::numberText (row + 1), numberArea, juce::Justification::centred, true);

            const auto inputCell = layout.cell (Column::input, top);
            // Rows without an input use the dimmer empty-input colour.
            g.setColour (mappings[(size_t) row].input.has_value() ? colours::table::inputText : colours::table::emptyInputText);
            // The text stops 102 pixels short of the input cell's right edge.
            g.drawText (getRowInputText (row),
                        juce::Rectangle<int> (inputCell.getX() + 8, top, juce::jmax (inputCell.getWidth() - 102, 0), rowHeight),
                        juce::Justification::centredLeft, true);

            g.setColour (colours::divider);

            for (int i = 0; i < 5; ++i)
                g.fillRect (layout.columnX ((Column) i) + layout.columnWidth ((Column) i), top, 1, rowHeight);

            // A 1-pixel line along each row's bottom.
            g.fillRect (rows.getX(), top + rowHeight - 1, rows.getWidth(), 1);
        }

        // Drawn after the rows and still under their clip, so it sits on top of every row.
        paintSectionDivider (g, rows, layout.dividerX, false);
    }
}

void MidiTranslatorTable::paintSectionDivider (juce::Graphics& g, juce::Rectangle<int> area, int x, bool withArrow) const
{
    // Layers centred on x: a 13-pixel shadow, a 7-pixel bar, then 1-pixel edges 5 pixels either
    // side.
    g.setColour (colours::table::dividerShadow);
    g.fillRect (x - 6, area.getY(), 13, area.getHeight());
    g.setColour (colours::table::dividerBar);
    g.fillRect (x - 3, area.getY(), 7, area.getHeight());
    g.setColour (colours::table::dividerEdge);
    g.fillRect (x - 5, area.getY(), 1, area.getHeight());
    g.fillRect (x + 5, area.getY(), 1, area.getHeight());

    if (! withArrow)
        return;

    const auto m = (float) (area.getY() + area.getHeight() / 2);
    const auto fx = (float) x;

    // Runs from 15 pixels left of the divider to 24 right; the wide stroke first and the fill over
    // it leave about 2 pixels of outline showing.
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

//==============================================================================
juce::PopupMenu::Options MidiTranslatorTable::menuOptions (juce::Component& target, int minimumWidth) const
{
    // Anchors the menu to the box's screen area with 30-pixel items.
    return juce::PopupMenu::Options()
        .withTargetComponent (&target)
        .withTargetScreenArea (target.getScreenBounds())
        .withMinimumWidth (minimumWidth)
        .withStandardItemHeight (30);
}

void MidiTranslatorTable::launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                      std::function<void (int)> onResult)
{
    // Returns at once; onResult runs when the menu closes, with 0 if it was dismissed.
    menu.showMenuAsync (options, std::move (onResult));
}

juce::PopupMenu MidiTranslatorTable::makeInputMenu (int row) const
{
    auto menu = isValidRow (row) ? cellMenus::makeRowMenu (mappings[(size_t) row].response) : juce::PopupMenu();
    // Menus take the table's look and feel.
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

juce::PopupMenu MidiTranslatorTable::makeValueMenu (int row) const
{
    auto menu = isValidRow (row) ? cellMenus::makeValueMenu (mappings[(size_t) row]) : juce::PopupMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

juce::PopupMenu MidiTranslatorTable::makeChannelMenu (int row) const
{
    // Ticks what the box shows.
    auto menu = isValidRow (row) ? cellMenus::makeChannelMenu (rowControls[(size_t) row]->channelBox.getChannel())
                                 : juce::PopupMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

juce::PopupMenu MidiTranslatorTable::makeSequentialMenu() const
{
    auto menu = cellMenus::makeSequentialMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    return menu;
}

void MidiTranslatorTable::launchCellMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                          std::function<void (MidiTranslatorTable&, int)> handleResult)
{
    // The table may be gone by the time the menu closes.
    launchMenu (std::move (menu), options, [safeThis = SafePointer<MidiTranslatorTable> (this), handleResult = std::move (handleResult)] (int id) {
        // Called whether or not the table still exists.
        repaintAfterPopup (safeThis.getComponent());

        // The result is handled only while the table is alive.
        if (safeThis != nullptr)
            handleResult (*safeThis, id);
    });
}

void MidiTranslatorTable::showInputMenu (int row, juce::Point<int> screenPosition)
{
    if (! isValidRow (row))
        return;

    // Anchored to a 1 x 1 area at the click, not to a control.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 })
                             .withMinimumWidth (150)
                             .withStandardItemHeight (30);

    // The row is captured by value; handleInputMenuResult checks it again because the rows may
    // have changed by then.
    launchCellMenu (makeInputMenu (row), options, [row] (auto& table, int id) { table.handleInputMenuResult (row, id); });
}

std::unique_ptr<OutputShapingEditor> MidiTranslatorTable::createShapingEditor (int row)
{
    if (! isValidRow (row))
        return nullptr;

    const auto rows = rowsForEdit (row);
    // Starts from the clicked row's shaping, and applies to the rows chosen for editing at the
    // moment it opens.
    auto editor = std::make_unique<OutputShapingEditor> (mappings[(size_t) row].shaping, makeShapingEditorTitle (rows));
    editor->setLookAndFeel (&getLookAndFeel());

    // The editor closes with its call-out box; both callbacks outlive neither.
    const auto close = [] (juce::Component* content) {
        // Dismissing the enclosing call-out box closes the editor with it.
        if (auto* box = content != nullptr ? content->findParentComponentOfClass<juce::CallOutBox>() : nullptr)
            box->dismiss();
    };

    auto* raw = editor.get();
    editor->onApply = [safeThis = SafePointer<MidiTranslatorTable> (this), rows, raw, close] (OutputShaping shaping) {
        if (safeThis != nullptr && safeThis->onOutputShapingChanged != nullptr)
            safeThis->onOutputShapingChanged (cellMenus::sameShapingEdits (rows, shaping));

        // Closes even when the table is gone or has no listener.
        close (raw);
    };
    editor->onCancel = [raw, close] { close (raw); };
    return editor;
}

void MidiTranslatorTable::showShapingEditor (int row)
{
    if (auto editor = createShapingEditor (row))
    {
        // The editor points at the row's value cell, converted to screen coordinates.
        const auto top = getLayout().rows.getY() + row * rowHeight - scrollOffset;
        const auto cell = getLayout().cell (Column::value, top);
        launchShapingEditor (std::move (editor), localAreaToGlobal (cell));
    }
}

void MidiTranslatorTable::launchShapingEditor (std::unique_ptr<OutputShapingEditor> editor, juce::Rectangle<int> screenArea)
{
    // The call-out box takes ownership of the editor; a null parent puts it on the desktop.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (editor), screenArea, nullptr);
    box.setLookAndFeel (&getLookAndFeel());
}

void MidiTranslatorTable::showValueMenu (int row, juce::Component& target)
{
    if (! isValidRow (row))
        return;

    // The result is read with the type the row had when the menu opened.
    launchCellMenu (makeValueMenu (row), menuOptions (target, 160),
                    [row, type = mappings[(size_t) row].output.type] (auto& table, int id) {
                        table.handleValueMenuResult (row, type, id);
                    });
}

void MidiTranslatorTable::showChannelMenu (int row, juce::Component& target)
{
    if (! isValidRow (row))
        return;

    // The channel menu uses a 92-pixel minimum width, the value menu 160.
    launchCellMenu (makeChannelMenu (row), menuOptions (target, 92),
                    [row] (auto& table, int id) { table.handleChannelMenuResult (row, id); });
}

void MidiTranslatorTable::showSequentialMenu (int row, Column column, juce::Component& target)
{
    // No row check here; the result handler does it.
    launchCellMenu (makeSequentialMenu(), menuOptions (target, 168),
                    [row, column] (auto& table, int id) { table.handleSequentialMenuResult (row, column, id); });
}

void MidiTranslatorTable::handleInputMenuResult (int row, int itemId)
{
    if (! isValidRow (row))
        return;

    // Ids are tried in order: shaping editor, then a response mode, then stroke removal.
    if (itemId == cellMenus::editShapingItemId)
    {
        showShapingEditor (row);
        return;
    }

    if (const auto mode = cellMenus::responseModeFor (itemId))
    {
        if (onResponseModeChanged != nullptr)
            onResponseModeChanged (rowsForEdit (row), *mode);

        return;
    }

    if (onRemoveStrokes == nullptr)
        return;

    // An empty result, as for a dismissed menu, removes nothing.
    if (auto rows = cellMenus::strokeRemovalsFor (itemId, rowsForEdit (row)); ! rows.empty())
        onRemoveStrokes (std::move (rows));
}

void MidiTranslatorTable::handleValueMenuResult (int row, MidiMessageType type, int itemId)
{
    // Without a listener the menu result is dropped before any edits are built.
    if (! isValidRow (row) || onOutputValuesChanged == nullptr)
        return;

    // No callback when the chosen id yields no edits.
    if (auto edits = cellMenus::valueEditsFor (itemId, type, rowsForEdit (row)); ! edits.empty())
        onOutputValuesChanged (std::move (edits));
}

void MidiTranslatorTable::handleChannelMenuResult (int row, int itemId)
{
    if (! isValidRow (row) || onOutputChannelsChanged == nullptr)
        return;

    // No callback when the chosen id yields no edits.
    if (auto edits = cellMenus::channelEditsFor (itemId, rowsForEdit (row)); ! edits.empty())
        onOutputChannelsChanged (std::move (edits));
}

void MidiTranslatorTable::handleSequentialMenuResult (int row, Column column, int itemId)
{
    if (! isValidRow (row))
        return;

    // The run starts from what the clicked row's box shows.
    const auto& controls = *rowControls[(size_t) row];

    if (column == Column::value && onOutputValuesChanged != nullptr)
    {
        const auto start = controls.valueBox.getValueForType (mappings[(size_t) row].output.type);

        // The full mappings are passed along with the rows being edited.
        if (auto edits = cellMenus::sequentialValueEditsFor (itemId, start, rowsForEdit (row), mappings); ! edits.empty())
            onOutputValuesChanged (std::move (edits));
    }
    else if (column == Column::channel && onOutputChannelsChanged != nullptr)
    {
        const auto start = controls.channelBox.getChannel();

        // The run of channels starts from the channel the clicked row's box shows.
        if (auto edits = cellMenus::sequentialChannelEditsFor (itemId, start, rowsForEdit (row)); ! edits.empty())
            onOutputChannelsChanged (std::move (edits));
    }
}

} // namespace velmarr
