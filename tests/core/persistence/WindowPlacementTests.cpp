/*
 * Tests window-bounds persistence. fitWindowPlacement moves and shrinks saved bounds into a
 * screen's user area. saveWindowPlacement and loadWindowPlacement write and read
 * window-placement.xml in the application-data folder that the TemporaryAppDataFolder fixture
 * provides. Saving refuses empty bounds and keeps the previous file. Loading gives std::nullopt
 * for any file it cannot use and otherwise reads names and numbers leniently.
 */
#include "PersistenceTestSupport.h"
#include "persistence/WindowPlacement.h"

#include <gtest/gtest.h>

namespace velmarr
{
namespace
{

    using Rect = WindowBounds;

    TEST (WindowPlacementFit, FitsSavedBoundsToUserArea)
    {
        struct Case
        {
            Rect saved, area, expected;
        };

        const Rect fullHd { 0, 0, 1920, 1040 };
        const Rect secondScreen { 1920, 0, 1280, 984 };

        // Bounds larger than the area become the area; otherwise the position moves just enough to
        // bring the rectangle inside. For example, {1500, 600, 1000, 700} in the 1920 by 1040 area
        // ends at x = 1920 - 1000 = 920 and y = 1040 - 700 = 340. {3000, 500, 800, 600} on the
        // second screen ends at x = 1920 + 1280 - 800 = 2400 and y = 984 - 600 = 384.
        const Case cases[] = {
            { { -200, 50, 1000, 700 }, fullHd, { 0, 50, 1000, 700 } },        // off the left edge
            { { 1500, 600, 1000, 700 }, fullHd, { 920, 340, 1000, 700 } },    // off the right and bottom
            { { 100, 100, 2500, 1500 }, fullHd, { 0, 0, 1920, 1040 } },       // larger than the area
            { { 300, 200, 1253, 834 }, fullHd, { 300, 200, 1253, 834 } },     // already inside
            { { 1000, -40, 800, 600 }, secondScreen, { 1920, 0, 800, 600 } }, // area not at the origin
            { { 3000, 500, 800, 600 }, secondScreen, { 2400, 384, 800, 600 } },
        };

        for (const auto& c : cases)
            EXPECT_EQ (fitWindowPlacement (c.saved, c.area), c.expected) << c.saved.toString();
    }

    TEST (WindowPlacementFile, SavedBoundsLoadBackAndFileHasTheWrittenFormat)
    {
        testing::TemporaryAppDataFolder appData;

        ASSERT_TRUE (saveWindowPlacement ({ -120, 45, 1253, 834 }));
        // A negative x must survive the round trip unchanged; fitting to a screen is left to
        // fitWindowPlacement.
        EXPECT_EQ (loadWindowPlacement(), std::optional<Rect> (Rect { -120, 45, 1253, 834 }));

        const auto text = testing::readText (appData.file ("window-placement.xml"));
        // The file starts with a UTF-8 declaration and uses CRLF line ends and two-space
        // indentation.
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
        EXPECT_TRUE (text.contains ("<VelmarrWindowPlacement>\r\n  <Bounds x=\"-120\" y=\"45\" width=\"1253\" height=\"834\"/>\r\n"))
            << text;
        EXPECT_TRUE (testing::otherFilesIn (appData.temporary.folder, { "window-placement.xml" }).isEmpty());
    }

    TEST (WindowPlacementFile, EmptyBoundsAreNotWrittenAndKeepTheOldFile)
    {
        testing::TemporaryAppDataFolder appData;
        ASSERT_TRUE (saveWindowPlacement ({ 10, 20, 300, 200 }));

        // A zero width or negative height is refused before writing, so loading still gives the
        // bounds saved first.
        EXPECT_FALSE (saveWindowPlacement ({ 10, 20, 0, 200 }));
        EXPECT_FALSE (saveWindowPlacement ({ 10, 20, 300, -1 }));
        EXPECT_EQ (loadWindowPlacement(), std::optional<Rect> (Rect { 10, 20, 300, 200 }));
    }

    TEST (WindowPlacementFile, ReadsLenientlyAndRejectsUnusableFiles)
    {
        struct Case
        {
            const char* name;
            const char* content; // nullptr: no file at all
            std::optional<Rect> expected;
        };

        // Loading reads root and child names ignoring case, attribute names exactly, numbers by
        // atoi rules with missing values as 0, and only the first Bounds. Any width or height not
        // above zero gives no placement. Large numbers saturate, but x = 2000000000 plus width
        // 2000000000 exceeds the int range, so that placement is rejected.
        const Case cases[] = {
            { "missing file", nullptr, std::nullopt },
            { "empty file", "", std::nullopt },
            { "not XML", "x=10 y=10 width=800 height=600", std::nullopt },
            { "wrong root", "<WindowPlacement><Bounds x='1' y='2' width='3' height='4'/></WindowPlacement>", std::nullopt },
            { "no Bounds", "<VelmarrWindowPlacement><Rect x='1' y='2' width='3' height='4'/></VelmarrWindowPlacement>", std::nullopt },
            { "zero width", "<VelmarrWindowPlacement><Bounds x='1' y='2' width='0' height='4'/></VelmarrWindowPlacement>", std::nullopt },
            { "negative height", "<VelmarrWindowPlacement><Bounds x='1' y='2' width='3' height='-4'/></VelmarrWindowPlacement>", std::nullopt },
            { "height missing", "<VelmarrWindowPlacement><Bounds x='1' y='2' width='3'/></VelmarrWindowPlacement>", std::nullopt },
            { "width not numeric", "<VelmarrWindowPlacement><Bounds x='1' y='2' width='wide' height='4'/></VelmarrWindowPlacement>", std::nullopt },
            { "lower-case names, atoi text, x and y missing",
              "<velmarrwindowplacement><bounds width=' 800px' height='+600.5'/></velmarrwindowplacement>", Rect { 0, 0, 800, 600 } },
            { "attribute names are exact", "<VelmarrWindowPlacement><Bounds X='5' Y='5' width='8' height='6'/></VelmarrWindowPlacement>",
              Rect { 0, 0, 8, 6 } },
            { "first Bounds wins",
              "<VelmarrWindowPlacement><Bounds x='1' y='2' width='3' height='4'/><Bounds x='9' y='9' width='9' height='9'/></VelmarrWindowPlacement>",
              Rect { 1, 2, 3, 4 } },
            { "huge numbers saturate", "<VelmarrWindowPlacement><Bounds x='-99999999999' y='0' width='99999999999' height='10'/></VelmarrWindowPlacement>",
              Rect { std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::max(), 10 } },
            { "right edge beyond the int range", "<VelmarrWindowPlacement><Bounds x='2000000000' y='0' width='2000000000' height='10'/></VelmarrWindowPlacement>",
              std::nullopt },
        };

        for (const auto& c : cases)
        {
            // A fresh fixture for each case, so no file carries over from the case before.
            testing::TemporaryAppDataFolder appData;
            const auto file = appData.file ("window-placement.xml");

            if (c.content != nullptr)
            {
                ASSERT_TRUE (file.replaceWithText (c.content));
            }

            EXPECT_EQ (loadWindowPlacement(), c.expected) << c.name;
        }
    }

    TEST (WindowPlacementFile, FolderInPlaceOfTheFileIsNoPlacementAndIsNotReplaced)
    {
        testing::TemporaryAppDataFolder appData;
        const auto folder = appData.file ("window-placement.xml");
        ASSERT_TRUE (folder.createDirectory());

        // A directory under the file's name reads as no placement, and saving fails instead of
        // removing it.
        EXPECT_EQ (loadWindowPlacement(), std::nullopt);
        EXPECT_FALSE (saveWindowPlacement ({ 0, 0, 100, 100 }));
        EXPECT_TRUE (folder.isDirectory());
    }

} // namespace
} // namespace velmarr
