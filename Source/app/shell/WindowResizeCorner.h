#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** The main window's resize corner. It looks like the framework's, but resizes
    the window itself for the whole drag, through the window's constrainer.

    The framework's corner hands the drag to the window manager where there is
    one (a "move-resize" request). The manager then resizes without the
    constrainer, so the window leaves its content's ratio and the content shows
    empty bands; it also takes the button's release, so the framework sees the
    button held for good: later drags start from stale bounds (the window snaps
    to its minimum size when the pointer comes back over it) and the next click
    is taken for the end of that drag.
*/
class WindowResizeCorner final : public juce::ResizableCornerComponent
{
public:
    WindowResizeCorner (juce::Component* window, juce::ComponentBoundsConstrainer* constrainer);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::Component::SafePointer<juce::Component> window;
    juce::ComponentBoundsConstrainer* constrainer;
    juce::Rectangle<int> startBounds;
    juce::Point<int> startOnScreen;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowResizeCorner)
};

} // namespace velmarr
