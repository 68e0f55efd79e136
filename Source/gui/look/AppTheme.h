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
    inline const juce::Colour accent { 0xFF008E84u };
    /** Main text. */
    inline const juce::Colour text { 0xFFCCCCCCu };
    /** Secondary text and the combo-box arrow. */
    inline const juce::Colour secondaryText { 0xFF808080u };
    /** Window and panel background, popup-menu background. */
    inline const juce::Colour windowBackground { 0xFF141414u };
    /** Fill of buttons, combo boxes and text fields. */
    inline const juce::Colour controlFill { 0xFF121212u };
    /** Fill of cards: dialogs and the update card. */
    inline const juce::Colour panelFill { 0xFF0E0E0Eu };
    /** Raised surfaces: call-out boxes and headers. */
    inline const juce::Colour raisedFill { 0xFF181818u };
    /** Alternate surface: the odd rows of the translator table. */
    inline const juce::Colour oddRowFill { 0xFF1A1A1Au };
    /** Divider lines and menu separators (black at alpha 0.44). */
    inline const juce::Colour divider { 0x70000000u };
    /** Outline of controls (black at alpha 0.86). */
    inline const juce::Colour controlOutline { 0xDB000000u };
    /** Background of a highlighted menu item (accent at alpha 0.34). */
    inline const juce::Colour menuHighlight { 0x57008E84u };

    /** Amber: something chosen is missing, such as a device that is not plugged in. */
    inline const juce::Colour warning { 0xFFE0A040u };
    /** The traffic lights of MIDI In and MIDI Out: lit, and resting. */
    inline const juce::Colour trafficLit { 0xFF5BFF89u };
    inline const juce::Colour trafficDark { 0xFF2C2C2Cu };
    /** Titles of the side panels (text at alpha 0.84). */
    inline const juce::Colour panelTitle { 0xD6CCCCCCu };
    /** The preview's column headings (secondary text at alpha 0.9) and its empty-list text (at 0.62). */
    inline const juce::Colour previewHeading { 0xE6808080u };
    inline const juce::Colour previewEmptyText { 0x9E808080u };
    /** Fill of a disabled combo box. */
    inline const juce::Colour disabledControlFill { 0xFF101010u };
    /** Shadow under pop-up menus and call-out boxes (black at alpha 0.72). */
    inline const juce::Colour popupShadow { 0xB8000000u };
    /** The update notice: the dimming over the window (black at alpha 0.62) and its card's outline (accent at 0.7). */
    inline const juce::Colour noticeDimming { 0x9E000000u };
    inline const juce::Colour noticeOutline { 0xB2008E84u };

    /** The tempo readout, drawn like a green LCD. */
    namespace tempoDisplay
    {
        inline const juce::Colour background { 0xFF05110Au };
        inline const juce::Colour outline { 0xFF2A6839u };
        inline const juce::Colour glow { 0x3334FF70u };
        inline const juce::Colour digits { 0xFF5BFF89u };
    } // namespace tempoDisplay

    /** The window's own title bar and the tray menu, which follow the desktop's look more than the window's. */
    namespace chrome
    {
        inline const juce::Colour titleBar { 0xFF242424u };
        inline const juce::Colour trayMenuBackground { 0xFF181C22u };
        inline const juce::Colour trayMenuHighlight { 0x8C76AEE8u };
        inline const juce::Colour trayMenuHighlightText { 0xFFD9EBFFu };
        inline const juce::Colour trayMenuOutline { 0xFF050505u };
    } // namespace chrome

    /** The translator table's own shades. */
    namespace table
    {
        /** Outline of the table's rounded panel. */
        inline const juce::Colour outline { 0xFF000000u };
        /** Fill of the current row (accent at alpha 0.3) and of the other selected rows (0.2). */
        inline const juce::Colour currentRowFill { 0x4C008E84u };
        inline const juce::Colour selectedRowFill { 0x33008E84u };
        /** Column titles (text at alpha 0.84). */
        inline const juce::Colour headerText { 0xD6CCCCCCu };
        /** Row numbers (secondary text at alpha 0.8). */
        inline const juce::Colour rowNumberText { 0xCC808080u };
        /** The input cell with an input (text at alpha 0.88) and without one (secondary text at 0.68). */
        inline const juce::Colour inputText { 0xE0CCCCCCu };
        inline const juce::Colour emptyInputText { 0xAD808080u };
        /** The bar between the input and output sections: its shadow (black at alpha 0.64),
            bar (accent at 0.86) and edges (accent at 0.28).
        */
        inline const juce::Colour dividerShadow { 0xA3000000u };
        inline const juce::Colour dividerBar { 0xDB008E84u };
        inline const juce::Colour dividerEdge { 0x47008E84u };
        /** Outline of the header's arrow (black at alpha 0.7). */
        inline const juce::Colour arrowOutline { 0xB2000000u };
        /** The scroll bar's thumb (accent at alpha 0.88); its track is transparent. */
        inline const juce::Colour scrollThumb { 0xE0008E84u };
    } // namespace table
} // namespace colours

} // namespace velmarr
