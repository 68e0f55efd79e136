#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmarr
{

/** Opens a document in the program the desktop has for its kind, and tells on
    the message thread whether that worked.

    On Linux the opener program (xdg-open unless another is given) is started in
    a session of its own, so that the viewer outlives Velmarr and a hang-up of its
    terminal; the message loop learns of its end through a process file
    descriptor, without waiting or polling, and reaps it, so no child process is
    left behind. onResult (true) when the opener ended with status 0, (false) when
    it could not be started or ended otherwise (xdg-open: no program for the
    document). An opener that keeps running while the viewer is open answers
    when it ends. Elsewhere the system's file association opens the document, and
    onResult says whether it could.

    Returns the opener's process id on Linux (for tests), otherwise 0; -1 when it
    could not be started.
*/
int openDocument (const juce::File& document, std::function<void (bool opened)> onResult,
                  const juce::String& opener = "xdg-open");

} // namespace velmarr
