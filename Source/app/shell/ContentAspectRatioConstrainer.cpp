/*
 * Keeps a window's content area, its bounds less the native frame, at a fixed width-to-height
 * ratio while it is resized. The constrainer first applies the framework's size limits, then
 * passes the result through `constrainToContentAspectRatio`, which chooses the side to derive,
 * clamps it to the limits and anchors the result against the previous bounds. The frame border
 * stays zero until `setFrameBorder` is called.
 */
#include "shell/ContentAspectRatioConstrainer.h"

namespace velmarr
{

juce::Rectangle<int> constrainToContentAspectRatio (juce::Rectangle<int> bounds,
                                                    juce::Rectangle<int> previousBounds,
                                                    double ratio,
                                                    juce::BorderSize<int> frameBorder,
                                                    WindowSizeLimits limits,
                                                    StretchedEdges edges) noexcept
{
    // This also keeps the division by the ratio in `heightFor` away from zero.
    if (ratio <= 0.0)
        return bounds;

    const auto h = frameBorder.getLeftAndRight();
    const auto v = frameBorder.getTopAndBottom();

    // Bounds no larger than the frame have no content area to hold to the ratio.
    if (bounds.getWidth() <= h || bounds.getHeight() <= v)
        return bounds;

    // With no edge flagged, the side to derive comes from comparing shapes: previous 1200×800
    // (1.5) against new 1200×900 (1.33) gives 1.5 > 1.33, so the width follows the height.
    const auto leftOrRight = edges.left || edges.right;
    const auto topOrBottom = edges.top || edges.bottom;

    // A moved left or right edge sets the width, so the height follows it (a
    // corner drag follows the width too); a moved top or bottom sets the height.
    const auto adjustWidth = leftOrRight   ? false
                             : topOrBottom ? true
                                           : ((double) previousBounds.getWidth() / (double) juce::jmax (previousBounds.getHeight(), 1)
                                              > (double) bounds.getWidth() / (double) bounds.getHeight());

    // Both helpers work on the content size only. With ratio 1.5 and a 30-pixel title bar, a width
    // of 900 gives a height of 30 + 600 = 630.
    const auto widthFor = [&] (int height) { return h + juce::roundToInt ((height - v) * ratio); };
    const auto heightFor = [&] (int width) { return v + juce::roundToInt ((width - h) / ratio); };

    auto width = bounds.getWidth();
    auto height = bounds.getHeight();

    if (adjustWidth)
    {
        width = widthFor (height);

        // A limit wins over the ratio on the derived side, and the other side is derived again
        // from it. With ratio 1.5 and a 30-pixel title bar, a minimum height of 506 turns a width
        // of 600 (height 430) into 506 high and 714 wide.
        if (width < limits.minimumWidth)
        {
            width = limits.minimumWidth;
            height = heightFor (width);
        }
        else if (width > limits.maximumWidth)
        {
            width = limits.maximumWidth;
            height = heightFor (width);
        }
    }
    else
    {
        height = heightFor (width);

        if (height < limits.minimumHeight)
        {
            height = limits.minimumHeight;
            width = widthFor (height);
        }
        else if (height > limits.maximumHeight)
        {
            height = limits.maximumHeight;
            width = widthFor (height);
        }
    }

    bounds.setSize (width, height);

    // Only the top or bottom edge moved: the new width is centred on the old one. Previous x 100,
    // width 1000, new width 900 gives x = 100 + 500 - 450 = 150.
    if (topOrBottom && ! leftOrRight)
    {
        bounds.setX (previousBounds.getX() + previousBounds.getWidth() / 2 - width / 2);
    }
    else if (leftOrRight && ! topOrBottom)
    {
        bounds.setY (previousBounds.getY() + previousBounds.getHeight() / 2 - height / 2);
    }
    else if (leftOrRight && topOrBottom)
    {
        // In a corner drag, the edges that did not move stay where they were.
        if (edges.left)
            bounds.setX (previousBounds.getRight() - width);

        if (edges.top)
            bounds.setY (previousBounds.getBottom() - height);
    }

    return bounds;
}

ContentAspectRatioConstrainer::ContentAspectRatioConstrainer (double ratio)
    : contentAspectRatio (ratio)
{
}

void ContentAspectRatioConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                 const juce::Rectangle<int>& previousBounds,
                                                 const juce::Rectangle<int>& limits,
                                                 bool isStretchingTop,
                                                 bool isStretchingLeft,
                                                 bool isStretchingBottom,
                                                 bool isStretchingRight)
{
    // The base class applies the size limits first, so the ratio step starts from bounds within
    // them.
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                   isStretchingLeft, isStretchingBottom, isStretchingRight);

    // The limits come from this constrainer's own getters, so they already include the frame.
    bounds = constrainToContentAspectRatio (bounds, previousBounds, contentAspectRatio, frameBorder,
                                            { getMinimumWidth(), getMaximumWidth(), getMinimumHeight(), getMaximumHeight() },
                                            { isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight });
}

} // namespace velmarr
