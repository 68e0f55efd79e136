/*
 * Owns one table row's widgets (the type, value and channel boxes and the learn button) and brings
 * them in line with a mapping. show() hands the type and value boxes to showSetlistAction() or
 * showMessage(), then handles the channel, learning and fading. Each step compares with the
 * `shown` cache and touches a widget only when what it displays differs. The Note, CC and PC value
 * lists are built once by makeValueLists() and copied into the value box whenever the row's list
 * type changes. place(), setInView() and setKeyboardReachable() handle bounds, visibility and
 * focus.
 */
#include "TableRowControls.h"

#include <utility>

namespace velmarr
{

TableRowControls::ValueLists TableRowControls::makeValueLists()
{
    ValueLists lists;

    for (auto type : { MidiMessageType::Note, MidiMessageType::CC, MidiMessageType::PC })
    {
        // A throwaway box is filled the way a row's value box is, and its root menu is copied, so
        // each prepared list matches fillValueBox() item for item.
        juce::ComboBox prototype;
        outputItems::fillValueBox (prototype, type, defaultValue (type), OutputValueMode::Fixed);
        lists[(size_t) type] = *prototype.getRootMenu();
    }

    return lists;
}

TableRowControls::TableRowControls()
{
    outputItems::fillMessageTypeBox (messageTypeBox, MidiMessageType::Note);
    // The boxes start at Note 60, fixed, on channel 1, and the cache is set to match. The first
    // show() then touches only what differs from that.
    outputItems::fillValueBox (valueBox, MidiMessageType::Note, 60, OutputValueMode::Fixed);
    outputItems::fillChannelBox (channelBox, 1);
    shown.typeId = outputItems::typeId (MidiMessageType::Note);
    shown.valueListType = MidiMessageType::Note;
    shown.valueId = outputItems::valueId (MidiMessageType::Note, 60, OutputValueMode::Fixed);
    shown.channelId = 1;

    int focusOrder = 1;

    for (auto* box : { &messageTypeBox, &valueBox, &channelBox })
    {
        box->setJustificationType (juce::Justification::centredLeft);
        box->setAlpha (unusedRowAlpha); // a new row has no input
        box->setExplicitFocusOrder (focusOrder++);
        box->setWantsKeyboardFocus (false); // until the row is current
    }

    // Learning has its button and its keys; Tab goes over the row's boxes.
    learnButton.setWantsKeyboardFocus (false);
    learnButton.setClickingTogglesState (false);
    learnButton.setTooltip ("Learn this row's input: operate a control; learning then moves on to the next row (Escape stops)");
}

void TableRowControls::show (const Mapping& mapping, const ValueLists& valueLists)
{
    if (mapping.setlistAction.has_value())
        showSetlistAction (*mapping.setlistAction);
    else
        showMessage (mapping, valueLists);

    // Only a change of channel reaches the box.
    if (const auto id = outputItems::channelId (mapping.output.channel); shown.channelId != id)
    {
        channelBox.setSelectedId (id, juce::dontSendNotification);
        shown.channelId = id;
    }

    if (shown.learning != mapping.learning)
    {
        learnButton.setButtonText (mapping.learning ? "Learning" : "Learn");
        // dontSendNotification keeps this update from reaching the button's listeners, as it only
        // mirrors the mapping.
        learnButton.setToggleState (mapping.learning, juce::dontSendNotification);
        shown.learning = mapping.learning;
    }

    // A row without an input sends nothing: its output boxes step back, so that
    // an unused row does not read like a mapping of its default output.
    if (const auto faded = ! mapping.input.has_value(); shown.faded != faded)
    {
        for (auto* box : { &messageTypeBox, &valueBox, &channelBox })
            box->setAlpha (faded ? unusedRowAlpha : 1.0f);

        shown.faded = faded;
    }
}

void TableRowControls::showMessage (const Mapping& mapping, const ValueLists& valueLists)
{
    const auto type = mapping.output.type;

    // Back from a setlist action: the value box holds the setlist's items.
    if (std::exchange (shown.setlist, false))
    {
        shown.typeId = 0;
        shown.valueListType = MidiMessageType::SysEx; // no list of its own: refilled below
        shown.valueId = 0;
        shown.renamedId = 0;
    }

    if (const auto id = outputItems::typeId (type); shown.typeId != id)
    {
        messageTypeBox.setSelectedId (id, juce::dontSendNotification);
        shown.typeId = id;
    }

    const auto valueId = outputItems::valueId (type, mapping.output.value, mapping.valueMode);
    const auto listType = outputItems::valueListType (type);
    // A reference into the cache, which valueTextFor() rebuilds only when the text's inputs
    // change.
    const auto& valueText = valueTextFor (mapping);

    // After a list swap, the cached value id, text and renamed item are cleared, so the block
    // below always renames and reselects.
    if (shown.valueListType != listType)
    {
        // The same items fillValueBox() adds, copied from the prepared list.
        valueBox.clear (juce::dontSendNotification);
        *valueBox.getRootMenu() = valueLists[(size_t) listType];
        shown.valueListType = listType;
        shown.valueId = 0;
        shown.valueText = {};
        shown.renamedId = 0;
    }

    if (shown.valueId != valueId || shown.valueText != valueText)
    {
        // The selected item itself says what the row sends, so that the box keeps
        // its selection (and the arrow keys their place) while it reads as the row.
        if (shown.renamedId != 0)
            valueBox.changeItemText (shown.renamedId, outputItems::itemText (listType, shown.renamedId));

        shown.renamedId = 0;

        if (valueText.isNotEmpty())
        {
            valueBox.changeItemText (valueId, valueText);
            shown.renamedId = valueId;
        }

        valueBox.setSelectedId (valueId, juce::dontSendNotification);
        shown.valueId = valueId;
        shown.valueText = valueText;
    }
}

void TableRowControls::showSetlistAction (const SetlistAction& action)
{
    // std::exchange sets the flag and yields its previous value, so the refill with setlist items
    // runs only on the switch into setlist mode.
    if (! std::exchange (shown.setlist, true))
    {
        valueBox.clear (juce::dontSendNotification);
        outputItems::fillSetlistValueBox (valueBox);
        shown.valueId = 0;
        shown.renamedId = 0;
        shown.valueText = {};
        shown.textInput.reset(); // so that the text is made again when the row sends messages again
    }

    if (shown.typeId != outputItems::setlistTypeId)
    {
        messageTypeBox.setSelectedId (outputItems::setlistTypeId, juce::dontSendNotification);
        shown.typeId = outputItems::setlistTypeId;
    }

    // The type and value are checked apart, because the action can change while the row stays a
    // setlist row.
    if (const auto id = outputItems::setlistValueId (action); shown.valueId != id)
    {
        valueBox.setSelectedId (id, juce::dontSendNotification);
        shown.valueId = id;
    }
}

const juce::String& TableRowControls::valueTextFor (const Mapping& mapping)
{
    // The inputs count as the same when both are absent, or when both are present with the same
    // key.
    const auto sameInput = shown.textInput.has_value() == mapping.input.has_value()
                           && (! mapping.input.has_value() || sameKey (*shown.textInput, *mapping.input));

    // describeSentValue() runs again only when the input key, output key, value mode or shaping
    // changed; otherwise the cached text is returned. The comparisons use sameKey, so fields
    // outside the key do not trigger a rebuild.
    if (! sameInput || ! sameKey (shown.textOutput, mapping.output) || shown.textMode != mapping.valueMode
        || shown.textShaping != mapping.shaping)
    {
        shown.textInput = mapping.input;
        shown.textOutput = mapping.output;
        shown.textMode = mapping.valueMode;
        shown.textShaping = mapping.shaping;
        shown.text = outputItems::describeSentValue (mapping);
    }

    return shown.text;
}

void TableRowControls::place (const TableLayout& layout, int rowTop, juce::Point<int> origin)
{
    auto inputCell = layout.cell (TableColumn::input, rowTop);
    // The learn button gets a fifth of the input cell, kept between 58 and 78 px and never wider
    // than the cell. Example: a 400 px cell gives 80, so 78; a 200 px cell gives 40, so 58.
    const auto learnWidth = juce::jmin (juce::jlimit (58, 78, inputCell.getWidth() / 5), inputCell.getWidth());
    // The layout is in table coordinates. Subtracting origin moves the bounds into those of the
    // component the controls sit in, whose top left corner is at origin.
    learnButton.setBounds (inputCell.removeFromRight (learnWidth).reduced (5, 4) - origin);
    messageTypeBox.setBounds (layout.cell (TableColumn::messageType, rowTop).reduced (6, 4) - origin);
    valueBox.setBounds (layout.cell (TableColumn::value, rowTop).reduced (6, 4) - origin);
    channelBox.setBounds (layout.cell (TableColumn::channel, rowTop).reduced (6, 4) - origin);
}

void TableRowControls::setInView (bool inView)
{
    // Nothing is touched when the row's visibility has not changed.
    if (shown.visible == inView)
        return;

    messageTypeBox.setVisible (inView);
    valueBox.setVisible (inView);
    channelBox.setVisible (inView);
    learnButton.setVisible (inView);
    shown.visible = inView;
}

void TableRowControls::setKeyboardReachable (bool reachable)
{
    // The learn button is left out and stays out of the Tab order.
    for (auto* box : { &messageTypeBox, &valueBox, &channelBox })
        box->setWantsKeyboardFocus (reachable);
}

OutputComboBox* TableRowControls::getFocusedBox()
{
    // hasKeyboardFocus (true) also counts focus held by one of the box's child components.
    for (auto* box : { &messageTypeBox, &valueBox, &channelBox })
        if (box->hasKeyboardFocus (true))
            return box;

    return nullptr;
}

OutputComboBox* TableRowControls::sameBoxAs (const TableRowControls& other, const OutputComboBox& box)
{
    // Matches a box of another row to the same column's box in this row by address. It returns
    // nullptr when the box is none of the other row's boxes.
    if (&box == &other.messageTypeBox)
        return &messageTypeBox;

    if (&box == &other.valueBox)
        return &valueBox;

    if (&box == &other.channelBox)
        return &channelBox;

    return nullptr;
}

} // namespace velmarr
