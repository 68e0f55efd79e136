/*
 * Draws the application's text buttons, toggle buttons, combo boxes, popup menu items, scroll
 * bars, call-out boxes and tooltips on top of LookAndFeel_V4, taking every text font from
 * makeAppFont and most colours straight from the theme. The constructor sets the colour ids that
 * JUCE's components and this class's findColour calls read. Three helpers shared by the draw
 * methods keep state brightening, rounded strokes and the three-point tick, arrow and chevron
 * shapes alike everywhere. getIdealPopupMenuItemSize leaves room for the columns that
 * drawPopupMenuItem lays out, and getTooltipBounds and drawTooltip build the same text layout, so
 * a tooltip's measured size is the size it is drawn at.
 */
#include "VelmarrLookAndFeel.h"

#include "view/PanicShortcut.h"

#include "look/AppTheme.h"

#include <cmath>

namespace velmarr
{
namespace
{
    // Corner radius shared by the scroll bar, button and combo box shapes.
    constexpr float cornerSize = 4.0f;

    // Pressed wins over hovered: a button that is both gets only the 0.1 brightening, never both
    // amounts.
    juce::Colour brightenedForState (juce::Colour colour, bool isHighlighted, bool isDown)
    {
        if (isDown)
            return colour.brighter (0.1f);

        if (isHighlighted)
            return colour.brighter (0.06f);

        return colour;
    }

    // Curved joints and rounded caps keep the thin ticks, arrows and chevrons (1.4 to 1.7 pixels
    // wide) smooth at their corners and ends.
    void strokeRounded (juce::Graphics& g, const juce::Path& path, float thickness)
    {
        g.strokePath (path, juce::PathStrokeType (thickness,
                                                  juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }

    // One open polyline a to b to c; every tick, arrow and chevron in this file is such a path and
    // differs only in its three points.
    juce::Path makeTwoSegmentPath (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path path;
        path.startNewSubPath (a);
        path.lineTo (b);
        path.lineTo (c);
        return path;
    }
}

// Only the colours read through findColour or by JUCE's own components are set here; the draw
// methods below mostly use the theme colours directly.
VelmarrLookAndFeel::VelmarrLookAndFeel()
{
    setColour (juce::ComboBox::backgroundColourId, colours::controlFill);
    setColour (juce::ComboBox::outlineColourId, colours::controlOutline);
    setColour (juce::ComboBox::textColourId, colours::text);
    setColour (juce::ComboBox::arrowColourId, colours::secondaryText);
    setColour (juce::Label::textColourId, colours::text);
    setColour (juce::PopupMenu::backgroundColourId, colours::windowBackground);
    setColour (juce::PopupMenu::textColourId, colours::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colours::menuHighlight);
    setColour (juce::PopupMenu::highlightedTextColourId, colours::text);
    setColour (juce::TextButton::textColourOffId, colours::text);
    setColour (juce::TextButton::textColourOnId, colours::text);
}

//==============================================================================
void VelmarrLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                        bool isMouseOver, bool isMouseDown)
{
    // The track is inset 2 pixels across the bar and 1 pixel along it; jmax keeps its size at zero
    // rather than negative on a bar under 4 pixels wide.
    const juce::Rectangle<float> track ((float) x + 2.0f, (float) y + 1.0f,
                                        (float) juce::jmax (0, width - 4), (float) juce::jmax (0, height - 2));
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (track, cornerSize);

    // The thumb takes the track's inset across the bar and 1 pixel at each end along it: a
    // vertical bar at x 0, 12 wide, with thumbStartPosition 30 and thumbSize 40, gives the
    // rectangle (2, 31, 8, 38).
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<float> ((float) x + 2.0f, (float) thumbStartPosition + 1.0f,
                                                     (float) juce::jmax (0, width - 4), (float) juce::jmax (0, thumbSize - 2))
                           : juce::Rectangle<float> ((float) thumbStartPosition + 1.0f, (float) y + 2.0f,
                                                     (float) juce::jmax (0, thumbSize - 2), (float) juce::jmax (0, height - 4));

    // Pressed 1.0, hovered 0.96, resting 0.82; pressed takes precedence over hover.
    const auto alpha = isMouseDown ? 1.0f : (isMouseOver ? 0.96f : 0.82f);
    g.setColour (colours::accent.withAlpha (alpha));
    g.fillRoundedRectangle (thumb, cornerSize);
}

//==============================================================================
void VelmarrLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The half-pixel offset and the width minus one place the 1-pixel outline fully on pixels
    // inside the component, so its right and bottom edges are not clipped.
    const juce::Rectangle<float> bounds (0.5f, 0.5f,
                                         (float) juce::jmax (0, button.getWidth() - 1),
                                         (float) juce::jmax (0, button.getHeight() - 1));
    // The toggle state, not the backgroundColour argument (which is ignored), chooses between the
    // accent and the plain fill.
    const auto isOn = button.getToggleState();

    const auto fill = isOn ? colours::accent.withAlpha (0.36f) : colours::controlFill;
    g.setColour (brightenedForState (fill, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (bounds, cornerSize);

    g.setColour (isOn ? colours::accent.withAlpha (0.72f) : colours::controlOutline);
    g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
}

// The same bold font at every button height.
juce::Font VelmarrLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return makeAppFont (juce::Font::bold);
}

void VelmarrLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    // The box side is height minus 8, clamped to 12..16: a 20-pixel button gets 12, 22 gets 14, 30
    // gets 16; with height 22, boxTop is 11 - 7 = 4.
    const auto boxSize = juce::jmin (juce::jmax (height - 8, 12), 16);
    const auto boxTop = height / 2 - boxSize / 2;
    const juce::Rectangle<float> box (3.0f, (float) boxTop, (float) boxSize, (float) boxSize);
    const auto isOn = button.getToggleState();

    const auto fill = isOn ? colours::accent.withAlpha (0.34f) : colours::controlFill;
    g.setColour (brightenedForState (fill, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
    g.fillRoundedRectangle (box, 3.0f);

    g.setColour (isOn ? colours::accent.withAlpha (0.82f) : colours::controlOutline);
    g.drawRoundedRectangle (box, 3.0f, 1.0f);

    if (isOn)
    {
        // The tick's x coordinates are absolute, not offset by the box's x of 3: for a 16-pixel
        // box it runs from x 6.5 to 15.5 and from y0 + 4 to y0 + 12, inside the box from 3 to 19.
        const auto s = (float) boxSize;
        const auto y0 = (float) boxTop;
        g.setColour (colours::text);
        strokeRounded (g, makeTwoSegmentPath ({ 6.5f, y0 + s / 2.0f }, { s / 2.0f + 2.5f, y0 + s - 4.0f }, { s - 0.5f, y0 + 4.0f }),
                       1.5f);
    }

    // The label starts 9 pixels after the box's right edge (3 + boxSize) and stops 2 pixels short
    // of the button's right edge; a disabled button's text fades to 0.4.
    g.setFont (makeAppFont (juce::Font::plain));
    g.setColour (colours::text.withAlpha (button.isEnabled() ? 0.88f : 0.4f));
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (boxSize + 12, 0, juce::jmax (0, width - boxSize - 14), juce::jmax (0, height)),
                juce::Justification::centredLeft, true);
}

//==============================================================================
void VelmarrLookAndFeel::preparePopupMenuWindow (juce::Component& newWindow)
{
    // JUCE calls this for each new menu window this look opens, before the window is used.
    panicShortcut::attachTo (newWindow);
}

void VelmarrLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Read through findColour so that a later setColour on this look changes the menu background
    // too.
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);

    g.setColour (colours::controlOutline);
    g.drawRect (0, 0, width, height, 1);
}

void VelmarrLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                            bool hasSubMenu, const juce::String& text,
                                            const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto ax = area.getX();
    const auto ay = area.getY();
    const auto aw = area.getWidth();
    const auto ah = area.getHeight();

    // A separator is a 1-pixel line across the middle, 8 pixels in from each side: the 80 by 8
    // size given below yields a 64-pixel line at y + 4.
    if (isSeparator)
    {
        g.setColour (colours::divider);
        g.fillRect (ax + 8, ay + ah / 2, juce::jmax (0, aw - 16), 1);
        return;
    }

    // A disabled item never shows the highlight, even while the pointer is over it.
    const auto drawHighlight = isHighlighted && isActive;

    if (drawHighlight)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (ax + 1, ay, juce::jmax (0, aw - 2), juce::jmax (0, ah));
    }

    // Columns: an icon (or tick) column, a small gap, then the text column, which
    // gives up room on its right for a sub-menu arrow and a shortcut.
    const auto innerWidth = juce::jmax (0, aw - 16);
    // Each column takes only what the previous ones left, so none goes negative: a 200-pixel row
    // gives innerWidth 184, icon 22, gap 2, textX ax + 32 and textWidth 160; a 30-pixel row gives
    // icon 14, gap 0 and no text room.
    const auto iconWidth = juce::jmin (innerWidth, 22);
    const auto gapWidth = juce::jmin (innerWidth - iconWidth, 2);
    const auto textX = ax + 8 + iconWidth + gapWidth;
    auto textWidth = innerWidth - iconWidth - gapWidth;
    const auto fullHeight = juce::jmax (0, ah);

    // The icon box sits 4 pixels inside the icon column and 8 pixels below the row's top and above
    // its bottom: a 30-pixel row with a 22-pixel column gives a 14 by 14 box.
    const juce::Rectangle<float> iconBox ((float) (ax + 12), (float) (ay + 8),
                                          (float) juce::jmax (0, iconWidth - 8), (float) juce::jmax (0, ah - 16));

    const auto alpha = isActive ? 0.92f : 0.42f;
    const auto baseColour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (icon != nullptr)
    {
        const auto within = juce::Rectangle<float> (iconBox.getX() + 1.0f, iconBox.getY() + 1.0f,
                                                    juce::jmax (0.0f, iconBox.getWidth() - 2.0f),
                                                    juce::jmax (0.0f, iconBox.getHeight() - 2.0f));
        // onlyReduceInSize shrinks a large icon to fit but keeps a small one at its own size; a
        // disabled item's icon is drawn at 0.42 opacity.
        icon->drawWithin (g, within,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          isActive ? 1.0f : 0.42f);
    }
    else if (isTicked)
    {
        // An icon takes precedence: a ticked item that has an icon shows no tick mark.
        const auto ix = iconBox.getX();
        const auto iy = iconBox.getY();
        const auto iw = iconBox.getWidth();
        const auto ih = iconBox.getHeight();

        g.setColour (colours::accent.withAlpha (isActive ? 0.96f : 0.48f));
        strokeRounded (g, makeTwoSegmentPath ({ ix + 1.5f, iy + ih / 2.0f + 1.0f }, { ix + iw / 2.0f - 0.5f, iy + ih - 1.5f }, { ix + iw - 1.0f, iy + 1.0f }),
                       1.7f);
    }

    if (hasSubMenu)
    {
        // The arrow takes up to 14 pixels off the right of the text column before the shortcut
        // takes its share, so it sits at the far right with the shortcut to its left.
        const auto arrowWidth = juce::jmin (textWidth, 14);
        textWidth -= arrowWidth;

        const auto cx = (float) (textX + textWidth) + (float) arrowWidth / 2.0f;
        const auto cy = (float) ay + (float) fullHeight / 2.0f;

        g.setColour (baseColour.withAlpha (alpha));
        strokeRounded (g, makeTwoSegmentPath ({ cx - 2.1f, cy - 3.0f }, { cx + 2.1f, cy }, { cx - 2.1f, cy + 3.0f }),
                       1.4f);
    }

    g.setFont (makeAppFont (juce::Font::plain));
    // Alpha 0.92 for an active item and 0.42 for a disabled one applies to both the highlighted
    // text colour and the base colour.
    g.setColour ((drawHighlight ? findColour (juce::PopupMenu::highlightedTextColourId) : baseColour).withAlpha (alpha));

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut gets up to 80 pixels: a 160-pixel text column with an arrow keeps 146, the
        // shortcut takes 80 and the item text 66.
        const auto shortcutWidth = juce::jmin (textWidth, 80);
        textWidth -= shortcutWidth;
        g.drawText (shortcutKeyText, juce::Rectangle<int> (textX + textWidth, ay, shortcutWidth, fullHeight),
                    juce::Justification::centredRight, true);
    }

    // The final true lets drawText end a text too long for its column in an ellipsis.
    g.drawText (text, juce::Rectangle<int> (textX, ay, textWidth, fullHeight),
                juce::Justification::centredLeft, true);
}

juce::Font VelmarrLookAndFeel::getPopupMenuFont()
{
    return makeAppFont (juce::Font::plain);
}

void VelmarrLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                    int& idealWidth, int& idealHeight)
{
    // Separators get a fixed 80 by 8, whatever the standard item height.
    if (isSeparator)
    {
        idealWidth = 80;
        idealHeight = 8;
        return;
    }

    const auto textWidth = juce::GlyphArrangement::getStringWidth (makeAppFont (juce::Font::plain), text);
    // 52 pixels cover the margins, icon column and gap that drawPopupMenuItem lays out: a text
    // 101.3 pixels wide gives 154; the height is always 30.
    idealWidth = (int) std::ceil (textWidth) + 52;
    idealHeight = 30;
}

//==============================================================================
void VelmarrLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                       int, int, int, int, juce::ComboBox& box)
{
    // The same half-pixel inset as the buttons, for a fully visible 1-pixel outline.
    const juce::Rectangle<float> bounds (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));

    auto fill = box.isEnabled() ? colours::controlFill : colours::disabledControlFill;

    if (isButtonDown)
        fill = fill.brighter (0.06f);

    g.setColour (fill);
    g.fillRoundedRectangle (bounds, cornerSize);

    // Passing false means only focus on the box itself, not on its label or another child, shows
    // the accent outline.
    g.setColour (box.hasKeyboardFocus (false) ? colours::accent.withAlpha (0.72f) : colours::controlOutline);
    g.drawRoundedRectangle (bounds, cornerSize, 1.0f);

    // The chevron is 8 pixels wide, centred 12 pixels from the right edge and at 52% of the
    // height, within the 20 pixels that positionComboBoxText leaves free on the right.
    const auto w = (float) width;
    const auto midY = (float) height * 0.52f;
    g.setColour (colours::secondaryText);
    strokeRounded (g, makeTwoSegmentPath ({ w - 16.0f, midY - 2.0f }, { w - 12.0f, midY + 2.5f }, { w - 8.0f, midY - 2.0f }),
                   1.4f);
}

juce::Font VelmarrLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeAppFont (juce::Font::plain);
}

void VelmarrLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts 8 pixels in and stops 20 pixels short of the right edge so it never covers
    // the chevron; jmax keeps it at least 1 by 1 in a tiny box.
    label.setBounds (8, 1, juce::jmax (1, box.getWidth() - 28), juce::jmax (1, box.getHeight() - 2));
    label.setJustificationType (juce::Justification::centredLeft);
    label.setFont (makeAppFont (juce::Font::plain));
}

//==============================================================================
void VelmarrLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics& g,
                                                   const juce::Path& path, juce::Image& cachedImage)
{
    // The shadow is cheap enough to draw each time; keeping no cache means a
    // resized box never shows a stale one.
    cachedImage = {};

    // The shadow (radius 8, 3 pixels down) is drawn first so the fill covers its part under the
    // box and only the surrounding blur shows.
    juce::DropShadow (colours::popupShadow, 8, { 0, 3 }).drawForPath (g, path);

    g.setColour (colours::raisedFill);
    g.fillPath (path);

    g.setColour (colours::accent.withAlpha (0.72f));
    g.strokePath (path, juce::PathStrokeType (1.2f));
}

// The 8-pixel border leaves room around the path for the shadow drawn above.
int VelmarrLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&)
{
    return 8;
}

float VelmarrLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox&)
{
    return 6.0f;
}

//==============================================================================
namespace
{
    // Used by both getTooltipBounds and drawTooltip, so the measured layout is the drawn one;
    // lines wrap at 360 pixels with balanced lengths.
    juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour)
    {
        juce::AttributedString string;
        string.setJustification (juce::Justification::centredLeft);
        string.append (text, makeAppFont (juce::Font::plain).withHeight (13.0f), colour);

        juce::TextLayout layout;
        layout.createLayoutWithBalancedLineLengths (string, 360.0f);
        return layout;
    }

    constexpr int tooltipPaddingX = 10, tooltipPaddingY = 6;
}

juce::Rectangle<int> VelmarrLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltip (tipText, colours::text);
    // Padding on both sides is added to the text's size, rounded up so the text is never clipped.
    const auto w = (int) std::ceil (layout.getWidth()) + 2 * tooltipPaddingX;
    const auto h = (int) std::ceil (layout.getHeight()) + 2 * tooltipPaddingY;

    // The tip goes left of the pointer in the right half of the area and right of it otherwise,
    // above in the lower half and below otherwise, then is kept inside the area: in 1920 by 1080
    // with the pointer at (1500, 200) and a 200 by 17 layout, w 220, h 29, giving (1268, 206).
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void VelmarrLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (colours::raisedFill);
    g.fillRect (bounds);
    g.setColour (colours::accent.withAlpha (0.6f));
    g.drawRect (bounds, 1.0f);

    // The text is laid out again at each paint; inset by the same padding getTooltipBounds added,
    // it fills the measured size.
    layoutTooltip (text, colours::text).draw (g, bounds.reduced ((float) tooltipPaddingX, (float) tooltipPaddingY));
}

} // namespace velmarr
