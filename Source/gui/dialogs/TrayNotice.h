#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

class TranslatorSession;

/** The box that says, the first time the window is closed, that Velmarr keeps
    running in the tray and how to show it again or end it.
*/
juce::MessageBoxOptions makeTrayNoticeMessage();

/** Shows that box unless the session says it was shown before, and notes in the
    session (and so in the settings file) that it was. Returns whether it showed it.
*/
bool tellAboutTrayOnce (TranslatorSession& session,
                        const std::function<void (const juce::MessageBoxOptions&)>& showBox);

/** The same, in Velmarr's message box. */
bool tellAboutTrayOnce (TranslatorSession& session);

} // namespace velmarr
