/*
 * Resizes the window from this corner itself. mouseDown records the window's bounds and the
 * pointer's screen position; mouseDrag adds the pointer's travel to the starting size and applies
 * it through the constrainer when there is one; mouseUp closes the constrainer's resize.
 */
#include "shell/WindowResizeCorner.h"

namespace velmarr
{

WindowResizeCorner::WindowResizeCorner (juce::Component* windowToResize, juce::ComponentBoundsConstrainer* boundsConstrainer)
    : ResizableCornerComponent (windowToResize, boundsConstrainer), window (windowToResize), constrainer (boundsConstrainer)
{
}

void WindowResizeCorner::mouseDown (const juce::MouseEvent& e)
{
    // When the window is gone, dragging stays false, so the whole drag does nothing.
    if (window == nullptr)
        return;

    startBounds = window->getBounds();
    startOnScreen = e.getScreenPosition();
    dragging = true;

    if (constrainer != nullptr)
        constrainer->resizeStart();
}

void WindowResizeCorner::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || window == nullptr)
        return;

    // On the screen: the corner moves with the window it resizes.
    const auto offset = e.getScreenPosition() - startOnScreen;
    // Only the size changes and the top-left stays put: 800 × 600 dragged 40 right and 10 up gives
    // 840 × 590.
    const auto bounds = startBounds.withSize (startBounds.getWidth() + offset.x, startBounds.getHeight() + offset.y);

    if (constrainer != nullptr)
        constrainer->setBoundsForComponent (window, bounds, false, false, true, true);
    else
        window->setBounds (bounds);
}

void WindowResizeCorner::mouseUp (const juce::MouseEvent&)
{
    if (dragging && constrainer != nullptr)
        constrainer->resizeEnd();

    dragging = false;
}

} // namespace velmarr
