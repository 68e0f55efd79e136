#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** The item ids of a row's output boxes and cell menus, and the lists they hold.
    The boxes and the menus share the ids, so a choice reads the same from either.
*/
namespace outputItems
{
    /** The "Input value" item of the value box and the value menu. */
    constexpr int inputValueId = 1000;

    /** The message type box: Note 1, CC 2, PC 3. */
    int typeId (MidiMessageType);
    MidiMessageType typeFor (int itemId);

    /** The value box: note n is item n + 1, a CC or PC value v is item v. */
    int valueId (MidiMessageType, int value, OutputValueMode);

    /** The value an item stands for with an output type; Input value gives the type's default. */
    int valueFor (MidiMessageType, int itemId);

    /** The value box's item list depends on the output type only: Note, CC or PC. */
    MidiMessageType valueListType (MidiMessageType);

    /** The channel box: channel c is item c. */
    int channelId (int channel);

    /** Note names 0..127, made once. */
    const juce::StringArray& noteNames();

    /** The decimal text of n, shared for 0..128 instead of formatted every time. */
    juce::String numberText (int n);

    /** What the value cell shows for a row whose value is not simply its own item:
        what the row sends, shaped ("CC 20 ← velocity", "CC 7 ← input, inverted",
        "CC 21 toggle 0/127"). Empty when the item's own text says it all (a fixed
        value without shaping).
    */
    juce::String describeSentValue (const Mapping&);

    /** The text an item of the value list has for an output type. */
    juce::String itemText (MidiMessageType, int itemId);

    void fillMessageTypeBox (juce::ComboBox&, MidiMessageType);

    /** The message type box's "Setlist": the row switches songs (see SetlistAction). */
    constexpr int setlistTypeId = 4;

    /** The value box of a Setlist row: "Next preset" 1, "Previous preset" 2,
        "Preset N" 100 + N, for the first setlistEntryItems songs.
    */
    constexpr int setlistEntryItems = 64;
    int setlistValueId (const SetlistAction&);
    SetlistAction setlistActionFor (int itemId);
    void fillSetlistValueBox (juce::ComboBox&);
    void fillValueBox (juce::ComboBox&, MidiMessageType, int value, OutputValueMode);
    void fillChannelBox (juce::ComboBox&, int channel);
} // namespace outputItems

//==============================================================================
/** A combo box whose presses its owner can take over, so that its own list never
    opens: the translator table shows its own menus in its place.

    Arrow keys never step through its items: a value changes only through a
    list. They go on to the owner, which moves its row selection with them.
    Return opens the same list a press opens.
*/
class OutputComboBox : public juce::ComboBox
{
public:
    std::function<void()> onRightClick;

    /** Returns true when it has handled the press. */
    std::function<bool (const juce::MouseEvent&)> onMouseDown;

    /** Opens the owner's menu in place of the box's own list when the keyboard
        asks for the list (Return), so that it opens as a press opens it.
    */
    std::function<void()> onListRequested;

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void showPopup() override;

    /** The selected channel 1..16; with nothing selected, read from the text. */
    int getChannel() const;

    /** The value the selected item stands for with this output type. */
    int getValueForType (MidiMessageType type) const;
};

} // namespace velmarr
