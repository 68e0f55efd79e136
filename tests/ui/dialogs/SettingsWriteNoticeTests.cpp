#include "MainComponentFixture.h"
#include "MouseClicks.h"
#include "ReferenceImages.h"
#include "dialogs/SettingsWriteNotice.h"
#include "look/AppTheme.h"

#include <gtest/gtest.h>

using namespace velmarr;
using velmarr::testing::MainFixture;

namespace
{
/** The main window on a settings folder where "app-settings.xml" is a folder,
    which no write can replace: every settings write fails, even as root.
*/
struct FailingSettingsFixture
{
    FailingSettingsFixture()
    {
        EXPECT_TRUE (blocker.createDirectory());
        f.start();
    }

    /** A change, written at once, its result delivered to the window. */
    void changeAndWrite()
    {
        auto& session = f.main->getSession();
        session.setSelectToSend (! session.isSelectToSendOn());
        session.flushSettings();
        velmarr::testing::runMessageLoopUntil ([] { return false; }, 30);
    }

    SettingsWriteNotice& notice() { return f.main->getTranslatorView().getSettingsWriteNotice(); }

    MainFixture f;
    juce::File blocker = f.appData.file ("app-settings.xml");
};
} // namespace

TEST (SettingsWriteNotice, ShownOnceWhileSavingFailsHiddenWhenItWorks)
{
    FailingSettingsFixture f;
    EXPECT_FALSE (f.notice().isVisible());

    f.changeAndWrite();
    ASSERT_TRUE (f.notice().isVisible());
    EXPECT_EQ (f.notice().whereLabel.getTooltip(), f.f.appData.temporary.folder.getFullPathName() + ": A folder has that name");
    EXPECT_EQ (f.notice().getBounds(), juce::Rectangle<int> (306, 589, 640, 74)); // over the foot of the table

    // Dismissed, it stays away while the writes go on failing.
    test::clickButton (f.notice().dismissButton);
    EXPECT_FALSE (f.notice().isVisible());
    f.changeAndWrite();
    EXPECT_FALSE (f.notice().isVisible());

    // Saving works again, then fails again: that is news.
    ASSERT_TRUE (f.blocker.deleteRecursively());
    f.changeAndWrite();
    ASSERT_TRUE (f.blocker.existsAsFile() && f.blocker.deleteFile() && f.blocker.createDirectory());
    f.changeAndWrite();
    EXPECT_TRUE (f.notice().isVisible());

    // Once saving works, the notice goes by itself.
    ASSERT_TRUE (f.blocker.deleteRecursively());
    f.changeAndWrite();
    EXPECT_FALSE (f.notice().isVisible());
    EXPECT_TRUE (loadAppSettings().selectToSend.has_value());
}

TEST (SettingsWriteNotice, LongFolderIsShortenedAtItsStart)
{
    const auto font = makeAppFont (juce::Font::plain).withHeight (13.0f);
    const juce::String shortFolder ("/home/alex/.config/Orvane/Velmarr");
    EXPECT_EQ (SettingsWriteNotice::fitWhereText (shortFolder, "Permission denied", font, 580.0f),
               shortFolder + ": Permission denied");

    const auto longFolder = "/mnt" + juce::String::repeatedString ("/a-long-folder-name", 20) + "/Orvane/Velmarr";
    const auto fitted = SettingsWriteNotice::fitWhereText (longFolder, "Read-only file system", font, 580.0f);
    EXPECT_TRUE (fitted.startsWith ("...")) << fitted;
    EXPECT_TRUE (fitted.endsWith ("/Orvane/Velmarr: Read-only file system")) << fitted;
    EXPECT_LE (juce::GlyphArrangement::getStringWidth (font, fitted), 580.0f);
}

TEST (SettingsWriteNotice, PictureOverTheMainWindow)
{
    MainFixture f;
    f.start();
    f.main->getTranslatorView().getSettingsWriteNotice().showProblem (juce::File ("/home/alex/.config/Orvane/Velmarr"),
                                                                      "Permission denied");
    EXPECT_TRUE (test::matchesReference (test::renderComponent (*f.main), "main-window-settings-notice"));
}
