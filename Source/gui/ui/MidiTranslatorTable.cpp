#include "MidiTranslatorTable.h"

#include "ui/AppTheme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmarr
{
namespace
{
    constexpr int margin = 10;
    constexpr int numberColumnWidth = 42;
    constexpr int minimumInputSectionWidth = 300;

    const juce::Colour currentRowFill      { 0x4C008E84u };
    const juce::Colour selectedRowFill     { 0x33008E84u };
    const juce::Colour headerText          { 0xD6CCCCCCu };
    const juce::Colour rowNumberText       { 0xCC808080u };
    const juce::Colour inputText           { 0xE0CCCCCCu };
    const juce::Colour emptyInputText      { 0xAD808080u };
    const juce::Colour dividerShadow       { 0xA3000000u };
    const juce::Colour dividerBar          { 0xDB008E84u };
    const juce::Colour dividerEdge         { 0x47008E84u };
    const juce::Colour arrowOutline        { 0xB2000000u };
    const juce::Colour scrollThumb         { 0xE0008E84u };

    const char* const columnTitles[] = { "#", "Input message", "Message type", "Value", "Channel" };

    int roundHalfAwayFromZero (float v)     { return (int) std::lround (v); }

    //==============================================================================
    // What a row shows. A refresh compares the new rows with the display copy and
    // touches only rows that differ, and within a row only the part that differs.

    bool sameRawMessage (const juce::MidiMessage& a, const juce::MidiMessage& b)
    {
        return a.getRawDataSize() == b.getRawDataSize()
            && juce::exactlyEqual (a.getTimeStamp(), b.getTimeStamp())
            && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
    }

    /** The fields the "Input message" cell is drawn from. */
    bool sameInputSide (const Mapping& a, const Mapping& b)
    {
        if (a.input.has_value() != b.input.has_value() || (a.input && ! sameKey (*a.input, *b.input)))
            return false;

        if (a.inputDataValue != b.inputDataValue || a.stroke.size() != b.stroke.size())
            return false;

        for (size_t i = 0; i < a.stroke.size(); ++i)
            if (! sameMessage (a.stroke[i], b.stroke[i]) || ! sameRawMessage (a.stroke[i].message, b.stroke[i].message))
                return false;

        return true;
    }

    /** The fields the row's controls show. */
    bool sameOutputSide (const Mapping& a, const Mapping& b)
    {
        return sameKey (a.output, b.output) && a.valueMode == b.valueMode && a.learning == b.learning;
    }

    int typeItemId (MidiMessageType type)
    {
        return type == MidiMessageType::CC ? 2 : type == MidiMessageType::PC ? 3 : 1;
    }

    MidiMessageType typeForItemId (int id)
    {
        switch (id)
        {
            case 2:     return MidiMessageType::CC;
            case 3:     return MidiMessageType::PC;
            default:    return MidiMessageType::Note;
        }
    }

    int valueItemId (MidiMessageType type, int value, OutputValueMode mode)
    {
        if (mode == OutputValueMode::InputValue)
            return MidiTranslatorTable::inputValueItemId;

        if (type == MidiMessageType::Note)
            return juce::jlimit (0, 127, value) + 1;

        return clampValue (type, value);
    }

    /** The value box's item list depends on the output type only. */
    MidiMessageType valueListType (MidiMessageType type)
    {
        return type == MidiMessageType::CC || type == MidiMessageType::PC ? type : MidiMessageType::Note;
    }

    int channelItemId (int channel)     { return juce::jlimit (1, 16, channel); }

    /** Note names 0..127 and the decimal numbers 0..128, made once: the value boxes
        and the value menu reuse the strings instead of formatting them every fill.
    */
    const juce::StringArray& noteNames()
    {
        static const juce::StringArray names = []
        {
            juce::StringArray result;
            for (int n = 0; n < 128; ++n)
                result.add (noteName (n));
            return result;
        }();
        return names;
    }

    const juce::StringArray& numberTexts()
    {
        static const juce::StringArray numbers = []
        {
            juce::StringArray result;
            for (int n = 0; n <= 128; ++n)
                result.add (juce::String (n));
            return result;
        }();
        return numbers;
    }

    juce::String numberText (int n)
    {
        return juce::isPositiveAndBelow (n, numberTexts().size()) ? numberTexts()[n] : juce::String (n);
    }
}

//==============================================================================
void MidiTranslatorTable::OutputComboBox::mouseDown (const juce::MouseEvent& e)
{
    if (onMouseDown != nullptr && onMouseDown (e))
        return;

    if (e.mods.isRightButtonDown())
    {
        if (onRightClick != nullptr)
            onRightClick();

        return;
    }

    juce::ComboBox::mouseDown (e);
}

int MidiTranslatorTable::OutputComboBox::getChannel() const
{
    const auto id = getSelectedId();

    if (id > 0)
        return juce::jmin (id, 16);

    const auto fromText = getText().getIntValue();
    return fromText <= 0 ? 1 : juce::jmin (fromText, 16);
}

int MidiTranslatorTable::OutputComboBox::getValueForType (MidiMessageType type) const
{
    const auto id = getSelectedId();

    if (id == inputValueItemId)
        return defaultValue (type);

    if (type == MidiMessageType::Note)
        return juce::jlimit (0, 127, id - 1);

    return clampValue (type, id);
}

//==============================================================================
int MidiTranslatorTable::TableLayout::columnX (Column column) const
{
    auto x = margin;

    for (int i = 0; i < (int) column; ++i)
        x += columnWidths[(size_t) i];

    return x;
}

juce::Rectangle<int> MidiTranslatorTable::TableLayout::cell (Column column, int rowTop) const
{
    return { columnX (column), rowTop, columnWidth (column), rowHeight };
}

MidiTranslatorTable::TableLayout MidiTranslatorTable::computeLayout (int width, int height)
{
    const auto innerWidth = juce::jmax (width - 2 * margin, 0);
    const auto innerHeight = juce::jmax (height - 2 * margin, 0);

    const auto headerHeight = juce::jmax (roundHalfAwayFromZero ((float) innerHeight * 0.048f), 28);
    const auto rowsHeight = juce::jmax (innerHeight - headerHeight, 0);

    // 10 px of scroll bar and a 2 px gap on the right.
    const auto scrollBarWidth = juce::jmin (innerWidth, 10);
    const auto contentWidth = innerWidth - juce::jmin (innerWidth, 12);

    // The input section keeps 300 px even when the content is narrower.
    auto inputSectionWidth = roundHalfAwayFromZero ((float) contentWidth * 0.34f);
    inputSectionWidth = inputSectionWidth < minimumInputSectionWidth ? minimumInputSectionWidth
                                                                     : juce::jmin (inputSectionWidth, contentWidth / 2);

    const auto rest = juce::jmax (contentWidth - inputSectionWidth, 0);
    const auto typeWidth = roundHalfAwayFromZero ((float) rest * 0.29f);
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

MidiTranslatorTable::TableLayout MidiTranslatorTable::getLayout() const
{
    return computeLayout (getWidth(), getHeight());
}

//==============================================================================
MidiTranslatorTable::MidiTranslatorTable()
{
    scrollBar.setAutoHide (false);
    scrollBar.setSingleStepSize (30.0);
    scrollBar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000u));
    scrollBar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0x00000000u));
    scrollBar.setColour (juce::ScrollBar::thumbColourId, scrollThumb);
    scrollBar.addListener (this);
    addAndMakeVisible (scrollBar);

    setWantsKeyboardFocus (true);

    for (auto type : { MidiMessageType::Note, MidiMessageType::CC, MidiMessageType::PC })
    {
        juce::ComboBox prototype;
        fillValueBox (prototype, type, defaultValue (type), OutputValueMode::Fixed);
        valueLists[(size_t) type] = *prototype.getRootMenu();
    }

    rowControls.reserve ((size_t) mappingRowCount);
    shownRows.resize ((size_t) mappingRowCount);

    for (int i = 0; i < mappingRowCount; ++i)
    {
        rowControls.push_back (std::make_unique<RowControls>());
        configureRowControls (i, *rowControls.back());
    }

    updateRowControls();
    layoutRowControls();
}

MidiTranslatorTable::~MidiTranslatorTable()
{
    scrollBar.removeListener (this);
}

//==============================================================================
void MidiTranslatorTable::fillMessageTypeBox (juce::ComboBox& box, MidiMessageType type)
{
    box.clear (juce::dontSendNotification);
    box.addItem ("Note", 1);
    box.addItem ("CC", 2);
    box.addItem ("PC", 3);
    box.setSelectedId (typeItemId (type), juce::dontSendNotification);
}

void MidiTranslatorTable::fillValueBox (juce::ComboBox& box, MidiMessageType type, int value, OutputValueMode valueMode)
{
    box.clear (juce::dontSendNotification);
    box.addItem ("Input value", inputValueItemId);

    if (type == MidiMessageType::Note)
    {
        for (int n = 0; n < 128; ++n)
            box.addItem (noteNames()[n], n + 1);
    }
    else
    {
        for (int v = minimumValue (type); v <= maximumValue (type); ++v)
            if (v != 0)
                box.addItem (numberText (v), v);
    }

    box.setSelectedId (valueItemId (type, value, valueMode), juce::dontSendNotification);
}

void MidiTranslatorTable::fillChannelBox (juce::ComboBox& box, int channel)
{
    box.clear (juce::dontSendNotification);

    for (int c = 1; c <= 16; ++c)
        box.addItem (numberText (c), c);

    box.setSelectedId (channelItemId (channel), juce::dontSendNotification);
}

//==============================================================================
void MidiTranslatorTable::configureRowControls (int row, RowControls& controls)
{
    fillMessageTypeBox (controls.messageTypeBox, MidiMessageType::Note);
    fillValueBox (controls.valueBox, MidiMessageType::Note, 60, OutputValueMode::Fixed);
    fillChannelBox (controls.channelBox, 1);
    shownRows[(size_t) row] = { typeItemId (MidiMessageType::Note), MidiMessageType::Note,
                                valueItemId (MidiMessageType::Note, 60, OutputValueMode::Fixed),
                                1, false, true };

    for (auto* box : { &controls.messageTypeBox, static_cast<juce::ComboBox*> (&controls.valueBox),
                       static_cast<juce::ComboBox*> (&controls.channelBox) })
        box->setJustificationType (juce::Justification::centredLeft);

    controls.learnButton.setClickingTogglesState (false);

    controls.valueBox.onRightClick = [this, row]
    {
        selectRowForEdit (row, {});
        showSequentialMenu (row, Column::value, rowControls[(size_t) row]->valueBox);
    };

    controls.valueBox.onMouseDown = [this, row] (const juce::MouseEvent& e)
    {
        if (e.mods.isRightButtonDown())
            return false;

        selectRowForEdit (row, e.mods);
        showValueMenu (row, rowControls[(size_t) row]->valueBox);
        return true;
    };

    controls.channelBox.onRightClick = [this, row]
    {
        selectRowForEdit (row, {});
        showSequentialMenu (row, Column::channel, rowControls[(size_t) row]->channelBox);
    };

    controls.channelBox.onMouseDown = [this, row] (const juce::MouseEvent& e)
    {
        if (e.mods.isRightButtonDown())
            return false;

        selectRowForEdit (row, e.mods);
        showChannelMenu (row, rowControls[(size_t) row]->channelBox);
        return true;
    };

    // A box changed by the user (its own list, or the arrow keys while it has the
    // focus) no longer shows what the last refresh put there: forget it, so that
    // the next refresh sets it again even if the owner did not apply the edit.
    controls.messageTypeBox.onChange = [this, row]
    {
        if (updatingControls || ! isValidRow (row))
            return;

        // Read the choice first: selecting the row makes the owner refresh, which
        // refills this box with the row's current type.
        const auto type = typeForItemId (rowControls[(size_t) row]->messageTypeBox.getSelectedId());
        shownRows[(size_t) row].typeId = 0;
        selectRowForEdit (row, {});

        if (onOutputTypeChanged != nullptr)
            onOutputTypeChanged (rowsForEdit (row), type);
    };

    controls.valueBox.onChange = [this, row]
    {
        if (updatingControls || ! isValidRow (row))
            return;

        const auto& box = rowControls[(size_t) row]->valueBox;
        const auto id = box.getSelectedId();
        const auto value = box.getValueForType (mappings[(size_t) row].output.type);
        shownRows[(size_t) row].valueId = 0;
        selectRowForEdit (row, {});

        if (onOutputValuesChanged == nullptr)
            return;

        const auto mode = id == inputValueItemId ? OutputValueMode::InputValue : OutputValueMode::Fixed;

        std::vector<OutputValueEdit> edits;
        for (auto r : rowsForEdit (row))
            edits.push_back ({ r, mode, value });

        onOutputValuesChanged (std::move (edits));
    };

    controls.channelBox.onChange = [this, row]
    {
        if (updatingControls || ! isValidRow (row))
            return;

        const auto channel = rowControls[(size_t) row]->channelBox.getChannel();
        shownRows[(size_t) row].channelId = 0;
        selectRowForEdit (row, {});

        if (onOutputChannelsChanged == nullptr)
            return;

        std::vector<OutputChannelEdit> edits;
        for (auto r : rowsForEdit (row))
            edits.push_back ({ r, channel });

        onOutputChannelsChanged (std::move (edits));
    };

    controls.learnButton.onClick = [this, row]
    {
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

//==============================================================================
void MidiTranslatorTable::setMappings (const std::vector<Mapping>& rows, int selectedRow)
{
    const auto oldCount = getRowCount();
    const auto newCount = (int) std::min (rows.size(), (size_t) mappingRowCount);
    const auto selectionBefore = selectionBits();
    const auto currentBefore = currentRow;

    RowSet inputChanged;

    if (newCount < oldCount)
        mappings.resize ((size_t) newCount);

    for (int i = 0; i < newCount; ++i)
    {
        const auto& given = rows[(size_t) i];

        if (i >= oldCount)
        {
            mappings.push_back (given);
            continue;
        }

        auto& shown = mappings[(size_t) i];
        const auto inputSame = sameInputSide (shown, given);

        if (inputSame && sameOutputSide (shown, given))
            continue;

        inputChanged.set ((size_t) i, ! inputSame);
        shown = given;
    }

    const auto lastRow = juce::jmax (newCount - 1, 0);
    currentRow = juce::jlimit (0, lastRow, selectedRow);
    anchorRow = juce::jlimit (0, lastRow, anchorRow);

    selectedRows.erase (std::remove_if (selectedRows.begin(), selectedRows.end(),
                                        [newCount] (int r) { return r >= newCount; }),
                        selectedRows.end());

    if (! std::binary_search (selectedRows.begin(), selectedRows.end(), currentRow))
    {
        // The owner moved the current row outside the selection (an incoming
        // message chose its row, or learning moved on): the rows picked before
        // are no longer what the user is editing, so they must not ride along
        // with the next edit.
        selectedRows.clear();
        selectedRows.push_back (currentRow);
    }

    selectedRows.erase (std::unique (selectedRows.begin(), selectedRows.end()), selectedRows.end());

    setScrollOffset (scrollOffset);
    ensureRowVisible (currentRow);
    updateRowControls();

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
    const juce::ScopedValueSetter<bool> updating (updatingControls, true);

    for (int i = 0; i < getRowCount(); ++i)
        updateRowControl (i);
}

void MidiTranslatorTable::updateRowControl (int row)
{
    const auto& mapping = mappings[(size_t) row];
    auto& controls = *rowControls[(size_t) row];
    auto& shown = shownRows[(size_t) row];
    const auto type = mapping.output.type;

    if (const auto id = typeItemId (type); shown.typeId != id)
    {
        controls.messageTypeBox.setSelectedId (id, juce::dontSendNotification);
        shown.typeId = id;
    }

    const auto valueId = valueItemId (type, mapping.output.value, mapping.valueMode);

    if (shown.valueListType != valueListType (type))
    {
        // The same items fillValueBox() adds, copied from the prepared list.
        controls.valueBox.clear (juce::dontSendNotification);
        *controls.valueBox.getRootMenu() = valueLists[(size_t) valueListType (type)];
        controls.valueBox.setSelectedId (valueId, juce::dontSendNotification);
        shown.valueListType = valueListType (type);
        shown.valueId = valueId;
    }
    else if (shown.valueId != valueId)
    {
        controls.valueBox.setSelectedId (valueId, juce::dontSendNotification);
        shown.valueId = valueId;
    }

    if (const auto id = channelItemId (mapping.output.channel); shown.channelId != id)
    {
        controls.channelBox.setSelectedId (id, juce::dontSendNotification);
        shown.channelId = id;
    }

    if (shown.learning != mapping.learning)
    {
        controls.learnButton.setButtonText (mapping.learning ? "Learning" : "Learn");
        controls.learnButton.setToggleState (mapping.learning, juce::dontSendNotification);
        shown.learning = mapping.learning;
    }
}

//==============================================================================
void MidiTranslatorTable::ensureRowVisible (int row)
{
    const auto top = row * rowHeight;
    const auto rowsHeight = getLayout().rows.getHeight();

    if (top < scrollOffset)
        setScrollOffset (top);
    else if (scrollOffset + rowsHeight < top + rowHeight)
        setScrollOffset (top + rowHeight - rowsHeight);
}

int MidiTranslatorTable::getMaxScrollOffset() const
{
    return juce::jmax (getRowCount() * rowHeight - getLayout().rows.getHeight(), 0);
}

void MidiTranslatorTable::setScrollOffset (int y)
{
    const auto limited = y < 0 ? 0 : juce::jmin (y, getMaxScrollOffset());

    if (limited == scrollOffset)
        return;

    scrollOffset = limited;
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

    scrollOffset = juce::jlimit (0, getMaxScrollOffset(), scrollOffset);

    scrollBar.setBounds (layout.scrollBarArea);
    scrollBar.setVisible (totalHeight > rowsHeight);
    scrollBar.setRangeLimits (0.0, (double) totalHeight, juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scrollOffset, (double) rowsHeight, juce::dontSendNotification);

    layoutRowControls();
}

void MidiTranslatorTable::layoutRowControls()
{
    const PlacedFor now { getWidth(), getHeight(), getRowCount(), scrollOffset };

    if (now == placedFor)
        return;

    placedFor = now;

    const auto layout = getLayout();
    const auto& rows = layout.rows;

    for (int i = 0; i < mappingRowCount; ++i)
    {
        auto& controls = *rowControls[(size_t) i];
        auto& shown = shownRows[(size_t) i];
        const auto top = rows.getY() + i * rowHeight - scrollOffset;
        const auto inView = i < getRowCount() && top >= rows.getY() && top + rowHeight <= rows.getBottom();

        if (inView)
        {
            auto inputCell = layout.cell (Column::input, top);
            const auto learnWidth = juce::jmin (juce::jlimit (58, 78, inputCell.getWidth() / 5), inputCell.getWidth());
            controls.learnButton.setBounds (inputCell.removeFromRight (learnWidth).reduced (5, 4));
            controls.messageTypeBox.setBounds (layout.cell (Column::messageType, top).reduced (6, 4));
            controls.valueBox.setBounds (layout.cell (Column::value, top).reduced (6, 4));
            controls.channelBox.setBounds (layout.cell (Column::channel, top).reduced (6, 4));
        }

        if (shown.visible != inView)
        {
            controls.messageTypeBox.setVisible (inView);
            controls.valueBox.setVisible (inView);
            controls.channelBox.setVisible (inView);
            controls.learnButton.setVisible (inView);
            shown.visible = inView;
        }
    }
}

int MidiTranslatorTable::rowAtY (int y) const
{
    const auto rows = getLayout().rows;

    if (y < rows.getY() || y >= rows.getBottom())
        return -1;

    return (y + scrollOffset - rows.getY()) / rowHeight;
}

//==============================================================================
bool MidiTranslatorTable::isRowSelected (int row) const
{
    return std::binary_search (selectedRows.begin(), selectedRows.end(), row);
}

MidiTranslatorTable::RowSet MidiTranslatorTable::selectionBits() const
{
    RowSet bits;

    for (auto r : selectedRows)
        if (juce::isPositiveAndBelow (r, mappingRowCount))
            bits.set ((size_t) r);

    return bits;
}

void MidiTranslatorTable::repaintRow (int row)
{
    const auto rows = getLayout().rows;
    const auto area = juce::Rectangle<int> (rows.getX(), rows.getY() + row * rowHeight - scrollOffset,
                                            rows.getWidth(), rowHeight).getIntersection (rows);

    if (! area.isEmpty())
        repaint (area);
}

void MidiTranslatorTable::repaintSelectionChanges (const RowSet& before, int currentBefore)
{
    const auto changed = before ^ selectionBits();

    for (int i = 0; i < getRowCount(); ++i)
        if (changed[(size_t) i])
            repaintRow (i);

    if (currentBefore != currentRow)
    {
        repaintRow (currentBefore);
        repaintRow (currentRow);
    }
}

void MidiTranslatorTable::selectRow (int row, juce::ModifierKeys mods)
{
    if (! isValidRow (row))
        return;

    const auto selectionBefore = selectionBits();
    const auto currentBefore = currentRow;

    if (mods.isShiftDown())
    {
        const auto anchor = juce::jlimit (0, getRowCount() - 1, anchorRow);
        selectedRows.clear();

        for (int r = juce::jmin (row, anchor); r <= juce::jmax (row, anchor); ++r)
            selectedRows.push_back (r);
    }
    else if (mods.isCommandDown())
    {
        if (isRowSelected (row))
        {
            // The selection never becomes empty.
            if (selectedRows.size() > 1)
                selectedRows.erase (std::find (selectedRows.begin(), selectedRows.end(), row));
        }
        else
        {
            selectedRows.insert (std::upper_bound (selectedRows.begin(), selectedRows.end(), row), row);
        }

        anchorRow = row;
    }
    else
    {
        selectedRows.assign (1, row);
        anchorRow = row;
    }

    currentRow = row;
    ensureRowVisible (row);
    repaintSelectionChanges (selectionBefore, currentBefore);

    if (currentRow != currentBefore && onSelectedRowChanged != nullptr)
        onSelectedRowChanged (currentRow);
}

void MidiTranslatorTable::selectRowForEdit (int row, juce::ModifierKeys mods)
{
    if (! isValidRow (row))
        return;

    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown();

    if (plain && isRowSelected (row))
    {
        if (row == currentRow)
            return;

        const auto selectionBefore = selectionBits();
        const auto currentBefore = currentRow;
        currentRow = row;
        anchorRow = row;
        ensureRowVisible (row);
        repaintSelectionChanges (selectionBefore, currentBefore);

        if (onSelectedRowChanged != nullptr)
            onSelectedRowChanged (currentRow);

        return;
    }

    selectRow (row, plain ? juce::ModifierKeys() : mods);
}

std::vector<int> MidiTranslatorTable::rowsForEdit (int row) const
{
    if (isRowSelected (row))
        return selectedRows;

    return { row };
}

//==============================================================================
void MidiTranslatorTable::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();

    const auto row = rowAtY (e.y);

    if (e.mods.isRightButtonDown() && isValidRow (row))
    {
        const auto layout = getLayout();
        const auto top = layout.rows.getY() + row * rowHeight - scrollOffset;

        if (layout.cell (Column::input, top).contains (e.getPosition()))
        {
            if (! isRowSelected (row))
                selectRow (row, {});

            showInputMenu (row, e.getScreenPosition());
            return;
        }
    }

    selectRow (row, e.mods);
}

void MidiTranslatorTable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    setScrollOffset (scrollOffset + roundHalfAwayFromZero (wheel.deltaY * -120.0f));
}

bool MidiTranslatorTable::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto plain = ! mods.isShiftDown() && ! mods.isCommandDown() && ! mods.isAltDown();

    if (plain && key.isKeyCode (juce::KeyPress::upKey))
    {
        selectRow (juce::jmax (currentRow - 1, 0), {});
        return true;
    }

    if (plain && key.isKeyCode (juce::KeyPress::downKey))
    {
        selectRow (juce::jmin (currentRow + 1, getRowCount() - 1), {});
        return true;
    }

    return false;
}

//==============================================================================
juce::String MidiTranslatorTable::getRowInputText (int row) const
{
    if (! isValidRow (row))
        return {};

    const auto& mapping = mappings[(size_t) row];

    if (! mapping.input.has_value())
        return mapping.stroke.empty() ? juce::String() : "Stroke " + juce::String (row + 1);

    const auto& input = *mapping.input;
    const MidiMessageEvent* found = nullptr;

    for (const auto& message : mapping.stroke)
    {
        if (! sameKey (message, input))
            continue;

        if (mapping.inputDataValue.has_value() && ! (message.hasDataValue && message.dataValue == *mapping.inputDataValue))
            continue;

        found = &message;
        break;
    }

    switch (input.type)
    {
        case MidiMessageType::Note:
        {
            auto text = "Note " + describeValue (input);

            if (found != nullptr && found->hasDataValue)
                text << " Velocity " << juce::jlimit (0, 127, found->dataValue);

            return text;
        }

        case MidiMessageType::CC:
            return "CC " + juce::String (juce::jlimit (1, 127, input.value));

        case MidiMessageType::PC:
            return "Program Change " + juce::String (juce::jlimit (1, 128, input.value));

        case MidiMessageType::SysEx:
        case MidiMessageType::PitchBend:
        case MidiMessageType::PolyAftertouch:
        case MidiMessageType::Aftertouch:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop:
            return describeMessage (input);
    }

    return {};
}

//==============================================================================
void MidiTranslatorTable::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours::panelFill);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 6.0f, 1.0f);

    const auto layout = getLayout();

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
            auto box = juce::Rectangle<int> (x + 8, header.getY(), juce::jmax (w - 16, 0), header.getHeight());

            if (column == Column::messageType)
                box.removeFromLeft (juce::jmin (box.getWidth(), 30));

            g.setColour (headerText);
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

        auto row = juce::jmax (scrollOffset / rowHeight, 0);
        auto top = rows.getY() - scrollOffset % rowHeight;

        for (; row < getRowCount() && top < rows.getBottom(); ++row, top += rowHeight)
        {
            const auto rowArea = juce::Rectangle<int> (rows.getX(), top, rows.getWidth(), rowHeight);

            if (! g.clipRegionIntersects (rowArea))
                continue;

            if (isRowSelected (row))
                g.setColour (row == currentRow ? currentRowFill : selectedRowFill);
            else
                g.setColour (row % 2 == 0 ? colours::windowBackground : colours::oddRowFill);

            g.fillRect (rowArea);

            const auto numberCell = layout.cell (Column::number, top);
            g.setColour (rowNumberText);
            g.drawText (numberText (row + 1), numberCell.withTrimmedLeft (4).withWidth (juce::jmax (numberCell.getWidth() - 8, 0)),
                        juce::Justification::centred, true);

            const auto inputCell = layout.cell (Column::input, top);
            g.setColour (mappings[(size_t) row].input.has_value() ? inputText : emptyInputText);
            g.drawText (getRowInputText (row),
                        juce::Rectangle<int> (inputCell.getX() + 8, top, juce::jmax (inputCell.getWidth() - 102, 0), rowHeight),
                        juce::Justification::centredLeft, true);

            g.setColour (colours::divider);

            for (int i = 0; i < 5; ++i)
                g.fillRect (layout.columnX ((Column) i) + layout.columnWidth ((Column) i), top, 1, rowHeight);

            g.fillRect (rows.getX(), top + rowHeight - 1, rows.getWidth(), 1);
        }

        paintSectionDivider (g, rows, layout.dividerX, false);
    }
}

void MidiTranslatorTable::paintSectionDivider (juce::Graphics& g, juce::Rectangle<int> area, int x, bool withArrow) const
{
    g.setColour (dividerShadow);
    g.fillRect (x - 6, area.getY(), 13, area.getHeight());
    g.setColour (dividerBar);
    g.fillRect (x - 3, area.getY(), 7, area.getHeight());
    g.setColour (dividerEdge);
    g.fillRect (x - 5, area.getY(), 1, area.getHeight());
    g.fillRect (x + 5, area.getY(), 1, area.getHeight());

    if (! withArrow)
        return;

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

    g.setColour (arrowOutline);
    g.strokePath (arrow, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (colours::accent);
    g.fillPath (arrow);
}

//==============================================================================
juce::PopupMenu::Options MidiTranslatorTable::menuOptions (juce::Component& target, int minimumWidth) const
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&target)
        .withTargetScreenArea (target.getScreenBounds())
        .withMinimumWidth (minimumWidth)
        .withStandardItemHeight (30);
}

void MidiTranslatorTable::launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                                      std::function<void (int)> onResult)
{
    menu.showMenuAsync (options, std::move (onResult));
}

juce::PopupMenu MidiTranslatorTable::makeInputMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, "Remove Stroke");
    return menu;
}

juce::PopupMenu MidiTranslatorTable::makeValueMenu (int row) const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (! isValidRow (row))
        return menu;

    const auto& mapping = mappings[(size_t) row];
    const auto type = mapping.output.type;
    const auto fixed = mapping.valueMode == OutputValueMode::Fixed;

    menu.addItem (inputValueItemId, "Input value", true, ! fixed);
    menu.addSeparator();

    if (type == MidiMessageType::Note)
    {
        for (int n = 0; n < 128; ++n)
            menu.addItem (n + 1, noteNames()[n], true, fixed && mapping.output.value == n);
    }
    else
    {
        for (int v = minimumValue (type); v <= maximumValue (type); ++v)
            menu.addItem (v, numberText (v), true, fixed && mapping.output.value == v);
    }

    return menu;
}

juce::PopupMenu MidiTranslatorTable::makeChannelMenu (int row) const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (! isValidRow (row))
        return menu;

    const auto channel = rowControls[(size_t) row]->channelBox.getChannel();

    for (int c = 1; c <= 16; ++c)
        menu.addItem (c, numberText (c), true, c == channel);

    return menu;
}

juce::PopupMenu MidiTranslatorTable::makeSequentialMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addItem (1, "Make sequential");
    return menu;
}

void MidiTranslatorTable::showInputMenu (int row, juce::Point<int> screenPosition)
{
    if (! isValidRow (row))
        return;

    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 })
                             .withMinimumWidth (150)
                             .withStandardItemHeight (30);

    launchMenu (makeInputMenu(), options, [safeThis = SafePointer<MidiTranslatorTable> (this), row] (int id)
    {
        if (safeThis != nullptr)
            safeThis->handleInputMenuResult (row, id);
    });
}

void MidiTranslatorTable::showValueMenu (int row, juce::Component& target)
{
    if (! isValidRow (row))
        return;

    const auto type = mappings[(size_t) row].output.type;

    launchMenu (makeValueMenu (row), menuOptions (target, 160), [safeThis = SafePointer<MidiTranslatorTable> (this), row, type] (int id)
    {
        if (safeThis != nullptr)
            safeThis->handleValueMenuResult (row, type, id);
    });
}

void MidiTranslatorTable::showChannelMenu (int row, juce::Component& target)
{
    if (! isValidRow (row))
        return;

    launchMenu (makeChannelMenu (row), menuOptions (target, 92), [safeThis = SafePointer<MidiTranslatorTable> (this), row] (int id)
    {
        if (safeThis != nullptr)
            safeThis->handleChannelMenuResult (row, id);
    });
}

void MidiTranslatorTable::showSequentialMenu (int row, Column column, juce::Component& target)
{
    launchMenu (makeSequentialMenu(), menuOptions (target, 168), [safeThis = SafePointer<MidiTranslatorTable> (this), row, column] (int id)
    {
        if (safeThis != nullptr)
            safeThis->handleSequentialMenuResult (row, column, id);
    });
}

void MidiTranslatorTable::handleInputMenuResult (int row, int itemId)
{
    if (itemId == 1 && isValidRow (row) && onRemoveStrokes != nullptr)
        onRemoveStrokes (rowsForEdit (row));
}

void MidiTranslatorTable::handleValueMenuResult (int row, MidiMessageType type, int itemId)
{
    if (itemId == 0 || ! isValidRow (row) || onOutputValuesChanged == nullptr)
        return;

    const auto isInputValue = itemId == inputValueItemId;
    const auto value = isInputValue ? defaultValue (type)
                     : type == MidiMessageType::Note ? juce::jlimit (0, 127, itemId - 1)
                                                     : clampValue (type, itemId);
    const auto mode = isInputValue ? OutputValueMode::InputValue : OutputValueMode::Fixed;

    std::vector<OutputValueEdit> edits;
    for (auto r : rowsForEdit (row))
        edits.push_back ({ r, mode, value });

    onOutputValuesChanged (std::move (edits));
}

void MidiTranslatorTable::handleChannelMenuResult (int row, int itemId)
{
    if (! juce::isPositiveAndNotGreaterThan (itemId, 16) || itemId == 0 || ! isValidRow (row)
        || onOutputChannelsChanged == nullptr)
        return;

    std::vector<OutputChannelEdit> edits;
    for (auto r : rowsForEdit (row))
        edits.push_back ({ r, itemId });

    onOutputChannelsChanged (std::move (edits));
}

void MidiTranslatorTable::handleSequentialMenuResult (int row, Column column, int itemId)
{
    if (itemId != 1 || ! isValidRow (row))
        return;

    const auto rows = rowsForEdit (row);
    const auto& controls = *rowControls[(size_t) row];

    if (column == Column::value && onOutputValuesChanged != nullptr)
    {
        // The run starts at the clicked row's value but is laid out from the lowest
        // selected row, and saturates at the top of each row's range.
        const auto start = controls.valueBox.getValueForType (mappings[(size_t) row].output.type);

        std::vector<OutputValueEdit> edits;
        for (size_t k = 0; k < rows.size(); ++k)
            edits.push_back ({ rows[k], OutputValueMode::Fixed,
                               clampValue (mappings[(size_t) rows[k]].output.type, start + (int) k) });

        onOutputValuesChanged (std::move (edits));
    }
    else if (column == Column::channel && onOutputChannelsChanged != nullptr)
    {
        // Channels wrap from 16 back to 1.
        auto channel = controls.channelBox.getChannel();

        std::vector<OutputChannelEdit> edits;
        for (auto r : rows)
        {
            edits.push_back ({ r, channel });
            channel = channel == 16 ? 1 : channel + 1;
        }

        onOutputChannelsChanged (std::move (edits));
    }
}

} // namespace velmarr
