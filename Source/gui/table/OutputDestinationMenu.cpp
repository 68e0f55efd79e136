/*
 * Builds the destination menu and reads its choices back. Both make() and choiceFor() build their
 * list through itemsFor(), so item firstItemId + 1 + i names the i-th entry of the same list,
 * provided both get the same outputs and current name. firstItemId itself is "Every chosen
 * output", the empty name. reaches() and describe() test and label a destination without any menu.
 */
#include "OutputDestinationMenu.h"

#include "look/DisplayName.h"

namespace velmarr::destinationMenu
{

namespace
{
    /** The names in item order after "Every chosen output". */
    std::vector<OutputDestination> itemsFor (const std::vector<OutputDestination>& outputs, const juce::String& current)
    {
        auto items = outputs;
        const auto listed = std::any_of (items.begin(), items.end(), [&] (const OutputDestination& d) { return d.name == current; });

        // An empty current means every chosen output, which the first item already covers, so
        // nothing is appended. A name that is not among the outputs is kept as a last entry marked
        // not present, so it can still be ticked and chosen.
        if (current.isNotEmpty() && ! listed)
            items.push_back ({ current, false });

        return items;
    }
} // namespace

juce::PopupMenu make (const std::vector<OutputDestination>& outputs, const juce::String& current, int firstItemId)
{
    juce::PopupMenu menu;
    menu.addItem (firstItemId, describe ({}), true, current.isEmpty());

    const auto items = itemsFor (outputs, current);

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto shown = shortenedForDisplay (items[i].name);
        menu.addItem (firstItemId + 1 + (int) i, items[i].present ? shown : shown + " (missing)", true, items[i].name == current);
    }

    return menu;
}

std::optional<juce::String> choiceFor (int itemId, const std::vector<OutputDestination>& outputs,
                                       const juce::String& current, int firstItemId)
{
    if (itemId == firstItemId)
        return juce::String();

    const auto items = itemsFor (outputs, current);
    // Example: with firstItemId 100, two outputs and an unlisted current name, 101 and 102 are the
    // outputs and 103 is the current name. Item 104 gives index 3, past the three entries, and
    // yields nothing.
    const auto index = itemId - firstItemId - 1;

    if (index < 0 || index >= (int) items.size())
        return std::nullopt;

    return items[(size_t) index].name;
}

bool reaches (const std::vector<OutputDestination>& outputs, const juce::String& name)
{
    return name.isEmpty()
           || std::any_of (outputs.begin(), outputs.end(), [&] (const OutputDestination& d) { return d.name == name && d.present; });
}

juce::String describe (const juce::String& name)
{
    return name.isEmpty() ? juce::String ("Every chosen output") : shortenedForDisplay (name);
}

} // namespace velmarr::destinationMenu
