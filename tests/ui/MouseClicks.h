#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr::test
{

/** A left-button mouse event at `position` in `component`, as the framework would deliver it. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

/** Presses and releases the left button over the middle of a button, without a window:
    the button flips (if it toggles) and runs its onClick synchronously.
*/
inline void clickButton (juce::Button& button)
{
    // Button's handlers are protected; Component's are public and dispatch to them.
    auto& component = static_cast<juce::Component&> (button);
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    component.mouseDown (makeMouseEvent (button, centre));
    component.mouseUp (makeMouseEvent (button, centre, {}));
}

} // namespace velmarr::test
