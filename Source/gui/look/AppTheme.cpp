/*
 * Creates the application font, Montserrat at 14 pixels, in the style given.
 */
#include "AppTheme.h"

namespace velmarr
{

juce::Font makeAppFont (int styleFlags)
{
    juce::Font font (juce::FontOptions ({}, 14.0f, styleFlags));
    font.setTypefaceName ("Montserrat");
    return font;
}

} // namespace velmarr
