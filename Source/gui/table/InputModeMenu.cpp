/*
 * Builds the "Input" submenu for a set of rows and turns a chosen item id back into the edit it
 * asks for. Two constant tables pair each item id with a mode or a speed. addInputModeMenu walks
 * those tables to add the items, and inputModeChoiceFor walks the same tables to translate an id,
 * so both functions follow the same table entries. The all/any helpers reduce a test over every
 * row to the items' enabled and ticked states.
 */
#include "table/InputModeMenu.h"

#include "translation/RelativeInput.h"

#include <algorithm>

namespace velmarr::cellMenus
{

namespace
{
    struct ModeItem
    {
        int id;
        InputMode mode;
    };

    // Table order is menu order, and inputModeChoiceFor searches the same entries.
    constexpr ModeItem modeItems[] = { { absoluteInputItemId, InputMode::absolute },
                                       { twosComplementInputItemId, InputMode::relativeTwosComplement },
                                       { signMagnitudeInputItemId, InputMode::relativeSignMagnitude },
                                       { binaryOffsetInputItemId, InputMode::relativeBinaryOffset } };

    struct SpeedItem
    {
        int id;
        int speed;
    };

    constexpr SpeedItem speedItems[] = { { speedOneItemId, 1 }, { speedTwoItemId, 2 }, { speedFourItemId, 4 } };

    // A row with no learned input yet may be made relative, so a fresh row can be set up before
    // learning.
    bool canBeRelative (const Mapping& row)
    {
        return ! row.input.has_value() || row.input->type == MidiMessageType::CC;
    }

    template <typename Predicate>
    bool all (const std::vector<const Mapping*>& rows, Predicate&& predicate)
    {
        // Unlike std::all_of alone, an empty row list yields false, so nothing is ticked when
        // there are no rows.
        return ! rows.empty() && std::all_of (rows.begin(), rows.end(), [&] (const Mapping* r) { return predicate (*r); });
    }

    template <typename Predicate>
    bool any (const std::vector<const Mapping*>& rows, Predicate&& predicate)
    {
        return std::any_of (rows.begin(), rows.end(), [&] (const Mapping* r) { return predicate (*r); });
    }
}

void addInputModeMenu (juce::PopupMenu& menu, const std::vector<const Mapping*>& rows, InputMode guess)
{
    juce::PopupMenu input;
    // The relative modes are enabled when at least one row could use them, not only when every row
    // could.
    const auto relativeAllowed = any (rows, canBeRelative);

    for (const auto& item : modeItems)
    {
        auto name = juce::String (juce::CharPointer_UTF8 (inputModeName (item.mode)));

        // Only a relative guess is marked, so the absolute default never gets the suffix.
        if (item.mode == guess && isRelative (guess))
            name << " (as learned)";

        const auto enabled = item.mode == InputMode::absolute ? ! rows.empty() : relativeAllowed;
        input.addItem (item.id, name, enabled, all (rows, [&item] (const Mapping& r) { return r.inputMode == item.mode; }));
    }

    const auto anyRelative = any (rows, [] (const Mapping& r) { return isRelative (r.inputMode); });
    input.addSeparator();
    input.addSectionHeader ("Speed");

    // Each speed is ticked when every relative row has it, and absolute rows are ignored: a
    // relative row at speed 2 beside an absolute row ticks ×2.
    for (const auto& item : speedItems)
        input.addItem (item.id, juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) + juce::String (item.speed), anyRelative,
                       anyRelative && all (rows, [&item] (const Mapping& r) {
                           return ! isRelative (r.inputMode) || r.relativeSpeed == item.speed;
                       }));

    input.addSeparator();
    input.addItem (pickupItemId, "Pickup", any (rows, pickupApplies),
                   any (rows, pickupApplies) && all (rows, [] (const Mapping& r) { return ! pickupApplies (r) || r.pickup; }));

    menu.addSubMenu ("Input", std::move (input));
}

std::optional<InputModeChoice> inputModeChoiceFor (int itemId, const std::vector<const Mapping*>& rows)
{
    for (const auto& item : modeItems)
        if (item.id == itemId)
            return InputModeChoice { item.mode, {}, {} };

    for (const auto& item : speedItems)
        if (item.id == itemId)
            return InputModeChoice { {}, item.speed, {} };

    if (itemId == pickupItemId)
        return InputModeChoice { {}, {}, ! all (rows, [] (const Mapping& r) { return ! pickupApplies (r) || r.pickup; }) };

    return std::nullopt;
}

} // namespace velmarr::cellMenus
