/*
 * Picks the tray icon's glyph colour from what the tray reports, and paints the 32 × 32 socket
 * image in that colour. chooseTrayGlyphColour prefers the tray's own foreground, and otherwise
 * judges the background's brightness against lightTrayBrightness. drawTrayIcon builds the ring and
 * the solid key and pins as paths, strokes both in a contrasting outline when asked, and then
 * fills them in the glyph colour.
 */
#include "shell/TrayIconLook.h"

namespace velmarr
{

juce::Colour chooseTrayGlyphColour (std::optional<juce::Colour> trayForeground,
                                    std::optional<juce::Colour> trayBackground)
{
    // The foreground's own alpha is replaced by 1, so a translucent tray colour still gives a
    // fully opaque glyph.
    if (trayForeground.has_value())
        return trayForeground->withAlpha (1.0f);

    // Example: a background of perceived brightness 0.7 is at least 0.6, so the dark glyph is
    // chosen; at 0.4, or with no background known, the code falls through to white.
    if (trayBackground.has_value() && trayBackground->getPerceivedBrightness() >= lightTrayBrightness)
        return juce::Colour (0xFF1E1E1Eu);

    return juce::Colours::white;
}

juce::Image drawTrayIcon (juce::Colour glyph, bool withOutline)
{
    juce::Path socket;
    socket.addEllipse (3.0f, 3.0f, 26.0f, 26.0f);

    juce::Path solid;
    // The key is a bar centred on x = 16 (14.25 + 3.5 / 2) that straddles the top of the ring,
    // which starts at y = 3.
    solid.addRectangle (14.25f, 2.1f, 3.5f, 5.3f);

    constexpr float pinDiameter = 2.9f;
    const juce::Point<float> pinOffsets[] { { -5.9f, -1.2f }, { 5.9f, -1.2f }, { -3.8f, 5.3f }, { 3.8f, 5.3f }, { 0.0f, 8.3f } };

    // Each pin is centred on (16, 16) plus its offset; the bottom pin's circle, for example,
    // starts at 16 − 1.45 = 14.55 across and 24.3 − 1.45 = 22.85 down.
    for (const auto offset : pinOffsets)
        solid.addEllipse (16.0f + offset.x - pinDiameter / 2, 16.0f + offset.y - pinDiameter / 2, pinDiameter, pinDiameter);

    juce::Path ring;
    // Turns the circle into a filled band 2.35 wide, so that the ring and the solid parts are both
    // drawn by fillPath.
    juce::PathStrokeType (2.35f).createStrokedPath (ring, socket);

    // Cleared to transparent, so every pixel off the paths stays see-through.
    juce::Image image (juce::Image::ARGB, 32, 32, true, juce::NativeImageType());
    juce::Graphics g (image);

    if (withOutline)
    {
        // A pixel of the opposite shade around every stroke.
        const auto outline = glyph.getPerceivedBrightness() >= 0.5f ? juce::Colour (0xD0141414u) : juce::Colour (0xD0F0F0F0u);
        g.setColour (outline);
        // The stroke is 3 wide and centred on each shape's edge, and the fill below covers its
        // inner half, so only a rim of about a pixel shows outside each shape.
        g.strokePath (ring, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.strokePath (solid, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (glyph);
    g.fillPath (ring);
    g.fillPath (solid);
    return image;
}

} // namespace velmarr
