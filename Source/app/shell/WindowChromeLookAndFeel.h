#pragma once

#include "look/SharedLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** The dark chrome of the main window: the framework's dark scheme with a
    slightly lighter window and widget background for the title bar. It draws
    nothing of its own.
*/
class VelmarrWindowChromeLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    VelmarrWindowChromeLookAndFeel();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarrWindowChromeLookAndFeel)
};

/** The one shared window-chrome look (see sharedLookAndFeel()): created on first
    use, message thread only, and let go of by every desktop component before
    it is deleted at shutdown.
*/
VelmarrWindowChromeLookAndFeel& windowChromeLookAndFeel();

} // namespace velmarr
