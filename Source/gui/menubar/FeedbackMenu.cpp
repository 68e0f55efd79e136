/*
 * Builds the Feedback submenu of a row's menu, and turns a chosen item id back into a changed copy
 * of the row's feedback settings. makeFeedbackMenu and feedbackFor share the id layout from the
 * header. There are fixed ids for the toggles, and ranges starting at the first output id and at
 * the two value ids. Both functions must therefore get the same outputs vector, or an output id
 * would resolve to a different name.
 */
#include "menubar/FeedbackMenu.h"

#include <algorithm>

namespace velmarr::cellMenus
{

namespace
{
    // Feedback can only answer a note or a controller, so a row with any other input type, or with
    // no input at all, is refused.
    bool canAnswer (const Mapping& row)
    {
        return row.input.has_value() && (row.input->type == MidiMessageType::Note || row.input->type == MidiMessageType::CC);
    }

    /** 0..127 in groups of 16, the value ticked. */
    juce::PopupMenu makeValueMenu (int firstItemId, int ticked)
    {
        // Eight submenus of sixteen values each, where an item's id is firstItemId plus its value.
        // With firstItemId 3001, the value 37 gets id 3038 inside "32 - 47", and that group is
        // ticked because it holds the ticked value.
        juce::PopupMenu menu;

        for (int group = 0; group < 128; group += 16)
        {
            juce::PopupMenu values;

            for (int value = group; value < group + 16; ++value)
                values.addItem (firstItemId + value, juce::String (value), true, value == ticked);

            menu.addSubMenu (juce::String (group) + " - " + juce::String (group + 15), values, true, nullptr,
                             ticked >= group && ticked < group + 16);
        }

        return menu;
    }
}

juce::PopupMenu makeFeedbackMenu (const Mapping& row, const std::vector<juce::String>& outputs)
{
    const auto& feedback = row.feedback;
    juce::PopupMenu menu;
    menu.addItem (feedbackOnItemId, "Light the controller", canAnswer (row), feedback.enabled);

    menu.addSeparator();
    menu.addSectionHeader ("Send to");
    // The fallback text is only a label; the item stays disabled while the row has no input
    // device.
    const auto inputDevice = row.inputDevice.isNotEmpty() ? row.inputDevice : juce::String ("not known");
    // Ticked while no device is named, since an empty device sends the feedback back to the
    // input's own device.
    menu.addItem (feedbackToInputDeviceItemId, "The input's device (" + inputDevice + ")", row.inputDevice.isNotEmpty(),
                  feedback.device.isEmpty());

    // Each output's id is its index in the vector, which feedbackFor turns back into a name.
    for (size_t i = 0; i < outputs.size(); ++i)
        menu.addItem (firstFeedbackOutputItemId + (int) i, outputs[i], true, feedback.device == outputs[i]);

    // A destination that is not plugged in stays listed, ticked.
    if (feedback.device.isNotEmpty() && std::find (outputs.begin(), outputs.end(), feedback.device) == outputs.end())
        menu.addItem (-1, feedback.device + " (missing)", false, true);

    menu.addSeparator();
    menu.addSubMenu ("On value: " + juce::String (feedback.onValue), makeValueMenu (firstFeedbackOnValueItemId, feedback.onValue));
    menu.addSubMenu ("Off value: " + juce::String (feedback.offValue), makeValueMenu (firstFeedbackOffValueItemId, feedback.offValue));
    menu.addItem (feedbackAfterReleaseItemId, "Send again after the release", true, feedback.sendAfterRelease);
    return menu;
}

void addFeedbackMenu (juce::PopupMenu& menu, const Mapping& row, const std::vector<juce::String>& outputs)
{
    menu.addSeparator();
    menu.addSubMenu ("Feedback", makeFeedbackMenu (row, outputs), canAnswer (row), nullptr, row.feedback.enabled);
}

std::optional<FeedbackSettings> feedbackFor (int itemId, const Mapping& row, const std::vector<juce::String>& outputs)
{
    auto feedback = row.feedback;

    // Only this item flips enabled and returns at once, so switching feedback off is the one
    // choice not forced on at the end.
    if (itemId == feedbackOnItemId)
    {
        feedback.enabled = ! feedback.enabled;
        return feedback;
    }

    if (itemId == feedbackToInputDeviceItemId)
        feedback.device.clear();
    else if (itemId == feedbackAfterReleaseItemId)
        feedback.sendAfterRelease = ! feedback.sendAfterRelease;
    else if (itemId >= firstFeedbackOutputItemId && itemId < firstFeedbackOutputItemId + (int) outputs.size())
        feedback.device = outputs[(size_t) (itemId - firstFeedbackOutputItemId)];
    else if (itemId >= firstFeedbackOnValueItemId && itemId < firstFeedbackOnValueItemId + 128)
        feedback.onValue = itemId - firstFeedbackOnValueItemId;
    else if (itemId >= firstFeedbackOffValueItemId && itemId < firstFeedbackOffValueItemId + 128)
        feedback.offValue = itemId - firstFeedbackOffValueItemId;
    else
        return std::nullopt;

    // Choosing a destination, a value or the release option also turns feedback on.
    feedback.enabled = true;
    return feedback;
}

} // namespace velmarr::cellMenus
