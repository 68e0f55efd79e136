#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmarr
{

/** The application font: "Montserrat" at 14 pixels. Pass juce::Font::plain or
    juce::Font::bold. Every component of the main window draws its text with it.
*/
juce::Font makeAppFont (int styleFlags);

/** The logical size the translator view is laid out at. The main component scales
    it uniformly to the window, and the window keeps its ratio.
*/
namespace designSize
{
    inline constexpr int width = 1253;
    inline constexpr int height = 834;
    inline constexpr double ratio = (double) width / (double) height;
} // namespace designSize

/** The application's colour palette (32-bit ARGB). Use these rather than literal
    values, so the whole window keeps one look.
*/
namespace colours
{
    /** Teal: ticks, toggled controls, thumbs, focus outlines, highlights. */
    inline const juce::Colour accent            { 0xFF008E84u };
    /** Main text. */
    inline const juce::Colour text              { 0xFFCCCCCCu };
    /** Secondary text and the combo-box arrow. */
    inline const juce::Colour secondaryText     { 0xFF808080u };
    /** Window and panel background, popup-menu background. */
    inline const juce::Colour windowBackground  { 0xFF141414u };
    /** Fill of buttons, combo boxes and text fields. */
    inline const juce::Colour controlFill       { 0xFF121212u };
    /** Fill of cards: dialogs and the update card. */
    inline const juce::Colour panelFill         { 0xFF0E0E0Eu };
    /** Raised surfaces: call-out boxes and headers. */
    inline const juce::Colour raisedFill        { 0xFF181818u };
    /** Alternate surface: the odd rows of the translator table. */
    inline const juce::Colour oddRowFill        { 0xFF1A1A1Au };
    /** Divider lines and menu separators (black at alpha 0.44). */
    inline const juce::Colour divider           { 0x70000000u };
    /** Outline of controls (black at alpha 0.86). */
    inline const juce::Colour controlOutline    { 0xDB000000u };
    /** Background of a highlighted menu item (accent at alpha 0.34). */
    inline const juce::Colour menuHighlight     { 0x57008E84u };
} // namespace colours

} // namespace velmarr
