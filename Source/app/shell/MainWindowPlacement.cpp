/*
 * Computes the main window's first bounds: a default size scaled from the design size to the user
 * area, saved bounds refitted to a display, and a width matched to the content ratio.
 */
#include "shell/MainWindowPlacement.h"

#include "look/AppTheme.h"

namespace velmarr
{

namespace
{
    constexpr int designWidth = designSize::width;
    constexpr int designHeight = designSize::height;
    // This is taken once from each dimension of the user area, not from each side.
    constexpr int freeMargin = 48;
}

juce::Rectangle<int> defaultWindowSize (juce::Rectangle<int> userArea) noexcept
{
    // Clamped at zero, so a user area smaller than the margin gives a scale of zero, not a
    // negative one.
    const auto roomWidth = (float) juce::jmax (0, userArea.getWidth() - freeMargin);
    const auto roomHeight = (float) juce::jmax (0, userArea.getHeight() - freeMargin);
    // The cap of 1 keeps the default size from growing past the design size on large displays.
    const auto scale = juce::jmin (roomHeight / (float) designHeight, roomWidth / (float) designWidth, 1.0f);

    // At least one pixel on each side, even when the scale is zero.
    return { juce::jmax (1, juce::roundToInt (scale * (float) designWidth)),
             juce::jmax (1, juce::roundToInt (scale * (float) designHeight)) };
}

juce::Rectangle<int> refitPlacementToDisplay (WindowBounds saved, juce::Rectangle<int> userArea,
                                              int minimumWidth, int minimumHeight) noexcept
{
    const auto fitted = toRectangle (fitWindowPlacement (saved, toWindowBounds (userArea)));
    // The minimum is raised only as far as the area allows: with a minimum width of 760 on a
    // 700-wide area, the width becomes at least 700.
    const auto width = juce::jmax (fitted.getWidth(), juce::jmin (minimumWidth, userArea.getWidth()));
    const auto height = juce::jmax (fitted.getHeight(), juce::jmin (minimumHeight, userArea.getHeight()));

    if (width == fitted.getWidth() && height == fitted.getHeight())
        return fitted;

    // The enlarged bounds are moved back onto the area if growing around the centre pushed them
    // past an edge.
    return fitted.withSizeKeepingCentre (width, height).constrainedWithin (userArea);
}

juce::Rectangle<int> withWidthFittedToRatio (juce::Rectangle<int> window, double ratio) noexcept
{
    // For example, height 600 at ratio 1.5 gives a new width of 900; from an old width of 800, x
    // shifts by (800 - 900) / 2 = -50.
    const auto newWidth = juce::roundToInt (window.getHeight() * ratio);
    return { window.getX() + (window.getWidth() - newWidth) / 2, window.getY(), newWidth, window.getHeight() };
}

} // namespace velmarr
