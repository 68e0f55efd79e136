#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr
{

/** After a pop-up (a menu, a dialog, a call-out) closed: the window of the
    component that opened it repaints everything, so that nothing of the pop-up
    stays drawn where the window system asked for no repaint. Nothing happens
    for a component that is gone or not in a window.
*/
void repaintAfterPopup (juce::Component* opener);

/** Calls repaintAfterPopup (opener) once the pop-up is hidden or deleted,
    whichever comes first; for pop-ups that report no result.
*/
void repaintWhenClosed (juce::Component& popup, juce::Component& opener);

/** Gives a file dialog's keyboard focus to where typing starts: the file name
    box of a save dialog (its text selected, so typing replaces it), the file
    list of an open dialog (Down selects, Return opens). The dialog is brought
    to the front first. Returns the component that was given the focus, or
    nullptr when the dialog holds no such component.
*/
juce::Component* focusFileDialog (juce::Component& dialog, bool saving);

} // namespace velmarr
