#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace velmarr::cellMenus
{

/** The note-length group of a row's right-click menu. */
constexpr int automaticLengthItemId = 31;
constexpr int heldLengthItemId = 32;

/** Appends "Note length": "Automatic (100 ms)" and "While held", each ticked
    when every row of the edit has it. "While held" is greyed out when none of
    the rows can hold a note (see noteLengthApplies).
*/
void addNoteLengthItems (juce::PopupMenu&, const std::vector<const Mapping*>& rows);

/** The note length an item chooses; nothing for any other item. */
std::optional<NoteLength> noteLengthFor (int itemId);

} // namespace velmarr::cellMenus
