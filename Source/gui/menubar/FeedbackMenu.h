#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace velmarr::cellMenus
{

/** The "Feedback" submenu of a row's right-click menu: whether the row lights
    its controller's LED, where the feedback goes, the on and off values and
    "Send again after the release".
*/
constexpr int feedbackOnItemId = 41;
constexpr int feedbackToInputDeviceItemId = 42;
constexpr int feedbackAfterReleaseItemId = 43;
constexpr int firstFeedbackOutputItemId = 2001;  // one per output name
constexpr int firstFeedbackOnValueItemId = 3001; // + the value 0..127
constexpr int firstFeedbackOffValueItemId = 3201;

/** The submenu for the row, with what the row has ticked; `outputs` are the
    names of the outputs present, any of which may receive the feedback.
*/
juce::PopupMenu makeFeedbackMenu (const Mapping& row, const std::vector<juce::String>& outputs);

/** Appends the submenu to a row menu, ticked when the row's feedback is on; greyed
    out while the row has no input that feedback can answer (a note or a controller).
*/
void addFeedbackMenu (juce::PopupMenu& menu, const Mapping& row, const std::vector<juce::String>& outputs);

/** The row's feedback as the item changes it (any choice but switching it off
    turns it on); nothing for an item of another group.
*/
std::optional<FeedbackSettings> feedbackFor (int itemId, const Mapping& row, const std::vector<juce::String>& outputs);

} // namespace velmarr::cellMenus
