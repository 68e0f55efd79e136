#include "shell/WindowChromeLookAndFeel.h"

namespace velmarr
{

VelmarrWindowChromeLookAndFeel::VelmarrWindowChromeLookAndFeel()
{
    auto scheme = getDarkColourScheme();
    scheme.setUIColour (ColourScheme::windowBackground, juce::Colour (0xFF242424u));
    scheme.setUIColour (ColourScheme::widgetBackground, juce::Colour (0xFF242424u));
    setColourScheme (scheme);
}

VelmarrWindowChromeLookAndFeel& windowChromeLookAndFeel()
{
    return sharedLookAndFeel<VelmarrWindowChromeLookAndFeel>();
}

} // namespace velmarr
