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

/** Makes the key work wherever the focus is inside a window of Velmarr's own
    (a dialog, a call-out box): its top-level component hears the keys that
    nothing inside it took. Call it on each such window as it opens.
*/
void attachTo (juce::Component& topLevel);

/** Runs the handler when the key is the Panic key; returns whether it did. */
bool handleKey (const juce::KeyPress&);

} // namespace velmarr::panicShortcut
