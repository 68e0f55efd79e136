#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** Which edges of a window a resize is moving. */
struct StretchedEdges
{
    bool top = false, left = false, bottom = false, right = false;
};

/** The size limits a window's bounds are held to, frame border included. */
struct WindowSizeLimits
{
    int minimumWidth = 0, maximumWidth = 0, minimumHeight = 0, maximumHeight = 0;
};

/** Holds bounds that have already passed the size limits to a content ratio.

    `ratio` is width ÷ height of the bounds less `frameBorder`; 0 or less leaves
    the bounds as they are. Moving a vertical edge (alone or in a corner) sets
    the height from the width; moving only the top or bottom edge sets the width
    from the height; without an edge the side that grew relative to
    `previousBounds` is kept. A result outside `limits` is pulled back to the
    limit, the other side following the ratio. The result keeps the horizontal
    centre of `previousBounds` when only the top or bottom moves, its vertical
    centre when only the left or right moves, and its opposite corner in a
    corner drag.
*/
juce::Rectangle<int> constrainToContentAspectRatio (juce::Rectangle<int> bounds,
                                                    juce::Rectangle<int> previousBounds,
                                                    double ratio,
                                                    juce::BorderSize<int> frameBorder,
                                                    WindowSizeLimits limits,
                                                    StretchedEdges edges) noexcept;

/** A window constrainer that applies the size limits and then keeps the window
    less its native frame at a fixed width-to-height ratio.
*/
class ContentAspectRatioConstrainer final : public juce::ComponentBoundsConstrainer
{
public:
    explicit ContentAspectRatioConstrainer (double contentAspectRatio);

    void setFrameBorder (juce::BorderSize<int> border) noexcept { frameBorder = border; }
    juce::BorderSize<int> getFrameBorder() const noexcept { return frameBorder; }
    double getContentAspectRatio() const noexcept { return contentAspectRatio; }

    void checkBounds (juce::Rectangle<int>& bounds,
                      const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits,
                      bool isStretchingTop,
                      bool isStretchingLeft,
                      bool isStretchingBottom,
                      bool isStretchingRight) override;

private:
    double contentAspectRatio;
    juce::BorderSize<int> frameBorder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentAspectRatioConstrainer)
};

} // namespace velmarr
