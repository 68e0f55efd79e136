#pragma once

#include "table/OutputComboBox.h"
#include "table/TableLayout.h"

#include <array>

namespace velmarr
{

/** The child controls of one table row: Learn button and the three editors of the
    row's output. It remembers what it shows, so that a refresh touches only the
    controls whose content differs.

    The owner adds the controls to itself, wires their callbacks and places them.
*/
class TableRowControls
{
public:
    /** The value box's item lists for Note, CC and PC. Built once by the owner:
        switching a box to another type copies one of them, which costs far less than
        adding the items.
    */
    using ValueLists = std::array<juce::PopupMenu, 3>;
    static ValueLists makeValueLists();

    /** How opaque the output boxes of a row without an input are drawn. */
    static constexpr float unusedRowAlpha = 0.35f;

    /** Shows Note 60 on channel 1, not learning, without an input. */
    TableRowControls();

    OutputComboBox messageTypeBox;
    OutputComboBox valueBox;
    OutputComboBox channelBox;
    juce::TextButton learnButton { "Learn" };

    /** Brings the controls in line with a row. */
    void show (const Mapping&, const ValueLists&);

    /** The user changed a box, which no longer shows what show() put there: forget it,
        so that the next show() sets it again even if the row did not change.
    */
    void forgetShownType() { shown.typeId = 0; }
    void forgetShownValue() { shown.valueId = 0; }

    /** The text the value cell shows. */
    juce::String getValueText() const { return valueBox.getText(); }
    void forgetShownChannel() { shown.channelId = 0; }

    /** Places the controls in the cells of a row whose top edge is at y: the Learn
        button at the right of the input cell, each box filling its own cell; in
        the coordinates of a parent whose top left corner is at origin.
    */
    void place (const TableLayout&, int rowTop, juce::Point<int> origin = {});

    /** Shows or hides all four controls: a row at least partly in view shows them. */
    void setInView (bool inView);

    /** Whether the keyboard focus may rest on the row's boxes: only the current
        row's, so that Tab goes Message type, Value, Channel within it.
    */
    void setKeyboardReachable (bool reachable);

    /** The row's box that has the keyboard focus, or nullptr. */
    OutputComboBox* getFocusedBox();

    /** The row's box in the same place as another row's box, or nullptr. */
    OutputComboBox* sameBoxAs (const TableRowControls& other, const OutputComboBox& box);

private:
    struct Shown
    {
        int typeId = 0;
        MidiMessageType valueListType = MidiMessageType::Note;
        int valueId = 0;
        juce::String valueText; // what the selected value item says instead of its own text, or empty
        int renamedId = 0;      // the value item that says it, or 0

        // What valueText was made from, so that it is made again only when that changes.
        std::optional<MidiMessageKey> textInput;
        MidiMessageKey textOutput;
        OutputValueMode textMode = OutputValueMode::Fixed;
        OutputShaping textShaping;
        juce::String text;
        int channelId = 0;
        bool learning = false;
        bool visible = true;
        bool faded = true;
        bool setlist = false; // the boxes show a setlist action
    };

    Shown shown;

    void showMessage (const Mapping&, const ValueLists&);
    void showSetlistAction (const SetlistAction&);

    /** What the value cell says for the row, made again only when the row's output changed. */
    const juce::String& valueTextFor (const Mapping&);

    JUCE_DECLARE_NON_COPYABLE (TableRowControls)
};

} // namespace velmarr
