#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr::panicShortcut
{

/** The key that releases every note at once (Panic): Ctrl+P, Cmd+P on macOS. */
juce::KeyPress getKey();

/** What the key does: set by the window that owns the session, cleared (with
    nullptr) when it goes.
*/
void setHandler (std::function<void()>);

/** The Panic button, which a press reaches even while one of the windows given
    to attachTo keeps the rest of Velmarr from the mouse (a modal dialog, a
    menu): set by its owner, cleared (with nullptr) before it goes.
*/
void setButton (juce::Component*);

/** Makes Panic work wherever the focus is inside a window of Velmarr's own (a
    dialog, a file dialog, a menu, a call-out box): its top-level component hears
    the keys that nothing inside it took, and while it is shown a press on the
    Panic button behind it runs the handler. Call it on each such window as it
    opens; calling it again changes nothing.
*/
void attachTo (juce::Component& topLevel);

/** Runs the handler when the key is the Panic key; returns whether it did. */
bool handleKey (const juce::KeyPress&);

/** Whether a press on the component runs Panic from behind a window that keeps
    it from the mouse: the Panic button's, while something else is modal.
*/
bool pressReachesPanicBehind (const juce::Component* pressed, const juce::Component* button);

} // namespace velmarr::panicShortcut
