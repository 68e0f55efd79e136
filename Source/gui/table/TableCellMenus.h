#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace velmarr
{

/** The translator table's cell menus: what each one holds, and what the item the user
    chose asks the owner to change. Item 0 is a dismissed menu and never changes
    anything. `rows` are the rows the edit covers, as the table's selection gives them.
*/
namespace cellMenus
{
    /** The input cell's right-click menu and the value and channel boxes' right-click menu. */
    constexpr int removeStrokeItemId = 1;
    constexpr int makeSequentialItemId = 1;

    /** The input cell's "Output shaping…": opens the shaping editor for the rows. */
    constexpr int editShapingItemId = 2;

    /** The response group of a row's right-click menu, each mode an item of its own. */
    constexpr int afterStrokeItemId = 21;
    constexpr int atOnceItemId = 22;
    constexpr int followItemId = 23;

    /** The input cell's right-click menu: the row's most used items first
        ("Output shaping…", then the response group with the row's own mode
        ticked), what addMore adds, the "Send to" submenu when one is given,
        and "Remove Stroke" last, only on a row that has a stroke.
    */
    juce::PopupMenu makeRowMenu (const Mapping& row, juce::PopupMenu sendTo = {},
                                 const std::function<void (juce::PopupMenu&)>& addMore = {});

    /** "Input value", then the row's values, with what the row sends ticked. */
    juce::PopupMenu makeValueMenu (const Mapping& row);

    /** Channels 1..16 with `channel` ticked. */
    juce::PopupMenu makeChannelMenu (int channel);

    juce::PopupMenu makeSequentialMenu();

    //==============================================================================
    /** The rows whose strokes the input menu's choice removes. */
    std::vector<int> strokeRemovalsFor (int itemId, const std::vector<int>& rows);

    /** The mode a response item chooses; nothing for any other item. */
    std::optional<ResponseMode> responseModeFor (int itemId);

    /** The value menu's choice for every row, read with the output type the menu was
        made for.
    */
    std::vector<OutputValueEdit> valueEditsFor (int itemId, MidiMessageType type, const std::vector<int>& rows);

    std::vector<OutputChannelEdit> channelEditsFor (int itemId, const std::vector<int>& rows);

    /** One shaping for every row, as the shaping editor applies it, with the
        controller number the user set there, if any.
    */
    std::vector<OutputShapingEdit> sameShapingEdits (const std::vector<int>& rows, const OutputShaping&,
                                                     std::optional<int> controllerNumber = std::nullopt);

    /** "Make sequential" on the value column: a run from startValue laid out from the
        first of the rows, each value saturating at the top of its row's range.
        `mappings` gives each row's output type.
    */
    std::vector<OutputValueEdit> sequentialValueEditsFor (int itemId, int startValue, const std::vector<int>& rows,
                                                          const std::vector<Mapping>& mappings);

    /** "Make sequential" on the channel column: from startChannel, wrapping from 16 back to 1. */
    std::vector<OutputChannelEdit> sequentialChannelEditsFor (int itemId, int startChannel, const std::vector<int>& rows);

    //==============================================================================
    /** One value for every row. */
    std::vector<OutputValueEdit> sameValueEdits (const std::vector<int>& rows, OutputValueMode, int value);

    /** One channel for every row. */
    std::vector<OutputChannelEdit> sameChannelEdits (const std::vector<int>& rows, int channel);
} // namespace cellMenus

} // namespace velmarr
