/*
 * Shows a scrolling grid of mapping rows and turns user actions into calls to the owner's
 * callbacks. A pool of row controls, one for every possible mapping row, lives in a clipped band
 * and is moved by a scroll offset. setMappings takes the owner's rows, refits the selection, and
 * refills the boxes while updatingControls is set, so the boxes' change handlers ignore that
 * refill. It then repaints only the rows whose input or selection look changed. Scrolling goes
 * through setScrollOffset, which clamps the offset, syncs the scroll bar and re-places the
 * controls. An edit from a row's box first selects the row for edit, then reports the rows that
 * edit covers.
 */
#include "MidiTranslatorTable.h"

#include "look/AppTheme.h"
#include "table/TableCellMenus.h"
#include "table/TableRowContent.h"

#include <cmath>

namespace velmarr
{
namespace
{
    // std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    int roundHalfAwayFromZero (float v) { return (int) std::lround (v); }
}

//==============================================================================
MidiTranslatorTable::TableLayout MidiTranslatorTable::computeLayout (int width, int height)
{
    return TableLayout::compute (width, height);
}

MidiTranslatorTable::TableLayout MidiTranslatorTable::getLayout() const
{
    // Derived only from the current size and recomputed on every call, so it never goes stale
    // after a resize.
    return computeLayout (getWidth(), getHeight());
}

//==============================================================================
MidiTranslatorTable::MidiTranslatorTable()
{
    scrollBar.setAutoHide (false);
    scrollBar.setWantsKeyboardFocus (false); // Tab goes over the current row's boxes
    scrollBar.setSingleStepSize (30.0);
    // With a transparent background and track, only the thumb is drawn.
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, colours::table::scrollThumb);
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);

    // The table itself takes focus, so keyPressed gets the arrows and Delete when a click lands
    // between controls.
    setWantsKeyboardFocus (true);

    // The rows' controls live in the rows band, which clips a row partly
    // scrolled out of view; clicks between them reach the table.
    rowsArea.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (rowsArea);
    // The band is added after the scroll bar, so the scroll bar is brought back to the front to
    // stay above it.
    scrollBar.toFront (false);

    // Controls for every possible row are made once. Rows beyond the current count stay out of
    // view through layoutRowControls.
    rowControls.reserve ((size_t) mappingRowCount);

    for (int i = 0; i < mappingRowCount; ++i)
    {
        rowControls.push_back (std::make_unique<RowControls>());
        wireRowControls (i, *rowControls.back());
    }

    updateRowControls();
    layoutRowControls();
    followCurrentRowWithFocus();
}

MidiTranslatorTable::~MidiTranslatorTable()
{
    scrollBar.removeListener (this);
}

//==============================================================================
void MidiTranslatorTable::wireRowControls (int row, RowControls& controls)
{
    // A right press makes outputBoxPressed return false, which leaves it to the box and so to its
    // onRightClick.
    controls.valueBox.onMouseDown = [this, row] (const juce::MouseEvent& e) { return outputBoxPressed (row, Column::value, e); };
    controls.channelBox.onMouseDown = [this, row] (const juce::MouseEvent& e) { return outputBoxPressed (row, Column::channel, e); };
    // Return on a focused box opens the menu a press opens.
    controls.valueBox.onListRequested = [this, row] { openOutputMenu (row, Column::value, {}); };
    controls.channelBox.onListRequested = [this, row] { openOutputMenu (row, Column::channel, {}); };
    controls.valueBox.onRightClick = [this, row] { outputBoxRightClicked (row, Column::value); };
    controls.channelBox.onRightClick = [this, row] { outputBoxRightClicked (row, Column::channel); };
    controls.messageTypeBox.onChange = [this, row] { messageTypeChosen (row); };
    controls.valueBox.onChange = [this, row] { valueChosen (row); };
    controls.channelBox.onChange = [this, row] { channelChosen (row); };

    // A Learn click selects only this row, with no modifiers, before reporting it, so the learn
    // target is the current row.
    controls.learnButton.onClick = [this, row] {
        if (! isValidRow (row))
            return;

        selectRow (row, {});

        if (onLearnClicked != nullptr)
            onLearnClicked (row);
    };

    // The controls are children of the rows band, not of the table, so the band's clipping applies
    // to them.
    rowsArea.addAndMakeVisible (controls.messageTypeBox);
    rowsArea.addAndMakeVisible (controls.valueBox);
    rowsArea.addAndMakeVisible (controls.channelBox);
    rowsArea.addAndMakeVisible (controls.learnButton);
}

// A left press on the value or channel box opens the table's menu in place of the
// box's own list; a right press offers "Make sequential".
bool MidiTranslatorTable::outputBoxPressed (int row, Column column, const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return false;

    openOutputMenu (row, column, e.mods);
    return true;
}

void MidiTranslatorTable::openOutputMenu (int row, Column column, juce::ModifierKeys mods)
{
    if (! isValidRow (row))
        return;

    // selectRowForEdit keeps a multi-selection that holds the row, so the menu's edit covers every
    // selected row.
    selectRowForEdit (row, mods);
    auto& controls = *rowControls[(size_t) row];

    if (column == Column::value)
        showValueMenu (row, controls.valueBox);
    else
        showChannelMenu (row, controls.channelBox);
}

void MidiTranslatorTable::outputBoxRightClicked (int row, Column column)
{
    selectRowForEdit (row, {});
    auto& controls = *rowControls[(size_t) row];
    showSequentialMenu (row, column, column == Column::value ? controls.valueBox : controls.channelBox);
}

// A box changed by the user (its own list, or the arrow keys while it has the focus)
// no longer shows what the last refresh put there: forget it, so that the next
// refresh sets it again even if the owner did not apply the edit.

void MidiTranslatorTable::messageTypeChosen (int row)
{
    // Set while updateRowControls refills the boxes, so a refill is not reported as a user edit.
    if (updatingControls || ! isValidRow (row))
        return;

    // Read the choice first: selecting the row makes the owner refresh, which
    // refills this box with the row's current type.
    auto& controls = *rowControls[(size_t) row];
    const auto typeId = controls.messageTypeBox.getSelectedId();
    const auto type = outputItems::typeFor (typeId);
    controls.forgetShownType();
    selectRowForEdit (row, {});

    if (typeId == outputItems::setlistTypeId)
    {
        // Picking "Setlist" reports a default action only when the row is not already a setlist
        // row. Picking it again on a setlist row does nothing.
        if (onSetlistActionChanged != nullptr && ! mappings[(size_t) row].setlistAction.has_value())
            onSetlistActionChanged (rowsForEdit (row), SetlistAction {});

        return;
    }

    if (onOutputTypeChanged != nullptr)
        onOutputTypeChanged (rowsForEdit (row), type);
}

void MidiTranslatorTable::valueChosen (int row)
{
    if (updatingControls || ! isValidRow (row))
        return;

    auto& controls = *rowControls[(size_t) row];
    const auto id = controls.valueBox.getSelectedId();
    // Read for the row's current output type before selecting the row triggers a refresh.
    const auto value = controls.valueBox.getValueForType (mappings[(size_t) row].output.type);
    controls.forgetShownValue();
    selectRowForEdit (row, {});

    // On a setlist row, the value box's id names a setlist action rather than an output value.
    if (mappings[(size_t) row].setlistAction.has_value())
    {
        if (onSetlistActionChanged != nullptr)
            onSetlistActionChanged (rowsForEdit (row), outputItems::setlistActionFor (id));

        return;
    }

    if (onOutputValuesChanged == nullptr)
        return;

    // The "Input value" item passes the incoming value through. Any other item sends a fixed
    // value.
    const auto mode = id == outputItems::inputValueId ? OutputValueMode::InputValue : OutputValueMode::Fixed;
    onOutputValuesChanged (cellMenus::sameValueEdits (rowsForEdit (row), mode, value));
}

void MidiTranslatorTable::channelChosen (int row)
{
    if (updatingControls || ! isValidRow (row))
        return;

    auto& controls = *rowControls[(size_t) row];
    const auto channel = controls.channelBox.getChannel();
    controls.forgetShownChannel();
    selectRowForEdit (row, {});

    if (onOutputChannelsChanged != nullptr)
        onOutputChannelsChanged (cellMenus::sameChannelEdits (rowsForEdit (row), channel));
}

//==============================================================================
void MidiTranslatorTable::setMappings (const std::vector<Mapping>& rows, int selectedRow)
{
    // The counts, selection and current row before the update, compared below to limit the
    // repaints.
    const auto oldCount = getRowCount();
    const auto selectionBefore = selection.toRowSet();
    const auto currentBefore = getCurrentRow();

    // Returns one flag per row, which selects the rows repainted below.
    const auto inputChanged = tableRows::update (mappings, rows);
    const auto newCount = getRowCount();
    selection.setRows (newCount, selectedRow);

    // Re-clamps the existing offset against the new row count, so a shorter list can pull the view
    // back.
    setScrollOffset (scrollOffset);

    // Only a current row that moved (learning went on to the next row) is
    // scrolled to; any other refresh leaves the table where the user put it.
    if (getCurrentRow() != currentBefore)
        ensureRowVisible (getCurrentRow());

    updateRowControls();
    followCurrentRowWithFocus();

    // A change in the row count moves the scroll range and the placement, so the whole band is
    // laid out and repainted instead of single rows.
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
    // Restores false when the scope ends, however the loop exits.
    const juce::ScopedValueSetter<bool> updating (updatingControls, true);

    for (int i = 0; i < getRowCount(); ++i)
        rowControls[(size_t) i]->show (mappings[(size_t) i], valueLists);
}

//==============================================================================
void MidiTranslatorTable::ensureRowVisible (int row)
{
    // If rowHeight were 30 and the band 100 high, row 5 (top 150) at offset 0 would scroll to 150
    // + 30 - 100 = 80, bringing its bottom to the band's edge.
    const auto top = row * rowHeight;
    const auto rowsHeight = getLayout().rows.getHeight();

    // A row above the view is aligned to the top and a row below it to the bottom. A row already
    // fully visible leaves the offset unchanged.
    if (top < scrollOffset)
        setScrollOffset (top);
    else if (scrollOffset + rowsHeight < top + rowHeight)
        setScrollOffset (top + rowHeight - rowsHeight);
}

int MidiTranslatorTable::getMaxScrollOffset() const
{
    // Zero when every row fits, so the table cannot scroll.
    return juce::jmax (getRowCount() * rowHeight - getLayout().rows.getHeight(), 0);
}

void MidiTranslatorTable::setScrollOffset (int y)
{
    // A negative offset becomes 0, and an offset past the end becomes the maximum.
    const auto limited = y < 0 ? 0 : juce::jmin (y, getMaxScrollOffset());

    // An unchanged offset skips the relayout and repaint.
    if (limited == scrollOffset)
        return;

    scrollOffset = limited;
    // dontSendNotification keeps scrollBarMoved from calling back into this method.
    scrollBar.setCurrentRangeStart (limited, juce::dontSendNotification);
    layoutRowControls();
    repaint (getLayout().rows);
}

void MidiTranslatorTable::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &scrollBar)
        setScrollOffset ((int) std::lround (newRangeStart));
}

void MidiTranslatorTable::resized()
{
    const auto layout = getLayout();
    const auto rowsHeight = layout.rows.getHeight();
    const auto totalHeight = getRowCount() * rowHeight;

    // Clamped directly because the scroll bar's range is set just below and the controls are
    // placed at the end.
    scrollOffset = juce::jlimit (0, getMaxScrollOffset(), scrollOffset);

    rowsArea.setBounds (layout.rows);
    scrollBar.setBounds (layout.scrollBarArea);
    scrollBar.setVisible (totalHeight > rowsHeight);
    scrollBar.setRangeLimits (0.0, (double) totalHeight, juce::dontSendNotification);
    // The visible range is the band's height, so the thumb's share of the track matches the share
    // of rows in view.
    scrollBar.setCurrentRange ((double) scrollOffset, (double) rowsHeight, juce::dontSendNotification);

    layoutRowControls();
}

void MidiTranslatorTable::layoutRowControls()
{
    // Fields start at -1, so the first call always places the controls. Later calls do nothing
    // unless size, count or offset changed.
    const PlacedFor now { getWidth(), getHeight(), getRowCount(), scrollOffset };

    if (now == placedFor)
        return;

    placedFor = now;

    const auto layout = getLayout();
    const auto& rows = layout.rows;

    for (int i = 0; i < mappingRowCount; ++i)
    {
        auto& controls = *rowControls[(size_t) i];
        const auto top = rows.getY() + i * rowHeight - scrollOffset;
        // A row counts as in view when any part of it overlaps the band. Rows at or past the count
        // never do.
        const auto inView = i < getRowCount() && top < rows.getBottom() && top + rowHeight > rows.getY();

        // Whole, in the rows band's own coordinates; the band clips what lies beyond.
        if (inView)
            controls.place (layout, top, rows.getPosition());

        controls.setInView (inView);
    }
}

int MidiTranslatorTable::rowAtY (int y) const
{
    const auto rows = getLayout().rows;

    if (y < rows.getY() || y >= rows.getBottom())
        return -1;

    // With the band at y 40, offset 10 and rowHeight 30, y 75 gives (75 + 10 - 40) / 30 = 1. The
    // result can reach past the last row, so callers check it.
    return (y + scrollOffset - rows.getY()) / rowHeight;
}

//==============================================================================
void MidiTranslatorTable::repaintRow (int row)
{
    const auto rows = getLayout().rows;
    // Clipped to the band, so a row scrolled out of view yields an empty area and is skipped.
    const auto area = juce::Rectangle<int> (rows.getX(), rows.getY() + row * rowHeight - scrollOffset,
                                            rows.getWidth(), rowHeight)
                          .getIntersection (rows);

    if (! area.isEmpty())
        repaint (area);
}

void MidiTranslatorTable::repaintSelectionChanges (const RowSet& before, int currentBefore)
{
    // The XOR leaves set exactly the rows whose selected state flipped.
    const auto changed = before ^ selection.toRowSet();

    for (int i = 0; i < getRowCount(); ++i)
        if (changed[(size_t) i])
            repaintRow (i);

    // The current row is drawn differently from other selected rows, so both the old and the new
    // current row are repainted even when the selected set is the same.
    if (currentBefore != getCurrentRow())
    {
        repaintRow (currentBefore);
        repaintRow (getCurrentRow());
    }
}

void MidiTranslatorTable::followCurrentRowWithFocus()
{
    const auto current = getCurrentRow();

    // Nothing to do when the current row is unchanged or there are no rows.
    if (current == keyboardRow || ! isValidRow (current))
        return;

    auto& now = *rowControls[(size_t) current];
    // The new row becomes reachable before the old one stops being reachable, so the focus has
    // somewhere to move.
    now.setKeyboardReachable (true);

    if (keyboardRow >= 0 && keyboardRow < (int) rowControls.size())
    {
        auto& before = *rowControls[(size_t) keyboardRow];

        // The focus goes on to the same box of the new current row.
        if (auto* focused = before.getFocusedBox())
            if (auto* same = now.sameBoxAs (before, *focused); same != nullptr && same->isShowing())
                same->grabKeyboardFocus();

        before.setKeyboardReachable (false);
    }

    keyboardRow = current;
}

void MidiTranslatorTable::selectionChanged (const RowSet& before, int currentBefore)
{
    ensureRowVisible (getCurrentRow());
    followCurrentRowWithFocus();
    repaintSelectionChanges (before, currentBefore);

    // Reported only when the current row changed, not when only the rest of the selection did.
    if (getCurrentRow() != currentBefore && onSelectedRowChanged != nullptr)
        onSelectedRowChanged (getCurrentRow());
}

void MidiTranslatorTable::selectRow (int row, juce::ModifierKeys mods)
{
    const auto before = selection.toRowSet();
    const auto currentBefore = getCurrentRow();

    if (selection.select (row, mods))
        selectionChanged (before, currentBefore);
}

void MidiTranslatorTable::selectRowForEdit (int row, juce::ModifierKeys mods)
{
    const auto before = selection.toRowSet();
    const auto currentBefore = getCurrentRow();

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
    // Clicks between the row controls give the table the focus, so the keys go to keyPressed.
    grabKeyboardFocus();

    const auto row = rowAtY (e.y);

    // Only a right press on a valid row's input cell opens the input menu. Every other press falls
    // through to selectRow with its modifiers.
    if (e.mods.isRightButtonDown() && isValidRow (row))
    {
        const auto layout = getLayout();
        const auto top = layout.rows.getY() + row * rowHeight - scrollOffset;

        if (layout.cell (Column::input, top).contains (e.getPosition()))
        {
            // A right-click inside a multi-selection keeps it, so the menu's choice applies to all
            // selected rows.
            if (! selection.isSelected (row))
                selectRow (row, {});

            showInputMenu (row, e.getScreenPosition());
            return;
        }
    }

    selectRow (row, e.mods);
}

void MidiTranslatorTable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The sign is flipped so that a positive wheel delta scrolls up, at 120 pixels per unit:
    // deltaY 0.25 moves the offset by -30.
    setScrollOffset (scrollOffset + roundHalfAwayFromZero (wheel.deltaY * -120.0f));
}

bool MidiTranslatorTable::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Arrows and Delete with Shift, Command or Alt are not handled here and return false.
    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();

    if (plain && key.isKeyCode (juce::KeyPress::upKey))
    {
        // Clamped at the first row, so Up on row 0 reselects it.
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
        // The key is consumed even when nothing is removed, so it is never passed on.
        if (getRowCount() > 0 && onRemoveStrokes != nullptr)
            onRemoveStrokes (selectedRows);

        return true;
    }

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

    return {};
}

juce::String MidiTranslatorTable::getTooltipAt (juce::Point<int> position) const
{
    const auto layout = getLayout();

    if (! layout.header.contains (position))
        return {};

    // Inside the header only x matters, so each column's horizontal range is tested.
    for (const auto column : { Column::number, Column::input, Column::messageType, Column::value, Column::channel })
        if (layout.cell (column, layout.header.getY()).getHorizontalRange().contains (position.x))
            return getColumnTooltip (column);

    return {};
}

juce::String MidiTranslatorTable::getTooltip()
{
    return getTooltipAt (getMouseXYRelative());
}

juce::String MidiTranslatorTable::getRowInputText (int row) const
{
    if (! isValidRow (row))
        return {};

    return tableRows::inputCellText (mappings[(size_t) row], row);
}

void MidiTranslatorTable::setPickupWaiting (std::vector<bool> waiting)
{
    // An identical vector needs no repaint.
    if (waiting == pickupWaiting)
        return;

    pickupWaiting = std::move (waiting);
    // The whole table is repainted because the waiting marks may change on any rows.
    repaint();
}

} // namespace velmarr
