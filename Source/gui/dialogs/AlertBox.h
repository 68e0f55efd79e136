#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** The look of Velmarr's message boxes: the framework's dark alert box, with its
    icon drawn whole inside the box's left column rather than cut off by the
    box's top left corner. One shared instance, created on first use.
*/
juce::LookAndFeel_V4& alertBoxLookAndFeel();

/** The icon's place in a box of that look. */
juce::Rectangle<int> alertBoxIconArea();

/** Shows a message box in that look, asynchronously. onResult (may be empty)
    gets the framework's result: with one button 0; with two, 1 for the first
    and 0 for the second (or Escape); with three, 1, 2 and 0.
*/
void showAlertBox (const juce::MessageBoxOptions& options, std::function<void (int)> onResult = {});

} // namespace velmarr
