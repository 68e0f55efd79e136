#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** The frame every dialog of Velmarr shares: a title bar drawn by Velmarr, as
    the main window's, rather than the window manager's; a card inset from the
    edges; the buttons at its foot.
*/
namespace dialogFrame
{
    /** How far the card lies inside the dialog's edges. */
    constexpr int cardInset = 14;

    /** Fills in the launch options: title, colours, an owned new content
        component, Escape closing it, and the title bar.
    */
    void setUp (juce::DialogWindow::LaunchOptions&, const juce::String& title, juce::Component* content, bool resizable);

    /** The dialog's background and the card. */
    void paintCard (juce::Graphics&, int width, int height);

    /** A button of the dialog's foot (OK, Close). */
    void styleButton (juce::TextButton&);

    /** Closes the first juce::DialogWindow among the component's parents (with
        exitModalState (0)); does nothing when there is none.
    */
    void closeEnclosingDialog (juce::Component&);
} // namespace dialogFrame

} // namespace velmarr
