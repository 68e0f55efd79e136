/*
 * Builds the window-chrome look from the framework's dark scheme, with the window and widget
 * backgrounds set to the title-bar colour, and hands out one shared instance of it.
 */
#include "shell/WindowChromeLookAndFeel.h"

#include "look/AppTheme.h"

namespace velmarr
{

VelmarrWindowChromeLookAndFeel::VelmarrWindowChromeLookAndFeel()
{
    auto scheme = getDarkColourScheme();
    scheme.setUIColour (ColourScheme::windowBackground, colours::chrome::titleBar);
    scheme.setUIColour (ColourScheme::widgetBackground, colours::chrome::titleBar);
    setColourScheme (scheme);
}

VelmarrWindowChromeLookAndFeel& windowChromeLookAndFeel()
{
    return sharedLookAndFeel<VelmarrWindowChromeLookAndFeel>();
}

} // namespace velmarr
