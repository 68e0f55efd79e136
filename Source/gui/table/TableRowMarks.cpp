/*
 * Draws the small marks and tags of a translator table row: shapes for the response mode, the note
 * length and feedback, and right-aligned text tags for how the input is read and which output
 * device is used. The shape painters fill the area they are given and return nothing. The tag
 * painters share paintTag, which returns the width it used plus a gap, so that the caller can take
 * that much off the cell before drawing its own text.
 */
#include "table/TableRowMarks.h"

#include "look/AppTheme.h"
#include "look/DisplayName.h"

namespace velmarr::tableMarks
{

void paintResponseMark (juce::Graphics& g, juce::Rectangle<float> area, ResponseMode mode)
{
    // Horizontal points scale with the area's width w, but the vertical offsets are fixed pixels
    // around the centre (up to 7 above and below), so the marks stay about 14 pixels tall whatever
    // height the area has.
    const auto x = area.getX(), y = area.getCentreY(), w = area.getWidth();
    // Lighter than the accent, so that it stands out on a selected row's teal too.
    g.setColour (colours::accent.brighter (0.6f));

    // Any mode other than atOnce and follow falls through both branches and draws nothing.
    if (mode == ResponseMode::atOnce)
    {
        juce::Path bolt;
        // The bolt is one closed seven-point outline, filled rather than stroked.
        bolt.startNewSubPath (x + 0.62f * w, y - 7.0f);
        bolt.lineTo (x, y + 1.0f);
        bolt.lineTo (x + 0.45f * w, y + 1.0f);
        bolt.lineTo (x + 0.3f * w, y + 7.0f);
        bolt.lineTo (x + w, y - 1.5f);
        bolt.lineTo (x + 0.55f * w, y - 1.5f);
        bolt.lineTo (x + 0.8f * w, y - 7.0f);
        bolt.closeSubPath();
        g.fillPath (bolt);
    }
    else if (mode == ResponseMode::follow)
    {
        juce::Path wave;
        wave.startNewSubPath (x, y + 1.5f);
        // Two cubic segments: the first bulges up to 6 pixels above the centre and meets it at
        // half width, the second bulges 6 pixels below; the ends sit 1.5 pixels off centre, so the
        // wave tilts.
        wave.cubicTo (x + 0.2f * w, y - 6.0f, x + 0.3f * w, y - 6.0f, x + 0.5f * w, y);
        wave.cubicTo (x + 0.7f * w, y + 6.0f, x + 0.8f * w, y + 6.0f, x + w, y - 1.5f);
        // Stroked 1.8 pixels wide with rounded joints and ends, so it reads as a line where the
        // bolt reads as a solid shape.
        g.strokePath (wave, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void paintNoteLengthMark (juce::Graphics& g, juce::Rectangle<float> area, bool applies)
{
    const auto colour = colours::accent.brighter (0.6f);
    // A row that cannot hold a note keeps the same colour at 0.35 alpha, so the mark stays visible
    // but faint.
    g.setColour (applies ? colour : colour.withAlpha (0.35f));
    // A fixed 12 × 2 bar, centred horizontally with its centre 4 pixels above the area's bottom
    // edge; only its position follows the area.
    g.fillRoundedRectangle (juce::Rectangle<float> (12.0f, 2.0f).withCentre ({ area.getCentreX(), area.getBottom() - 4.0f }), 1.0f);
}

void paintFeedbackMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    // The halo is the 5 × 5 dot grown by 1.5 pixels on each side (8 × 8), drawn translucent first
    // so that the solid dot lands on top of it.
    const auto led = juce::Rectangle<float> (5.0f, 5.0f).withCentre (area.getCentre());
    g.setColour (colours::accent.brighter (0.6f).withAlpha (0.35f));
    g.fillEllipse (led.expanded (1.5f));
    g.setColour (colours::accent.brighter (0.6f));
    g.fillEllipse (led);
}

} // namespace velmarr::tableMarks

namespace velmarr::tableMarks
{

namespace
{
    // The area is taken by value, so removeFromRight trims only this copy and leaves the caller's
    // rectangle as it was.
    int paintTag (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour)
    {
        const auto font = makeAppFont (juce::Font::plain).withHeight (11.0f);
        const auto textWidth = juce::GlyphArrangement::getStringWidthInt (font, text);

        // Never more than half the cell, so that the input stays readable.
        const auto width = juce::jmin (textWidth + 12, area.getWidth() / 2);
        // The tag is cut from the right of the cell and is 16 pixels tall, centred vertically. For
        // example, text 80 pixels wide in a 120-pixel cell gives min(92, 60) = 60, so the tag is
        // 60 wide and the text is clipped to fit.
        const auto tag = area.removeFromRight (width).withSizeKeepingCentre (width, 16).toFloat();

        g.setColour (colour.withAlpha (0.18f));
        g.fillRoundedRectangle (tag, 4.0f);
        g.setColour (colour);
        g.drawRoundedRectangle (tag.reduced (0.5f), 4.0f, 1.0f);
        g.setFont (font);
        g.drawText (text, tag.reduced (6.0f, 0.0f), juce::Justification::centred, true);
        // The 4 extra pixels leave a gap between the tag and whatever the caller draws to its
        // left. In the example above, the function returns 64.
        return width + 4;
    }
}

int paintInputMark (juce::Graphics& g, juce::Rectangle<int> area, const Mapping& row, bool waitingForPickup)
{
    // A cell narrower than 24 pixels gets no tag and reports 0, so the caller keeps the whole
    // width.
    if (area.getWidth() < 24)
        return 0;

    // The relative check comes first, so a relative row shows "Endless" even when its pickup flag
    // is set.
    if (isRelative (row.inputMode))
    {
        // The speed suffix is added only for speeds above 1. A speed of 1 or less gives plain
        // "Endless".
        const auto speed = row.relativeSpeed > 1
                               ? juce::String (juce::CharPointer_UTF8 (" \xc3\x97")) + juce::String (row.relativeSpeed)
                               : juce::String();
        return paintTag (g, area, "Endless" + speed, colours::table::inputText);
    }

    // Both the pickup flag and pickupApplies must hold. While the row is waiting, the tag uses the
    // warning colour and different wording.
    if (row.pickup && pickupApplies (row))
        return waitingForPickup ? paintTag (g, area, "Pick up", colours::warning)
                                : paintTag (g, area, "Pickup", colours::table::inputText);

    return 0;
}

int paintOutputDeviceMark (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& device, bool present)
{
    // An empty device name or a narrow cell draws nothing and returns 0.
    if (device.isEmpty() || area.getWidth() < 24)
        return 0;

    // A device that is not present gets " (missing)" and the warning colour. paintTag still limits
    // the tag to half the cell.
    const auto shown = shortenedForDisplay (device);
    return present ? paintTag (g, area, shown, colours::accent.brighter (0.6f))
                   : paintTag (g, area, shown + " (missing)", colours::warning);
}

} // namespace velmarr::tableMarks
