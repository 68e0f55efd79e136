#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <bitset>
#include <functional>
#include <memory>
#include <vector>

namespace velmarr
{

/** The scrolling grid of mapping rows: row number, learned input, Learn button and
    the three editors of the row's output (message type, value, channel).

    The table never changes the model. It keeps a display copy of the rows and its
    own row selection, and reports every user action through its on… callbacks; the
    owner applies the action and hands the new rows back with setMappings(), which
    never raises a callback.

    setMappings() runs after every incoming MIDI message, so it does only the work
    that changed: a row's boxes are refilled only when what they show changed, and
    only rows whose painted content changed are repainted.
*/
class MidiTranslatorTable : public juce::Component,
                            public juce::ScrollBar::Listener
{
public:
    using OutputValueEdit = velmarr::OutputValueEdit;
    using OutputChannelEdit = velmarr::OutputChannelEdit;

    /** The id of the "Input value" item in the value box and the value menu. */
    static constexpr int inputValueItemId = 1000;
    static constexpr int rowHeight = 30;

    /** The five columns in display order. */
    enum class Column
    {
        number = 0,
        input = 1,
        messageType = 2,
        value = 3,
        channel = 4
    };

    /** A combo box whose presses the table can take over, so that its own list
        never opens: the table shows its own menus in its place.
    */
    class OutputComboBox : public juce::ComboBox
    {
    public:
        std::function<void()> onRightClick;

        /** Returns true when it has handled the press. */
        std::function<bool (const juce::MouseEvent&)> onMouseDown;

        void mouseDown (const juce::MouseEvent&) override;

        /** The selected channel 1..16; with nothing selected, read from the text. */
        int getChannel() const;

        /** The value the selected item stands for with this output type. */
        int getValueForType (MidiMessageType type) const;
    };

    /** The child controls of one row. */
    struct RowControls
    {
        juce::ComboBox messageTypeBox;
        OutputComboBox valueBox;
        OutputComboBox channelBox;
        juce::TextButton learnButton { "Learn" };
    };

    /** Where everything lies, worked out from the component's size. */
    struct TableLayout
    {
        juce::Rectangle<int> content, header, rows, scrollBarArea;
        std::array<int, 5> columnWidths {};
        int dividerX = 0;
        int headerHeight = 0;
        int rowHeight = MidiTranslatorTable::rowHeight;

        int columnX (Column) const;
        int columnWidth (Column c) const { return columnWidths[(size_t) c]; }

        /** A column's cell in a row whose top edge is at y. */
        juce::Rectangle<int> cell (Column, int rowTop) const;
    };

    MidiTranslatorTable();
    ~MidiTranslatorTable() override;

    //==============================================================================
    std::function<void (int)> onSelectedRowChanged;
    std::function<void (int)> onLearnClicked;
    std::function<void (std::vector<int>, MidiMessageType)> onOutputTypeChanged;
    std::function<void (std::vector<OutputValueEdit>)> onOutputValuesChanged;
    std::function<void (std::vector<OutputChannelEdit>)> onOutputChannelsChanged;
    std::function<void (std::vector<int>)> onRemoveStrokes;

    /** The selected row indices, ascending and never empty. Read it; change the
        selection through selectRow().
    */
    std::vector<int> selectedRows { 0 };

    //==============================================================================
    /** Shows new rows (at most 127) with selectedRow as the current row. */
    void setMappings (const std::vector<Mapping>& rows, int selectedRow);

    /** Brings every row's boxes and Learn button in line with its mapping. */
    void updateRowControls();

    void ensureRowVisible (int row);
    int getMaxScrollOffset() const;
    void setScrollOffset (int y);

    static TableLayout computeLayout (int width, int height);
    TableLayout getLayout() const;

    /** The row under a y position in the rows band, else -1. */
    int rowAtY (int y) const;

    //==============================================================================
    /** A click or an arrow key on a row. */
    void selectRow (int row, juce::ModifierKeys mods);

    /** Before an edit from a row's control: keeps a multi-selection the row belongs to. */
    void selectRowForEdit (int row, juce::ModifierKeys mods);

    /** The rows an edit on this row covers: the selection if it holds the row, else the row. */
    std::vector<int> rowsForEdit (int row) const;

    /** The text of the "Input message" cell. */
    juce::String getRowInputText (int row) const;

    //==============================================================================
    // The cell menus. Each show… call builds its menu with make…Menu and hands the
    // chosen id to handle…Result; tests call those two directly.
    void showInputMenu (int row, juce::Point<int> screenPosition);
    void showValueMenu (int row, juce::Component& target);
    void showChannelMenu (int row, juce::Component& target);
    void showSequentialMenu (int row, Column column, juce::Component& target);

    juce::PopupMenu makeInputMenu() const;
    juce::PopupMenu makeValueMenu (int row) const;
    juce::PopupMenu makeChannelMenu (int row) const;
    juce::PopupMenu makeSequentialMenu() const;

    void handleInputMenuResult (int row, int itemId);
    void handleValueMenuResult (int row, MidiMessageType type, int itemId);
    void handleChannelMenuResult (int row, int itemId);
    void handleSequentialMenuResult (int row, Column column, int itemId);

    //==============================================================================
    static void fillMessageTypeBox (juce::ComboBox& box, MidiMessageType type);
    static void fillValueBox (juce::ComboBox& box, MidiMessageType type, int value, OutputValueMode valueMode);
    static void fillChannelBox (juce::ComboBox& box, int channel);

    //==============================================================================
    int getRowCount() const noexcept                    { return (int) mappings.size(); }
    const std::vector<Mapping>& getMappings() const noexcept { return mappings; }
    int getCurrentRow() const noexcept                  { return currentRow; }
    int getAnchorRow() const noexcept                   { return anchorRow; }
    int getScrollOffset() const noexcept                { return scrollOffset; }
    RowControls& getRowControls (int row)               { return *rowControls[(size_t) row]; }
    juce::ScrollBar& getScrollBar() noexcept            { return scrollBar; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

protected:
    /** Shows a cell menu asynchronously; onResult receives the chosen id, 0 when the
        menu was dismissed. Tests replace it to see what would be shown.
    */
    virtual void launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> onResult);

private:
    /** What one row's controls show now, so that a refresh touches only what differs. */
    struct ShownRow
    {
        int typeId = 0;
        MidiMessageType valueListType = MidiMessageType::Note;
        int valueId = 0;
        int channelId = 0;
        bool learning = false;
        bool visible = false;
    };

    /** The size, row count and scroll position the controls were last placed for. */
    struct PlacedFor
    {
        int width = -1, height = -1, count = -1, scrollOffset = -1;
        bool operator== (const PlacedFor& o) const
        {
            return width == o.width && height == o.height && count == o.count && scrollOffset == o.scrollOffset;
        }
    };

    using RowSet = std::bitset<(size_t) mappingRowCount>;

    std::vector<Mapping> mappings = std::vector<Mapping> ((size_t) mappingRowCount);
    std::vector<std::unique_ptr<RowControls>> rowControls;
    juce::ScrollBar scrollBar { true };
    int currentRow = 0;
    int anchorRow = 0;
    int scrollOffset = 0;
    bool updatingControls = false;

    std::vector<ShownRow> shownRows;
    PlacedFor placedFor;

    /** The value boxes' item lists for Note, CC and PC, built once: switching a box to
        another type copies one of them, which costs far less than adding the items.
    */
    std::array<juce::PopupMenu, 3> valueLists;

    void configureRowControls (int row, RowControls&);
    void layoutRowControls();
    void updateRowControl (int row);
    bool isValidRow (int row) const noexcept { return row >= 0 && row < getRowCount(); }
    bool isRowSelected (int row) const;

    RowSet selectionBits() const;
    void repaintRow (int row);
    void repaintSelectionChanges (const RowSet& before, int currentBefore);

    juce::PopupMenu::Options menuOptions (juce::Component& target, int minimumWidth) const;
    void paintSectionDivider (juce::Graphics&, juce::Rectangle<int> area, int x, bool withArrow) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTranslatorTable)
};

} // namespace velmarr
