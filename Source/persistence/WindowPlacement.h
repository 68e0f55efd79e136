#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace velmarr
{

/** The saved bounds of the main window from "window-placement.xml" in the
    application-data folder; empty when the file is missing, unreadable, has
    another root, has no "Bounds", has a width or height below 1, or holds a
    rectangle whose right or bottom edge lies beyond the int range.
*/
std::optional<juce::Rectangle<int>> loadWindowPlacement();

/** Writes the bounds to "window-placement.xml"; false without writing when
    the width or height is below 1, otherwise whether the write succeeded. A
    failed write leaves the previous file as it was.
*/
bool saveWindowPlacement (juce::Rectangle<int> bounds);

/** Fits saved window bounds to a display's user area: the size is limited to
    the area, and a rectangle that sticks out to the left or top is moved to
    the area's edge, one that sticks out to the right or bottom is moved back
    inside as far as its (unlimited) size allows.
*/
juce::Rectangle<int> fitWindowPlacement (juce::Rectangle<int> saved, juce::Rectangle<int> userArea) noexcept;

} // namespace velmarr
