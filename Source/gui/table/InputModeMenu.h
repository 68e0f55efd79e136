#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace velmarr::cellMenus
{

/** The "Input" submenu of a row's right-click menu: how the input counts, the
    speed of a relative row, and pickup.
*/
constexpr int absoluteInputItemId = 51;
constexpr int twosComplementInputItemId = 52;
constexpr int signMagnitudeInputItemId = 53;
constexpr int binaryOffsetInputItemId = 54;
constexpr int speedOneItemId = 55;
constexpr int speedTwoItemId = 56;
constexpr int speedFourItemId = 57;
constexpr int pickupItemId = 58;

/** Appends "Input": the four modes (the relative ones only for rows whose input
    is a controller, or that have none yet), each ticked when every row of the
    edit has it; the speeds ×1, ×2, ×4 for relative rows; and "Pickup" for
    absolute controller rows, ticked when every such row has it. `guess` is the
    encoding learning recognised in the first row's stroke, marked as such.
*/
void addInputModeMenu (juce::PopupMenu&, const std::vector<const Mapping*>& rows, InputMode guess = InputMode::absolute);

/** What an item of the Input submenu asks for. */
struct InputModeChoice
{
    std::optional<InputMode> mode;
    std::optional<int> speed;
    std::optional<bool> pickup;
};

/** The choice an item makes for the rows (pickup flips what the rows have);
    nothing for any other item.
*/
std::optional<InputModeChoice> inputModeChoiceFor (int itemId, const std::vector<const Mapping*>& rows);

} // namespace velmarr::cellMenus
