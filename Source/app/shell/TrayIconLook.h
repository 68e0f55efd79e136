#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace velmarr
{

/** The colour of the tray icon's socket: the tray's own foreground colour when
    the tray names one; otherwise near-black on a light tray background and white
    on a dark one or an unknown one.
*/
juce::Colour chooseTrayGlyphColour (std::optional<juce::Colour> trayForeground,
                                    std::optional<juce::Colour> trayBackground);

/** The tray icon: a MIDI socket in the glyph colour over a thin outline of the
    opposite shade, so that it stays readable on a tray of either shade; without
    the outline (withOutline false) it is a template image for trays that tint
    it themselves (macOS).
*/
juce::Image drawTrayIcon (juce::Colour glyph, bool withOutline = true);

/** The brightness from which a tray background counts as light (0 to 1). */
constexpr float lightTrayBrightness = 0.6f;

} // namespace velmarr
