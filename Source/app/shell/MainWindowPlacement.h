#pragma once

#include "persistence/LatestValueWriter.h"
#include "persistence/WindowPlacement.h"

#include <juce_graphics/juce_graphics.h>

namespace velmarr
{

inline WindowBounds toWindowBounds (juce::Rectangle<int> r) noexcept
{
    return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

inline juce::Rectangle<int> toRectangle (WindowBounds b) noexcept
{
    return { b.x, b.y, b.width, b.height };
}

/** The main window's size when no placement is saved: the design size 1253 × 834
    where the user area has room for it with 48 pixels to spare each way,
    otherwise the largest size of that ratio that leaves those 48 pixels. The
    result lies at (0, 0).
*/
juce::Rectangle<int> defaultWindowSize (juce::Rectangle<int> userArea) noexcept;

/** Saved bounds fitted to the user area of the display the window opens on.

    The bounds are in logical pixels, like the framework's window bounds, so a
    size means the same on displays of any pixel density. They are limited to the
    area and moved onto it (fitWindowPlacement), then raised to the window's
    minimum size where the area has room for it, around their centre and kept on
    the area: bounds saved from another display, or written by hand, never give a
    window smaller than the window allows.
*/
juce::Rectangle<int> refitPlacementToDisplay (WindowBounds saved, juce::Rectangle<int> userArea,
                                              int minimumWidth, int minimumHeight) noexcept;

/** The window with its width set from its height by the ratio, keeping its
    horizontal centre (the offset truncated toward zero) and its height.
*/
juce::Rectangle<int> withWidthFittedToRatio (juce::Rectangle<int> window, double ratio) noexcept;

/** Writes window placements on a thread of its own, so that a window being
    dragged never waits for the disk: while a write is under way, further
    bounds replace each other and only the last one is written next. Bounds
    equal to the last submitted ones are not written again (a window that is
    shown again reports its unchanged size). The destructor writes the last
    bounds, so they reach the file at quit.
*/
using CoalescingPlacementWriter = LatestValueWriter<juce::Rectangle<int>, RepeatedValues::skip>;

} // namespace velmarr
