/*
 * Builds the translator table's cell menus and turns the chosen item id back into edits for the
 * selected rows. Each make*Menu function lays out ids that the matching *For function decodes, so
 * the two must agree. The value menu uses the value box's ids from outputItems, and the channel
 * menu uses the channel number itself. A dismissed menu returns 0, which every decoder here turns
 * into no edit. The edits only pair a row index with its new setting; applying them is left to the
 * caller.
 */
#include "TableCellMenus.h"

#include "table/OutputComboBox.h"

namespace velmarr
{
namespace cellMenus
{
    juce::PopupMenu makeRowMenu (const Mapping& row, juce::PopupMenu sendTo,
                                 const std::function<void (juce::PopupMenu&)>& addMore)
    {
        const auto current = row.response;

        juce::PopupMenu menu;
        menu.addItem (editShapingItemId, juce::String (juce::CharPointer_UTF8 ("Output shaping\xe2\x80\xa6")));
        menu.addSeparator();
        menu.addSectionHeader ("Response");
        menu.addItem (afterStrokeItemId, "After the stroke", true, current == ResponseMode::afterStroke);
        menu.addItem (atOnceItemId, "At once", true, current == ResponseMode::atOnce);
        menu.addItem (followItemId, "Follow", true, current == ResponseMode::follow);

        // addMore runs after the response group and before "Send to", so whatever the caller adds
        // sits between them.
        if (addMore != nullptr)
            addMore (menu);

        // An empty sendTo, the default, leaves out both the submenu and its separator.
        if (sendTo.getNumItems() > 0)
        {
            menu.addSeparator();
            menu.addSubMenu ("Send to", std::move (sendTo));
        }

        // Last, and only where there is something to remove.
        if (row.input.has_value() || ! row.stroke.empty())
        {
            menu.addSeparator();
            menu.addItem (removeStrokeItemId, "Remove Stroke");
        }

        return menu;
    }

    juce::PopupMenu makeValueMenu (const Mapping& row)
    {
        const auto type = row.output.type;
        // In Fixed mode the value item equal to output.value is ticked. In any other mode only
        // "Input value" is ticked.
        const auto fixed = row.valueMode == OutputValueMode::Fixed;

        juce::PopupMenu menu;
        menu.addItem (outputItems::inputValueId, "Input value", true, ! fixed);
        menu.addSeparator();

        // Note n is item n + 1, so note 0 is item 1 and no note uses id 0, the id of a dismissed
        // menu. CC and PC values run from minimumValue to maximumValue of the type and use the
        // value itself as the id.
        if (type == MidiMessageType::Note)
        {
            for (int n = 0; n < 128; ++n)
                menu.addItem (n + 1, outputItems::noteNames()[n], true, fixed && row.output.value == n);
        }
        else
        {
            for (int v = minimumValue (type); v <= maximumValue (type); ++v)
                menu.addItem (v, outputItems::numberText (v), true, fixed && row.output.value == v);
        }

        return menu;
    }

    juce::PopupMenu makeChannelMenu (int channel)
    {
        juce::PopupMenu menu;

        // The ids are the channel numbers 1..16, which channelEditsFor accepts as they are.
        for (int c = 1; c <= 16; ++c)
            menu.addItem (c, outputItems::numberText (c), true, c == channel);

        return menu;
    }

    juce::PopupMenu makeSequentialMenu()
    {
        juce::PopupMenu menu;
        menu.addItem (makeSequentialItemId, "Make sequential");
        return menu;
    }

    std::vector<OutputShapingEdit> sameShapingEdits (const std::vector<int>& rows, const OutputShaping& shaping,
                                                     std::optional<int> controllerNumber)
    {
        std::vector<OutputShapingEdit> edits;

        // Every row gets the same shaping and the same optional controller number.
        for (const auto row : rows)
            edits.push_back ({ row, shaping, controllerNumber });

        return edits;
    }

    //==============================================================================
    std::vector<int> strokeRemovalsFor (int itemId, const std::vector<int>& rows)
    {
        // The removal covers every row of the selection, not only the row that was clicked.
        if (itemId != removeStrokeItemId)
            return {};

        return rows;
    }

    std::optional<ResponseMode> responseModeFor (int itemId)
    {
        switch (itemId)
        {
            case afterStrokeItemId:
                return ResponseMode::afterStroke;
            case atOnceItemId:
                return ResponseMode::atOnce;
            case followItemId:
                return ResponseMode::follow;
            default:
                return std::nullopt;
        }
    }

    std::vector<OutputValueEdit> valueEditsFor (int itemId, MidiMessageType type, const std::vector<int>& rows)
    {
        if (itemId == 0)
            return {};

        // Any nonzero id other than inputValueId is a fixed value, decoded by
        // outputItems::valueFor with the type the menu was made for. For inputValueId, valueFor
        // gives the type's default value, which is stored along with InputValue mode.
        const auto mode = itemId == outputItems::inputValueId ? OutputValueMode::InputValue : OutputValueMode::Fixed;
        return sameValueEdits (rows, mode, outputItems::valueFor (type, itemId));
    }

    std::vector<OutputChannelEdit> channelEditsFor (int itemId, const std::vector<int>& rows)
    {
        // Turns away 0 from a dismissed menu and any id outside the channel range.
        if (itemId < 1 || itemId > 16)
            return {};

        return sameChannelEdits (rows, itemId);
    }

    std::vector<OutputValueEdit> sequentialValueEditsFor (int itemId, int startValue, const std::vector<int>& rows,
                                                          const std::vector<Mapping>& mappings)
    {
        if (itemId != makeSequentialItemId)
            return {};

        std::vector<OutputValueEdit> edits;

        // The run follows the order of `rows`, not the row numbers. Example: rows {4, 7, 9} with
        // startValue 10 get 10, 11 and 12. Each value goes through clampValue with its own row's
        // output type, which mappings must provide at every listed index.
        for (size_t k = 0; k < rows.size(); ++k)
            edits.push_back ({ rows[k], OutputValueMode::Fixed,
                               clampValue (mappings[(size_t) rows[k]].output.type, startValue + (int) k) });

        return edits;
    }

    std::vector<OutputChannelEdit> sequentialChannelEditsFor (int itemId, int startChannel, const std::vector<int>& rows)
    {
        if (itemId != makeSequentialItemId)
            return {};

        std::vector<OutputChannelEdit> edits;
        // The start channel is used as given. Example: startChannel 15 over four rows gives 15,
        // 16, 1 and 2.
        auto channel = startChannel;

        for (auto r : rows)
        {
            edits.push_back ({ r, channel });
            channel = channel == 16 ? 1 : channel + 1;
        }

        return edits;
    }

    //==============================================================================
    std::vector<OutputValueEdit> sameValueEdits (const std::vector<int>& rows, OutputValueMode mode, int value)
    {
        std::vector<OutputValueEdit> edits;

        // Each row gets the same mode and value.
        for (auto r : rows)
            edits.push_back ({ r, mode, value });

        return edits;
    }

    std::vector<OutputChannelEdit> sameChannelEdits (const std::vector<int>& rows, int channel)
    {
        std::vector<OutputChannelEdit> edits;

        for (auto r : rows)
            edits.push_back ({ r, channel });

        return edits;
    }
} // namespace cellMenus

} // namespace velmarr
