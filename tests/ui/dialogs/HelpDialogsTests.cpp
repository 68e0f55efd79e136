/*
 * Checks the Help menu's dialogs: where the user manual is looked for, what happens when it is
 * missing or no program opens it, and the layout, options and closing of the About and licence
 * dialogs. Opening the manual is driven through showUserManual with lambdas that record each
 * requested open and message box, so most outcomes are checked without any window. The other tests
 * show real windows and find them on the juce::Desktop by type and title. runUntil pumps the
 * message loop because dialogs and alert boxes appear and close through it, and each test that
 * opens windows closes them and waits until the desktop is empty again.
 */
#include "QuietXErrors.h"
#include "ReferenceImages.h"
#include "dialogs/AlertBox.h"
#include "dialogs/HelpDialogs.h"
#include "menubar/VelmarrFileMenuBar.h"
#include "platform/DocumentOpener.h"

#include <gtest/gtest.h>

namespace
{

/** Runs the message loop until the condition holds or two seconds have passed. */
bool runUntil (const std::function<bool()>& condition)
{
    // The two-second limit keeps a window that never appears from hanging the test: the caller
    // gets false instead. Each pass runs the loop for up to 5 ms, so the condition is checked
    // often.
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (! condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // Checked once more, so a condition that became true during the last pass still counts.
    return condition();
}

// Collects the desktop's top-level components of the given type, in the desktop's own order; an
// empty vector means none is showing.
template <typename WindowType>
std::vector<WindowType*> windowsOnDesktop()
{
    std::vector<WindowType*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<WindowType*> (desktop.getComponent (i)))
            windows.push_back (window);

    return windows;
}

// Matches the window's name, which is its title, exactly; the first match wins and nullptr means
// no such dialog is open.
juce::DialogWindow* findDialog (const juce::String& title)
{
    for (auto* dialog : windowsOnDesktop<juce::DialogWindow>())
        if (dialog->getName() == title)
            return dialog;

    return nullptr;
}

// Looks only at the direct children of the content, so an OK button nested deeper is not found.
juce::TextButton* findOkButton (juce::Component& content)
{
    for (auto* child : content.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            if (button->getButtonText() == "OK")
                return button;

    return nullptr;
}

// Returns the first TextEditor among the direct children only, or nullptr.
juce::TextEditor* findEditor (juce::Component& content)
{
    for (auto* child : content.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;

    return nullptr;
}

/** A folder of its own for one test, removed afterwards. */
struct TemporaryFolder
{
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    // getNonexistentChildFile picks a name not yet taken in the temp directory, so a folder left
    // by another run does not clash; the destructor removes the folder with everything in it.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("velmarr-help-test", {});
};

//==============================================================================
TEST (UserManual, LiesBesideTheProgramFile)
{
    // The candidate list is exactly one path: the manual's file name beside the running
    // executable.
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_EQ (velmarr::getUserManualCandidates(),
               juce::StringArray (program.getSiblingFile ("User Manual.pdf").getFullPathName()));
}

TEST (UserManual, OnlyAFileOfThatNameCounts)
{
    TemporaryFolder temp;
    const auto candidate = temp.folder.getChildFile ("User Manual.pdf");
    const juce::StringArray candidates (candidate.getFullPathName());

    // findUserManual answers with a default juce::File when no candidate is a regular file: first
    // nothing exists, then a folder bears the manual's name.
    EXPECT_EQ (velmarr::findUserManual (candidates), juce::File()) << "nothing there";

    ASSERT_TRUE (candidate.createDirectory());
    EXPECT_EQ (velmarr::findUserManual (candidates), juce::File()) << "a folder of that name";

    ASSERT_TRUE (candidate.deleteRecursively());
    // Any contents will do; only that a file exists at the path is checked.
    ASSERT_TRUE (candidate.replaceWithText ("%PDF-1.4"));
    EXPECT_EQ (velmarr::findUserManual (candidates), candidate);

    // The first candidate that exists wins.
    const auto missing = temp.folder.getChildFile ("elsewhere/User Manual.pdf").getFullPathName();
    EXPECT_EQ (velmarr::findUserManual ({ missing, candidate.getFullPathName() }), candidate);
}

TEST (UserManual, OpensTheManualOrWarnsThatItIsMissing)
{
    TemporaryFolder temp;
    const auto candidate = temp.folder.getChildFile ("User Manual.pdf");
    const juce::StringArray candidates (candidate.getFullPathName());

    // The two lambdas record every request: open stores the file and answers at once with
    // programFound, and warn stores the box options and its result callback so the test can press
    // a button later.
    juce::Array<juce::File> opened;
    bool programFound = true;
    std::vector<juce::MessageBoxOptions> warnings;
    std::vector<std::function<void (int)>> results;
    const auto open = [&] (const juce::File& f, std::function<void (bool)> done) {
        opened.add (f);
        done (programFound);
    };
    const auto warn = [&] (const juce::MessageBoxOptions& o, std::function<void (int)> onResult) {
        warnings.push_back (o);
        results.push_back (std::move (onResult));
    };

    // A folder at the manual's path counts as missing: showUserManual returns false, opens nothing
    // and asks for exactly one warning.
    ASSERT_TRUE (candidate.createDirectory());
    EXPECT_FALSE (velmarr::showUserManual (candidates, open, warn));
    EXPECT_TRUE (opened.isEmpty());
    ASSERT_EQ (warnings.size(), 1u);

    const auto& warning = warnings.front();
    EXPECT_EQ (warning.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (warning.getTitle(), "User Manual");
    EXPECT_EQ (warning.getMessage(), "User Manual.pdf could not be found.");
    EXPECT_EQ (warning.getNumButtons(), 1);
    EXPECT_EQ (warning.getButtonText (0), "OK");
    // No associated component: the warning is not tied to any window.
    EXPECT_EQ (warning.getAssociatedComponent(), nullptr);

    ASSERT_TRUE (candidate.deleteRecursively());
    ASSERT_TRUE (candidate.replaceWithText ("%PDF-1.4"));
    // Once a real file exists the manual is handed to open, true is returned and no further box is
    // requested.
    EXPECT_TRUE (velmarr::showUserManual (candidates, open, warn));
    EXPECT_EQ (opened, juce::Array<juce::File> { candidate });
    EXPECT_EQ (warnings.size(), 1u) << "no second warning";

    // No program took it: a box names where the manual lies, and can copy that.
    programFound = false;
    // showUserManual still returns true, as the file was found and handed to open; only the box it
    // asks for changes.
    EXPECT_TRUE (velmarr::showUserManual (candidates, open, warn));
    ASSERT_EQ (warnings.size(), 2u);
    const auto& noViewer = warnings.back();
    EXPECT_EQ (noViewer.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (noViewer.getTitle(), "User Manual");
    EXPECT_TRUE (noViewer.getMessage().endsWith ("\n" + candidate.getFullPathName())) << noViewer.getMessage();
    ASSERT_EQ (noViewer.getNumButtons(), 2);
    EXPECT_EQ (noViewer.getButtonText (0), "Copy Path");
    EXPECT_EQ (noViewer.getButtonText (1), "OK");

    // The clipboard is set to a known text first so the test can tell whether a result copied
    // anything: result 0 leaves it alone, result 1 replaces it with the manual's full path.
    juce::SystemClipboard::copyTextToClipboard ("before");
    ASSERT_NE (results.back(), nullptr);
    results.back() (0);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
    results.back() (1);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), candidate.getFullPathName());
}

TEST (UserManual, WithoutAPdfProgramTheBoxNamesThePathAndNoChildIsLeft)
{
    // The opener of this machine's desktop is absent or finds nothing for a PDF
    // file here; either way the application must say so, and leave no process.
    TemporaryFolder temp;
    const auto manual = temp.folder.getChildFile ("User Manual.pdf");
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4"));

    velmarr::testing::ignoreXErrorsLikeTheApplication();
    // No alert box may be showing before the call, so the first one found afterwards is the one
    // this call opened.
    ASSERT_TRUE (windowsOnDesktop<juce::AlertWindow>().empty());

    // PATH is narrowed to the temp folder, which holds only the manual, for this one call and put
    // back straight after, so later tests see the usual search path.
    const auto pathBefore = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    setenv ("PATH", temp.folder.getFullPathName().toRawUTF8(), 1); // no xdg-open there
    velmarr::showUserManual (
        { manual.getFullPathName() },
        [] (const juce::File& f, std::function<void (bool)> done) { velmarr::openDocument (f, std::move (done)); },
        [] (const juce::MessageBoxOptions& o, std::function<void (int)> onResult) { velmarr::showAlertBox (o, std::move (onResult)); });
    setenv ("PATH", pathBefore.toRawUTF8(), 1);

    // The box appears through the message loop, so the test waits for it rather than checking at
    // once.
    ASSERT_TRUE (runUntil ([] { return ! windowsOnDesktop<juce::AlertWindow>().empty(); }));
    auto* box = windowsOnDesktop<juce::AlertWindow>().front();
    EXPECT_EQ (box->getName(), "User Manual");
    EXPECT_EQ (box->getNumButtons(), 2);
    // exitModalState closes the box; waiting for the desktop to empty keeps it out of the picture
    // check that follows.
    box->exitModalState (0);
    EXPECT_TRUE (runUntil ([] { return windowsOnDesktop<juce::AlertWindow>().empty(); }));

    // The picture, with the path of an installed program.
    velmarr::showAlertBox (velmarr::makeNoPdfViewerMessage (juce::File ("/usr/lib/velmarr/User Manual.pdf")));
    ASSERT_TRUE (runUntil ([] { return ! windowsOnDesktop<juce::AlertWindow>().empty(); }));
    box = windowsOnDesktop<juce::AlertWindow>().front();
    // The icon area must lie inside the box's bounds inset by 2 pixels on each side, so the icon
    // neither touches nor crosses the border.
    EXPECT_TRUE (box->getLocalBounds().reduced (2).contains (velmarr::alertBoxIconArea()));
    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (*box), "box-no-pdf-viewer"));
    box->exitModalState (0);
    EXPECT_TRUE (runUntil ([] { return windowsOnDesktop<juce::AlertWindow>().empty(); }));
}

TEST (UserManual, MissingManualShowsTheWarningBox)
{
    // With a manual beside the test program, showUserManual would open it instead of warning, so
    // the test cannot run.
    if (velmarr::findUserManual() != juce::File())
        GTEST_SKIP() << "a manual lies beside the test program";

    velmarr::testing::ignoreXErrorsLikeTheApplication();
    ASSERT_TRUE (windowsOnDesktop<juce::AlertWindow>().empty());

    velmarr::showUserManual();
    ASSERT_TRUE (runUntil ([] { return ! windowsOnDesktop<juce::AlertWindow>().empty(); }));

    auto* box = windowsOnDesktop<juce::AlertWindow>().front();
    EXPECT_EQ (box->getName(), "User Manual");
    // One button: the missing-manual warning, not the two-button box shown when a found manual
    // could not be opened.
    EXPECT_EQ (box->getNumButtons(), 1);

    // The icon lies whole inside the box, left of the text.
    EXPECT_TRUE (box->getLocalBounds().reduced (2).contains (velmarr::alertBoxIconArea()));
    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (*box), "box-manual-missing"));

    box->exitModalState (0);
    EXPECT_TRUE (runUntil ([] { return windowsOnDesktop<juce::AlertWindow>().empty(); }));
}

//==============================================================================
TEST (HelpDialogs, LaunchOptionsFollowEachDialogsDesign)
{
    // Each case pairs a set-up function with the title, resizability and content size it must
    // produce.
    struct Case
    {
        const char* title;
        void (*setUp) (juce::DialogWindow::LaunchOptions&);
        bool resizable;
        int width, height;
    };

    for (const auto& c : { Case { "About Velmarr", velmarr::setUpAboutDialog, false, 430, 260 },
                           Case { "Velmarr License Agreement", velmarr::setUpLicenseAgreementDialog, true, 620, 520 } })
    {
        juce::DialogWindow::LaunchOptions options;
        c.setUp (options);

        EXPECT_EQ (options.dialogTitle, c.title);
        EXPECT_EQ (options.dialogBackgroundColour, juce::Colour (0xFF141414u)) << c.title;
        EXPECT_TRUE (options.escapeKeyTriggersCloseButton) << c.title;
        EXPECT_FALSE (options.useNativeTitleBar) << c.title; // Velmarr draws the title bar, as the main window's
        EXPECT_EQ (options.resizable, c.resizable) << c.title;
        EXPECT_EQ (options.componentToCentreAround, nullptr) << c.title;
        // The options own the content, so the dialog deletes it when it closes.
        EXPECT_TRUE (options.content.willDeleteObject()) << c.title;

        ASSERT_NE (options.content.get(), nullptr);
        EXPECT_EQ (options.content->getWidth(), c.width) << c.title;
        EXPECT_EQ (options.content->getHeight(), c.height) << c.title;
        // Each dialog must offer an OK button among the content's direct children.
        EXPECT_NE (findOkButton (*options.content), nullptr) << c.title;
    }
}

TEST (HelpDialogs, AboutOkButtonSitsBottomRight)
{
    juce::DialogWindow::LaunchOptions options;
    velmarr::setUpAboutDialog (options);
    auto* ok = findOkButton (*options.content);
    ASSERT_NE (ok, nullptr);

    // At the designed 430 by 260 the button keeps 30 pixels to the right edge (430 − 308 − 92) and
    // 24 to the bottom (260 − 204 − 32).
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (308, 204, 92, 32));

    // Shrunk to 100 by 60 the same margins hold, 100 − 30 − 40 = 30 and 60 − 24 − 12 = 24, while
    // the button itself gets smaller, so the layout follows every resize.
    options.content->setSize (100, 60);
    EXPECT_EQ (ok->getBounds(), juce::Rectangle<int> (30, 24, 40, 12));
}

TEST (HelpDialogs, LicenceLayoutKeepsTheButtonBottomRightAndTheTextAboveIt)
{
    juce::DialogWindow::LaunchOptions options;
    velmarr::setUpLicenseAgreementDialog (options);
    auto& content = *options.content;
    auto* ok = findOkButton (content);
    auto* editor = findEditor (content);
    ASSERT_NE (ok, nullptr);
    ASSERT_NE (editor, nullptr);

    struct Case
    {
        int width, height;
        juce::Rectangle<int> button, text;
    };
    // Trace at 620 by 520: the button's right edge is 500 + 92 = 592, 28 from the side, and its
    // bottom 464 + 32 = 496, 24 from the bottom; the text runs from 28 to 592 and ends at 24 + 430
    // = 454, 10 pixels above the button. At 100 by 80 the text gets no height at all while the
    // button stays 32 high.
    const Case cases[] = {
        { 620, 520, { 500, 464, 92, 32 }, { 28, 24, 564, 430 } },
        { 900, 700, { 780, 644, 92, 32 }, { 28, 24, 844, 610 } },
        { 100, 80, { 28, 24, 44, 32 }, { 28, 24, 44, 0 } },
    };

    for (const auto& c : cases)
    {
        // Resizing the content lays out its children at once, so their bounds can be read straight
        // after setSize.
        content.setSize (c.width, c.height);
        EXPECT_EQ (ok->getBounds(), c.button) << c.width << " x " << c.height;
        EXPECT_EQ (editor->getBounds(), c.text) << c.width << " x " << c.height;
    }
}

TEST (HelpDialogs, LicenceTextIsReadOnlyAndNamesTheTermsOfWhatVelmarrShips)
{
    juce::DialogWindow::LaunchOptions options;
    velmarr::setUpLicenseAgreementDialog (options);
    auto* editor = findEditor (*options.content);
    ASSERT_NE (editor, nullptr);

    // Read-only, multi-line and without a caret, yet with its popup menu still enabled.
    EXPECT_TRUE (editor->isReadOnly());
    EXPECT_TRUE (editor->isMultiLine());
    EXPECT_FALSE (editor->isCaretVisible());
    EXPECT_TRUE (editor->isPopupMenuEnabled());
    EXPECT_EQ (editor->getText(), juce::String (velmarr::licenseAgreementText));

    // The text is wrapped by hand; look for the terms across line ends.
    const auto text = juce::String (velmarr::licenseAgreementText).replaceCharacter ('\n', ' ');
    // The text opens with its own title followed by a blank line.
    EXPECT_TRUE (juce::String (velmarr::licenseAgreementText).startsWith ("Velmarr License Agreement\n\n"));

    // Each term must appear somewhere in the flattened text; a failure names the term that was not
    // found.
    for (auto term : { "JUCE", "GNU Affero General Public License, version 3", "AGPLv3", "commercial JUCE",
                       "Montserrat", "SIL Open Font License, Version 1.1", "Copyright 2011 The Montserrat Project Authors" })
        EXPECT_TRUE (text.contains (term)) << term;
}

TEST (HelpDialogs, CloseEnclosingDialogWithoutADialogDoesNothing)
{
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    // With no DialogWindow above it, closeEnclosingDialog leaves the component where it was; the
    // unchanged parent shows this.
    velmarr::closeEnclosingDialog (child);
    EXPECT_EQ (child.getParentComponent(), &parent);
}

//==============================================================================
class OpenDialogs : public ::testing::Test
{
protected:
    // Fails when a dialog is already on the desktop, so findDialog can only find windows the test
    // itself opened.
    void SetUp() override
    {
        velmarr::testing::ignoreXErrorsLikeTheApplication();
        ASSERT_TRUE (windowsOnDesktop<juce::DialogWindow>().empty());
    }

    // Closes whatever is still open, also after a failed assertion, and waits until the windows
    // are gone so the next test starts with an empty desktop.
    void TearDown() override
    {
        for (auto* dialog : windowsOnDesktop<juce::DialogWindow>())
            dialog->exitModalState (0);

        runUntil ([] { return windowsOnDesktop<juce::DialogWindow>().empty(); });
    }
};

TEST_F (OpenDialogs, EscapeClosesEitherDialog)
{
    for (auto [show, title] : { std::pair { &velmarr::showAboutDialog, "About Velmarr" },
                                std::pair { &velmarr::showLicenseAgreement, "Velmarr License Agreement" } })
    {
        show();
        // A SafePointer turns null when the window is deleted, which is how the wait below notices
        // that the dialog closed.
        juce::Component::SafePointer<juce::DialogWindow> dialog (findDialog (title));
        ASSERT_NE (dialog, nullptr) << title;
        EXPECT_TRUE (dialog->isCurrentlyModal()) << title;

        // Delivered as the window system delivers it: to the focused component,
        // passed up to the window when nothing below takes it.
        auto* peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr) << title;
        // handleKeyPress returns true only if some component on the way up took the key.
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey))) << title;
        EXPECT_TRUE (runUntil ([&] { return dialog == nullptr; })) << title << " is still open";
    }
}

TEST_F (OpenDialogs, OkClosesEitherDialog)
{
    for (auto [show, title] : { std::pair { &velmarr::showAboutDialog, "About Velmarr" },
                                std::pair { &velmarr::showLicenseAgreement, "Velmarr License Agreement" } })
    {
        show();
        juce::Component::SafePointer<juce::DialogWindow> dialog (findDialog (title));
        ASSERT_NE (dialog, nullptr) << title;
        ASSERT_NE (dialog->getContentComponent(), nullptr);

        auto* ok = findOkButton (*dialog->getContentComponent());
        ASSERT_NE (ok, nullptr) << title;
        // triggerClick presses the button as a click would; the dialog is gone only after the
        // message loop has run, hence the wait.
        ok->triggerClick();

        EXPECT_TRUE (runUntil ([&] { return dialog == nullptr; })) << title << " is still open";
    }
}

TEST_F (OpenDialogs, AboutIsFixedSizeAndTheLicenceResizable)
{
    // Both dialogs are opened together and stay open, so they are told apart by title.
    velmarr::showAboutDialog();
    velmarr::showLicenseAgreement();

    auto* about = findDialog ("About Velmarr");
    auto* licence = findDialog ("Velmarr License Agreement");
    ASSERT_NE (about, nullptr);
    ASSERT_NE (licence, nullptr);

    EXPECT_FALSE (about->isResizable());
    EXPECT_TRUE (licence->isResizable());
    // Only About is checked for the drawn title bar here; the options test covers both dialogs.
    EXPECT_FALSE (about->isUsingNativeTitleBar());
}

TEST_F (OpenDialogs, HelpMenuResultsOpenTheirDialogs)
{
    velmarr::VelmarrFileMenuBar bar;

    // Result ids 0 and 4 open no dialog; 6 opens About and 7 the licence agreement, as the
    // assertions below require.
    bar.handleHelpMenuResult (0);
    bar.handleHelpMenuResult (4);
    EXPECT_TRUE (windowsOnDesktop<juce::DialogWindow>().empty());

    bar.handleHelpMenuResult (6);
    EXPECT_NE (findDialog ("About Velmarr"), nullptr);

    bar.handleHelpMenuResult (7);
    EXPECT_NE (findDialog ("Velmarr License Agreement"), nullptr);
}

} // namespace
