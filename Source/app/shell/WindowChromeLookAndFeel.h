#pragma once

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

/** The one shared window-chrome look, created on first use (message thread only).

    It is deleted when JUCE shuts down, after the application's shutdown() and
    before the message manager goes. Any component on the desktop that still uses
    it at that point is switched back to the default look first, so nothing is
    left pointing at a deleted look.
*/
VelmarrWindowChromeLookAndFeel& windowChromeLookAndFeel();

/** Switches every component on the desktop, and every child of one, that uses
    the given look back to the default look, so the look can be deleted safely.
*/
void releaseLookAndFeelFromDesktop (juce::LookAndFeel& lookAndFeel);

} // namespace velmarr
