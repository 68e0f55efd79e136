#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace velmarr
{

/** A window's position and size in desktop pixels. The shell converts it to and
    from juce::Rectangle; the file layer needs no graphics module for it.
*/
struct WindowBounds
{
    int x = 0, y = 0, width = 0, height = 0;

    bool operator== (const WindowBounds& other) const noexcept
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }

    bool operator!= (const WindowBounds& other) const noexcept { return ! operator== (other); }

    juce::String toString() const
    {
        return juce::String (x) + " " + juce::String (y) + " " + juce::String (width) + " " + juce::String (height);
    }
};

/** The saved bounds of the main window from "window-placement.xml" in the
    application-data folder; empty when the file is missing, unreadable, has
    another root, has no "Bounds", has a width or height below 1, or holds a
    rectangle whose right or bottom edge lies beyond the int range.
*/
std::optional<WindowBounds> loadWindowPlacement();

/** Writes the bounds to "window-placement.xml" (see writeFileSafely); fails
    without writing when the width or height is below 1, otherwise says
    whether, or why not, the write succeeded. A failed write leaves the
    previous file as it was.
*/
juce::Result saveWindowPlacement (WindowBounds bounds);

/** "window-placement.xml" in the application-data folder. */
juce::File getWindowPlacementFile();

/** Fits saved window bounds to a display's user area: the size is limited to
    the area, and a rectangle that sticks out to the left or top is moved to
    the area's edge, one that sticks out to the right or bottom is moved back
    inside as far as its (unlimited) size allows.
*/
WindowBounds fitWindowPlacement (WindowBounds saved, WindowBounds userArea) noexcept;

} // namespace velmarr
