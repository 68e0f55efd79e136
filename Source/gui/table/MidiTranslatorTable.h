#pragma once

// The table of mapping rows: its layout, painting, each row's controls and marks,
// the selection and the menus of its cells.

#include "dialogs/OutputShapingEditor.h"
#include "midi/MidiMapping.h"
#include "table/InputModeMenu.h"
#include "table/OutputComboBox.h"
#include "table/OutputDestinationMenu.h"
#include "table/TableLayout.h"
#include "table/TableRowControls.h"
#include "table/TableRowSelection.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

    The table draws and forwards: the selection rules are TableRowSelection's, a
    row's controls are TableRowControls, and the cell menus and the edits their
    choices make are built by the functions in TableCellMenus.h.
*/
class MidiTranslatorTable : public juce::Component,
                            public juce::ScrollBar::Listener,
                            public juce::TooltipClient
{
    // First, so that it exists before selectedRows refers to it.
    TableRowSelection selection;

public:
    using OutputValueEdit = velmarr::OutputValueEdit;
    using OutputChannelEdit = velmarr::OutputChannelEdit;
    using OutputComboBox = velmarr::OutputComboBox;
    using RowControls = TableRowControls;

    /** The id of the "Input value" item in the value box and the value menu. */
    static constexpr int inputValueItemId = outputItems::inputValueId;
    static constexpr int rowHeight = tableRowHeight;

    /** The five columns in display order. */
    using Column = TableColumn;

    /** Where everything lies, worked out from the component's size. */
    using TableLayout = velmarr::TableLayout;

    MidiTranslatorTable();
    ~MidiTranslatorTable() override;

    //==============================================================================
    std::function<void (int)> onSelectedRowChanged;
    std::function<void (int)> onLearnClicked;
    std::function<void (std::vector<int>, MidiMessageType)> onOutputTypeChanged;

    /** The rows switch songs of the setlist as the action says (the type box's "Setlist"). */
    std::function<void (std::vector<int>, SetlistAction)> onSetlistActionChanged;
    std::function<void (std::vector<OutputValueEdit>)> onOutputValuesChanged;
    std::function<void (std::vector<OutputChannelEdit>)> onOutputChannelsChanged;
    std::function<void (std::vector<int>)> onRemoveStrokes;
    std::function<void (std::vector<int>, ResponseMode)> onResponseModeChanged;
    std::function<void (std::vector<int>, NoteLength)> onNoteLengthChanged;

    /** The Input submenu's choice: a mode, a speed or pickup. */
    std::function<void (std::vector<int>, cellMenus::InputModeChoice)> onInputChoice;
    std::function<void (std::vector<OutputShapingEdit>)> onOutputShapingChanged;

    /** The rows' feedback to their controller (FeedbackMenu). */
    std::function<void (std::vector<int>, FeedbackSettings)> onFeedbackChanged;

    /** The rows are sent to one named output, or to every chosen output (empty). */
    std::function<void (std::vector<int>, juce::String)> onOutputDeviceChanged;

    /** The chosen outputs a row may be sent to alone; a row sent to one that is
        not present is marked.
    */
    void setOutputDestinations (std::vector<OutputDestination> outputs);
    const std::vector<OutputDestination>& getOutputDestinations() const noexcept { return outputDestinations; }

    /** The outputs present, any of which may receive a row's feedback. */
    void setFeedbackOutputs (std::vector<juce::String> outputs) { feedbackOutputs = std::move (outputs); }

    /** The row menu's items that choose the rows' output start here. */
    static constexpr int firstDestinationItemId = 401;

    /** The selected row indices, ascending and never empty. Change the selection
        through selectRow().
    */
    const std::vector<int>& selectedRows = selection.getSelectedRows();

    //==============================================================================
    /** Shows new rows (at most 127) with selectedRow as the current row. */
    void setMappings (const std::vector<Mapping>& rows, int selectedRow);

    /** Which rows wait to pick up their control (marked in the input cell). */
    void setPickupWaiting (std::vector<bool> waiting);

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
    /** Up and Down move the current row, also when a row's box has the focus,
        which then moves to the same box of the new current row; Delete and
        Backspace remove the selected rows' strokes. Tab goes over the current
        row's boxes only.
    */
    bool keyPressed (const juce::KeyPress&) override;

    /** A click or an arrow key on a row. */
    void selectRow (int row, juce::ModifierKeys mods);

    /** Before an edit from a row's control: keeps a multi-selection the row belongs to. */
    void selectRowForEdit (int row, juce::ModifierKeys mods);

    /** The rows an edit on this row covers: the selection if it holds the row, else the row. */
    std::vector<int> rowsForEdit (int row) const;

    /** What a column holds, for the tooltip of its header. */
    static juce::String getColumnTooltip (Column);

    /** The column header's tooltip at a point of the table, or empty. */
    juce::String getTooltipAt (juce::Point<int>) const;

    /** The tooltip of the column header under the pointer. */
    juce::String getTooltip() override;

    /** The text of the "Input message" cell. */
    juce::String getRowInputText (int row) const;

    //==============================================================================
    // The cell menus. Each show… call builds its menu with make…Menu and hands the
    // chosen id to handle…Result; tests call those two directly.
    void showInputMenu (int row, juce::Point<int> screenPosition);
    void showValueMenu (int row, juce::Component& target);
    void showChannelMenu (int row, juce::Component& target);
    void showSequentialMenu (int row, Column column, juce::Component& target);

    /** Opens the shaping editor for the rows an edit on this row covers, showing
        this row's shaping, beside the row's value cell.
    */
    void showShapingEditor (int row);

    /** The editor showShapingEditor opens; "Apply" reports the shaping for those rows. */
    std::unique_ptr<OutputShapingEditor> createShapingEditor (int row);

    /** The row's right-click menu: "Remove Stroke" and the response modes. */
    juce::PopupMenu makeInputMenu (int row) const;
    juce::PopupMenu makeValueMenu (int row) const;
    juce::PopupMenu makeChannelMenu (int row) const;
    juce::PopupMenu makeSequentialMenu() const;

    void handleInputMenuResult (int row, int itemId);
    void handleValueMenuResult (int row, MidiMessageType type, int itemId);
    void handleChannelMenuResult (int row, int itemId);
    void handleSequentialMenuResult (int row, Column column, int itemId);

    //==============================================================================
    static void fillMessageTypeBox (juce::ComboBox& box, MidiMessageType type)
    {
        outputItems::fillMessageTypeBox (box, type);
    }

    static void fillValueBox (juce::ComboBox& box, MidiMessageType type, int value, OutputValueMode valueMode)
    {
        outputItems::fillValueBox (box, type, value, valueMode);
    }

    static void fillChannelBox (juce::ComboBox& box, int channel)
    {
        outputItems::fillChannelBox (box, channel);
    }

    //==============================================================================
    int getRowCount() const noexcept { return (int) mappings.size(); }
    const std::vector<Mapping>& getMappings() const noexcept { return mappings; }
    int getCurrentRow() const noexcept { return selection.getCurrentRow(); }
    int getAnchorRow() const noexcept { return selection.getAnchorRow(); }
    int getScrollOffset() const noexcept { return scrollOffset; }
    RowControls& getRowControls (int row) { return *rowControls[(size_t) row]; }
    juce::ScrollBar& getScrollBar() noexcept { return scrollBar; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;

protected:
    /** Shows a cell menu asynchronously; onResult receives the chosen id, 0 when the
        menu was dismissed. Tests replace it to see what would be shown.
    */
    virtual void launchMenu (juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                             std::function<void (int)> onResult);

    /** Shows the shaping editor in a call-out box pointing at the screen area.
        Tests replace it to see what would be shown.
    */
    virtual void launchShapingEditor (std::unique_ptr<OutputShapingEditor> editor, juce::Rectangle<int> screenArea);

private:
    /** The size, row count and scroll position the controls were last placed for. */
    struct PlacedFor
    {
        int width = -1, height = -1, count = -1, scrollOffset = -1;
        bool operator== (const PlacedFor& o) const
        {
            return width == o.width && height == o.height && count == o.count && scrollOffset == o.scrollOffset;
        }
    };

    using RowSet = TableRowSelection::RowSet;

    std::vector<Mapping> mappings = std::vector<Mapping> ((size_t) mappingRowCount);
    std::vector<bool> pickupWaiting;
    std::vector<OutputDestination> outputDestinations;
    std::vector<juce::String> feedbackOutputs;
    const TableRowControls::ValueLists valueLists = TableRowControls::makeValueLists();
    std::vector<std::unique_ptr<RowControls>> rowControls;
    juce::Component rowsArea; // holds the rows' controls, clipped to the rows band
    juce::ScrollBar scrollBar { true };
    int scrollOffset = 0;
    bool updatingControls = false;
    PlacedFor placedFor;

    void wireRowControls (int row, RowControls&);
    bool outputBoxPressed (int row, Column, const juce::MouseEvent&);

    /** The value or channel menu of a row, from a press or from Return on its box. */
    void openOutputMenu (int row, Column, juce::ModifierKeys);

    /** Only the current row's boxes take the keyboard focus; one of the row
        before that had it hands it to the same box of the current row.
    */
    void followCurrentRowWithFocus();
    int keyboardRow = -1; // the row whose boxes take the focus
    void outputBoxRightClicked (int row, Column);
    void messageTypeChosen (int row);
    void valueChosen (int row);
    void channelChosen (int row);
    void layoutRowControls();
    bool isValidRow (int row) const noexcept { return row >= 0 && row < getRowCount(); }

    /** After the selection changed: shows the current row, repaints the rows whose
        look changed and reports a new current row.
    */
    void selectionChanged (const RowSet& before, int currentBefore);
    void repaintRow (int row);
    void repaintSelectionChanges (const RowSet& before, int currentBefore);

    juce::PopupMenu::Options menuOptions (juce::Component& target, int minimumWidth) const;
    void launchCellMenu (juce::PopupMenu, const juce::PopupMenu::Options&,
                         std::function<void (MidiTranslatorTable&, int)> handleResult);
    void paintSectionDivider (juce::Graphics&, juce::Rectangle<int> area, int x, bool withArrow) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTranslatorTable)
};

} // namespace velmarr
