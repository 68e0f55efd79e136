#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** Help menu item ids, shared by the menu and its result handler. */
enum HelpMenuItemIds
{
    userManualItemId = 5,
    aboutItemId = 6,
    licenseAgreementItemId = 7
};

//==============================================================================
/** Opens "User Manual.pdf" beside the program in the system's PDF viewer. A
    warning box says when it is not there, or where it lies when no program
    could open it.
*/
void showUserManual();

/** Opens the About dialog (modal, not resizable). */
void showAboutDialog();

/** Opens the licence agreement in a read-only, resizable dialog. */
void showLicenseAgreement();

/** The places where the user manual may lie, in order of preference: the file
    "User Manual.pdf" in the folder of the program file.
*/
juce::StringArray getUserManualCandidates();

/** The first of getUserManualCandidates() that exists as a file (a folder of
    that name does not count), or the empty file.
*/
juce::File findUserManual();

/** findUserManual() over the given candidate paths. */
juce::File findUserManual (const juce::StringArray& candidates);

/** Opens a file and calls back with whether a program took it. */
using OpenFileFunction = std::function<void (const juce::File&, std::function<void (bool opened)>)>;

/** Shows a message box and calls back with its result (may be empty). */
using ShowWarningFunction = std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)>;

/** The steps of showUserManual() with the opening of the file and the warning
    box handed in, so they can be watched. Returns true when a manual was found.
*/
bool showUserManual (const juce::StringArray& candidates, const OpenFileFunction& openManual, ShowWarningFunction showWarning);

/** The warning box shown when the manual is missing. */
juce::MessageBoxOptions makeUserManualMissingMessage();

/** The warning box shown when no program opened the manual: it names the
    manual's path, with "Copy Path" (result 1) and "OK" (result 0).
*/
juce::MessageBoxOptions makeNoPdfViewerMessage (const juce::File& manual);

/** What a result of that box does: 1 puts the manual's path on the clipboard. */
void handleNoPdfViewerResult (int result, const juce::File& manual);

/** Closes the first juce::DialogWindow among the component's parents (with
    exitModalState (0)); does nothing when there is none.
*/
void closeEnclosingDialog (juce::Component& component);

/** Fills in the About dialog: title, colours, an owned new content component
    and the window's behaviour. showAboutDialog() launches what this sets up.
*/
void setUpAboutDialog (juce::DialogWindow::LaunchOptions& options);

/** The same for the licence agreement dialog. */
void setUpLicenseAgreementDialog (juce::DialogWindow::LaunchOptions& options);

/** The text of Velmarr's licence agreement. */
extern const char* const licenseAgreementText;

} // namespace velmarr
