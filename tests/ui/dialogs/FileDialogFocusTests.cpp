#include "PersistenceTestSupport.h"
#include "QuietXErrors.h"
#include "dialogs/PopupCleanup.h"

#include <gtest/gtest.h>

using namespace velmarr;

namespace
{
void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** JUCE's own file dialog on the screen, modal, as a file chooser shows it. */
struct ShownDialog
{
    ShownDialog (int flags, const juce::File& start)
        : browser ((velmarr::testing::ignoreXErrorsLikeTheApplication(), flags), start, &filter, nullptr),
          dialog ("Velmarr preset", {}, browser, false, juce::Colours::black)
    {
        dialog.centreWithDefaultSize (nullptr);
        dialog.enterModalState (true, juce::ModalCallbackFunction::create ([this] (int r) { result = r; }), false);
    }

    ~ShownDialog() { dialog.exitModalState (0); }

    /** What the window does with a key: the focused component, then its parents. */
    void press (const juce::KeyPress& key)
    {
        for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (key))
                return;
    }

    juce::WildcardFileFilter filter { "*.xml", {}, {} };
    juce::FileBrowserComponent browser;
    juce::FileChooserDialogBox dialog;
    int result = -1;
};
}

TEST (FileDialogFocus, SaveTakesTypingInTheNameBoxAtOnce)
{
    velmarr::testing::TemporaryFolder folder;
    ShownDialog shown (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                       folder.file ("Velmarr Preset.velmarr.xml"));

    auto* focused = focusFileDialog (shown.dialog, true);
    ASSERT_NE (focused, nullptr);
    auto* nameBox = dynamic_cast<juce::TextEditor*> (focused);
    ASSERT_NE (nameBox, nullptr);
    EXPECT_TRUE (nameBox->hasKeyboardFocus (false));

    // The proposed name is selected: typing replaces it.
    nameBox->insertTextAtCaret ("Pads.velmarr.xml");
    EXPECT_EQ (nameBox->getText(), "Pads.velmarr.xml");
    EXPECT_EQ (shown.browser.getSelectedFile (0).getFileName(), "Pads.velmarr.xml");
}

TEST (FileDialogFocus, OpenTakesDownAndReturnInTheFileList)
{
    velmarr::testing::TemporaryFolder folder;
    folder.file ("a.velmarr.xml").replaceWithText ("<VelmarrPreset/>");
    folder.file ("b.velmarr.xml").replaceWithText ("<VelmarrPreset/>");
    ShownDialog shown (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, folder.folder);

    auto* list = dynamic_cast<juce::FileListComponent*> (focusFileDialog (shown.dialog, false));
    ASSERT_NE (list, nullptr);
    EXPECT_TRUE (list->hasKeyboardFocus (false));

    // The folder is read on a thread of its own, and the list shows it a moment later.
    for (int i = 0; i < 100 && list->getListBoxModel()->getNumRows() < 2; ++i)
        runMessageLoop (20);

    runMessageLoop (100);

    shown.press (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (shown.browser.getSelectedFile (0).getFileName(), "a.velmarr.xml");
    shown.press (juce::KeyPress (juce::KeyPress::returnKey));
    runMessageLoop (20);
    EXPECT_EQ (shown.result, 1); // the dialog closed with the file chosen
}

TEST (FileDialogFocus, NothingToFocusInAnotherComponent)
{
    juce::Component empty;
    EXPECT_EQ (focusFileDialog (empty, true), nullptr);
    EXPECT_EQ (focusFileDialog (empty, false), nullptr);
}
