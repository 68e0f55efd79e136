/*
 * Adds the two note-length items to a row menu, ticking and enabling them from the rows for edit,
 * and maps their item ids back to a NoteLength.
 */
#include "table/NoteLengthMenu.h"

#include <algorithm>

namespace velmarr::cellMenus
{

void addNoteLengthItems (juce::PopupMenu& menu, const std::vector<const Mapping*>& rows)
{
    const auto all = [&rows] (NoteLength length) {
        // With no rows, nothing is ticked, because all() returns false for an empty list.
        return ! rows.empty() && std::all_of (rows.begin(), rows.end(), [length] (const Mapping* r) { return r->noteLength == length; });
    };
    const auto anyCanHold = std::any_of (rows.begin(), rows.end(), [] (const Mapping* r) { return noteLengthApplies (*r); });

    menu.addSeparator();
    menu.addSectionHeader ("Note length");
    // "Automatic" is enabled whenever there is at least one row. "While held" needs at least one
    // row that can hold a note.
    menu.addItem (automaticLengthItemId, "Automatic (100 ms)", ! rows.empty(), all (NoteLength::automatic));
    menu.addItem (heldLengthItemId, "While held", anyCanHold, all (NoteLength::held));
}

std::optional<NoteLength> noteLengthFor (int itemId)
{
    switch (itemId)
    {
        case automaticLengthItemId: return NoteLength::automatic;
        case heldLengthItemId: return NoteLength::held;
        // Every other id, including 0 for a dismissed menu, gives nothing.
        default: return std::nullopt;
    }
}

} // namespace velmarr::cellMenus
