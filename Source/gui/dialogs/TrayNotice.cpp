/*
 * Builds the message that tells the user Velmarr keeps running in the tray, and shows it only
 * while the session's flag says it has not been shown. The two-argument form takes the showing
 * function; the one-argument form passes showAlertBox.
 */
#include "dialogs/TrayNotice.h"

#include "dialogs/AlertBox.h"
#include "session/TranslatorSession.h"

namespace velmarr
{

juce::MessageBoxOptions makeTrayNoticeMessage()
{
    return juce::MessageBoxOptions::makeOptionsOk (
        juce::MessageBoxIconType::InfoIcon,
        "Velmarr is still running",
        "Velmarr keeps running in the system tray, and your mappings stay active.\n\n"
        "To show the window again, click Velmarr's icon in the tray and choose \"Setup\". "
        "To end Velmarr, choose \"Quit\" there.");
}

bool tellAboutTrayOnce (TranslatorSession& session, const std::function<void (const juce::MessageBoxOptions&)>& showBox)
{
    if (session.wasToldAboutTray())
        return false;

    // The flag is set before the box is shown, so a box shown asynchronously already counts as
    // shown.
    session.noteToldAboutTray();
    showBox (makeTrayNoticeMessage());
    return true;
}

bool tellAboutTrayOnce (TranslatorSession& session)
{
    return tellAboutTrayOnce (session, [] (const juce::MessageBoxOptions& box) { showAlertBox (box); });
}

} // namespace velmarr
