#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace velmarr
{

/** A chosen output that something may be sent to alone, and whether it is plugged in. */
struct OutputDestination
{
    juce::String name;
    bool present = true;
};

/** The menu that sends a row, the Master Keyboard or the tempo controller to
    every chosen output or to one of them by name. Its items start at a first
    item id of the caller's, so that it fits into a larger menu.
*/
namespace destinationMenu
{
    /** "Every chosen output", then each chosen output's name ("(missing)" when it
        is not plugged in), then the current name if it is no longer chosen; the
        current destination ticked.
    */
    juce::PopupMenu make (const std::vector<OutputDestination>& outputs, const juce::String& current, int firstItemId);

    /** The destination an item of that menu chooses (empty: every chosen output); nothing for any other item. */
    std::optional<juce::String> choiceFor (int itemId, const std::vector<OutputDestination>& outputs,
                                           const juce::String& current, int firstItemId);

    /** Whether what is meant for `name` reaches an output: empty always does. */
    bool reaches (const std::vector<OutputDestination>& outputs, const juce::String& name);

    /** "Every chosen output" or the name, shortened for display. */
    juce::String describe (const juce::String& name);
} // namespace destinationMenu

} // namespace velmarr
