#include "VelmarrApplication.h"
#include "persistence/AppDataFolder.h"
#include "persistence/WindowPlacement.h"
#include "shell/ContentAspectRatioConstrainer.h"
#include "shell/MainWindowPlacement.h"
#include "shell/WindowResizeCorner.h"
#include "MouseClicks.h"
#include "QuietXErrors.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

// Width over height of the 1253 × 834 content, about 1.5024; every expected size below is traced
// with this value.
constexpr double designRatio = 1253.0 / 834.0;

// Which sides a drag moves, handed on in the order top, left, bottom, right.
struct Edges
{
    bool top = false, left = false, bottom = false, right = false;
};

TEST (ContentAspectRatioConstrainer, HoldsTheContentRatioWhileAnEdgeOrCornerIsDragged)
{
    struct Case
    {
        const char* what;
        juce::BorderSize<int> frame;
        Rect previous, dragged;
        Edges edges;
        Rect expected;
    };

    const juce::BorderSize<int> noFrame;
    const juce::BorderSize<int> frame (30, 5, 5, 5); // 10 across, 35 down

    // Another trace, for the top-left corner: width 1353 gives 1353 / 1.5024 = 900.5, rounded to
    // 901, and the old bottom edge at 934 stays, so y = 934 − 901 = 33. When growing past the
    // maximum, the content width is clamped to 4096, the height becomes 35 + 4096 / 1.5024 = 35 +
    // 2726 = 2761, and x = 631.5 − 2053 = −1422 keeps the old centre.
    const Case cases[] {
        // Height 900 gives width 1352.16; the horizontal centre 726 of the old window stays.
        { "bottom edge", noFrame, { 100, 100, 1253, 834 }, { 100, 100, 1253, 900 }, { false, false, true, false }, { 50, 100, 1352, 900 } },
        { "top edge", noFrame, { 100, 100, 1253, 834 }, { 100, 34, 1253, 900 }, { true, false, false, false }, { 50, 34, 1352, 900 } },
        // Width 1400 gives height 931.84; the vertical centre 517 stays.
        { "right edge", noFrame, { 100, 100, 1253, 834 }, { 100, 100, 1400, 834 }, { false, false, false, true }, { 100, 51, 1400, 932 } },
        { "left edge", noFrame, { 100, 100, 1253, 834 }, { -47, 100, 1400, 834 }, { false, true, false, false }, { -47, 51, 1400, 932 } },
        // A corner follows the width and keeps the opposite corner where it was.
        { "bottom-right corner", noFrame, { 100, 100, 1253, 834 }, { 100, 100, 1400, 850 }, { false, false, true, true }, { 100, 100, 1400, 932 } },
        { "top-left corner", noFrame, { 100, 100, 1253, 834 }, { 0, 50, 1353, 884 }, { true, true, false, false }, { 0, 33, 1353, 901 } },
        // The frame is left out of the ratio: 35 + 1000 / ratio = 35 + 665.6.
        { "right edge with a frame", frame, { 0, 0, 1263, 869 }, { 0, 0, 1010, 869 }, { false, false, false, true }, { 0, 84, 1010, 701 } },
        // Shrinking stops at the minimum width 760 + 10; the height follows the ratio: 35 + 505.9.
        { "shrunk below the minimum", frame, { 100, 100, 1263, 869 }, { 100, 100, 500, 869 }, { false, false, false, true }, { 100, 264, 770, 541 } },
        { "corner shrunk below the minimum", frame, { 100, 100, 1263, 869 }, { 100, 100, 400, 300 }, { false, false, true, true }, { 100, 100, 770, 541 } },
        // Height 3000 asks for width 4507, more than the maximum 4096 + 10: the height follows.
        { "grown beyond the maximum", frame, { 0, 0, 1263, 869 }, { 0, 0, 1263, 3000 }, { false, false, true, false }, { -1422, 0, 4106, 2761 } },
    };

    for (const auto& c : cases)
    {
        // A fresh constrainer for each case, so no state carries over from one case to the next.
        // The size limits are the content limits of 760 × 506 up to 4096 × 4096, plus the frame.
        velmarr::ContentAspectRatioConstrainer constrainer (designRatio);
        constrainer.setFrameBorder (c.frame);
        constrainer.setSizeLimits (760 + c.frame.getLeftAndRight(), 506 + c.frame.getTopAndBottom(),
                                   4096 + c.frame.getLeftAndRight(), 4096 + c.frame.getTopAndBottom());

        auto bounds = c.dragged;
        constrainer.checkBounds (bounds, c.previous, {}, c.edges.top, c.edges.left, c.edges.bottom, c.edges.right);
        EXPECT_EQ (bounds, c.expected) << c.what << ": got " << bounds.toString();
    }
}

TEST (ContentAspectRatioConstrainer, WithoutAnEdgeKeepsTheSideThatMadeTheRatioChange)
{
    // Minimum and maximum width come first, then minimum and maximum height, judging by the 760 ×
    // 506 minimum used elsewhere.
    const velmarr::WindowSizeLimits limits { 760, 4096, 506, 4096 };

    // Wider than the previous ratio: the width stays, the height follows it.
    EXPECT_EQ (velmarr::constrainToContentAspectRatio ({ 10, 20, 1000, 600 }, { 10, 20, 1253, 834 }, designRatio, {}, limits, {}),
               Rect (10, 20, 1000, 666));
    // Narrower than the previous ratio: the height stays, the width follows it.
    EXPECT_EQ (velmarr::constrainToContentAspectRatio ({ 10, 20, 1000, 800 }, { 10, 20, 1253, 834 }, designRatio, {}, limits, {}),
               Rect (10, 20, 1202, 800));
    // A ratio of 0 switches the rule off; bounds inside the frame are left alone.
    EXPECT_EQ (velmarr::constrainToContentAspectRatio ({ 0, 0, 900, 900 }, { 0, 0, 900, 900 }, 0.0, {}, limits, { false, false, true, false }),
               Rect (0, 0, 900, 900));
    // The width 8 equals the frame's left and right borders together, so the content width is 0
    // and the bounds come back unchanged.
    EXPECT_EQ (velmarr::constrainToContentAspectRatio ({ 0, 0, 8, 900 }, { 0, 0, 8, 900 }, designRatio, { 0, 4, 0, 4 }, limits, { false, false, true, false }),
               Rect (0, 0, 8, 900));
}

TEST (MainWindowGeometry, FirstShowFitsTheWidthToTheRatioAroundTheCentre)
{
    // 866 × 1253 / 834 = 1301.08.
    EXPECT_EQ (velmarr::withWidthFittedToRatio ({ 300, 100, 1255, 866 }, designRatio), Rect (277, 100, 1301, 866));
    EXPECT_EQ (velmarr::withWidthFittedToRatio ({ 300, 100, 1400, 834 }, designRatio), Rect (373, 100, 1253, 834));
}

TEST (MainWindowGeometry, SavedPlacementIsRefittedToTheDisplayItOpensOn)
{
    struct Case
    {
        const char* what;
        velmarr::WindowBounds saved;
        Rect area, expected;
    };

    // On the display to the right, 2200 + 1001 = 3201 ends one pixel past 1920 + 1280, so the
    // window moves to 2199. Too small a window grows to 760 × 506 around its centre (490, 326.5),
    // giving 110 and 73.5 → 74. At the corner it is then pushed back inside the area, to 1920 −
    // 760 and 1040 − 506. A display smaller than the minimum gets the display's own size.
    const Case cases[] {
        { "fits as saved", { 100, 80, 1001, 666 }, { 0, 0, 1920, 1040 }, { 100, 80, 1001, 666 } },
        { "larger than the display", { -50, 0, 2600, 1700 }, { 0, 0, 1920, 1040 }, { 0, 0, 1920, 1040 } },
        { "on a display to the right", { 2200, 100, 1001, 666 }, { 1920, 0, 1280, 1024 }, { 2199, 100, 1001, 666 } },
        // Bounds from a display of another pixel density, or written by hand:
        // never a window below its minimum size.
        { "smaller than the window allows", { 300, 200, 380, 253 }, { 0, 0, 1920, 1040 }, { 110, 74, 760, 506 } },
        { "small, at the area's corner", { 1800, 900, 100, 60 }, { 0, 0, 1920, 1040 }, { 1160, 534, 760, 506 } },
        { "a display too small for the minimum", { 0, 0, 300, 200 }, { 0, 0, 700, 500 }, { 0, 0, 700, 500 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmarr::refitPlacementToDisplay (c.saved, c.area, 760, 506), c.expected) << c.what;
}

TEST (MainWindowGeometry, DefaultSizeLeavesFortyEightPixelsOfTheUserAreaFree)
{
    struct Case
    {
        Rect userArea;
        int width, height;
    };

    // The height is the user area's height less 48, capped at the design size. For example 680 −
    // 48 = 632 gives a width of 632 × 1.5024 = 949.5 → 950. For a narrow area the width 1000 − 48
    // = 952 limits instead, with height 952 / 1.5024 = 633.6 → 634. A negative result is floored
    // at 1 × 1.
    for (const auto& c : { Case { { 0, 0, 1920, 1040 }, 1253, 834 },
                           Case { { 0, 40, 1280, 680 }, 950, 632 }, // 632 / 834 = 0.7578
                           Case { { 0, 0, 1366, 728 }, 1022, 680 },
                           Case { { 0, 0, 1000, 2000 }, 952, 634 }, // the width is the limit
                           Case { { 0, 0, 40, 30 }, 1, 1 } })
    {
        const auto size = velmarr::defaultWindowSize (c.userArea);
        EXPECT_EQ (size.getWidth(), c.width) << c.userArea.toString();
        EXPECT_EQ (size.getHeight(), c.height) << c.userArea.toString();
    }
}

//==============================================================================
TEST (CoalescingPlacementWriter, ADragNeverWaitsForTheDiskAndTheLastBoundsAreWritten)
{
    // The write function runs on a thread other than the test's (submit returns while a write
    // hangs), so the record of writes is shared under this mutex.
    std::mutex mutex;
    std::vector<Rect> written;
    // A shared future lets the write function wait on it while the test keeps the promise. The
    // second promise tells the test when the writer is busy with its first write.
    std::promise<void> diskFree;
    auto diskFreed = diskFree.get_future().share();
    std::promise<void> firstWriteStarted;

    {
        velmarr::CoalescingPlacementWriter writer ([&] (Rect bounds) {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                written.push_back (bounds);

                // Only the first write sets the promise, since setting a promise twice throws
                // std::future_error.
                if (written.size() == 1)
                    firstWriteStarted.set_value();
            }

            diskFreed.wait(); // a disk that stalls until the test lets it go
            return true;
        });

        writer.submit ({ 0, 0, 1000, 700 });
        // Waiting here makes all 500 submits arrive while the first write is blocked, which is
        // what makes the count below exactly two.
        firstWriteStarted.get_future().wait();

        // The first write hangs on the disk; a drag goes on regardless.
        for (int x = 1; x <= 500; ++x)
            writer.submit ({ x, 0, 1000, 700 });

        diskFree.set_value();
        writer.flush();

        const std::lock_guard<std::mutex> lock (mutex);
        // The 500 submits made while the disk was stalled collapse into one write of the newest
        // bounds, x = 500.
        ASSERT_EQ (written.size(), 2u);
        EXPECT_EQ (written[0], Rect (0, 0, 1000, 700));
        EXPECT_EQ (written[1], Rect (500, 0, 1000, 700));
    }

    // Destroying the writer (at quit) writes what was last submitted.
    written.clear();
    {
        // No flush here. Earlier submits may or may not have been written, depending on timing, so
        // only the last written value is checked.
        velmarr::CoalescingPlacementWriter writer ([&] (Rect bounds) {
            const std::lock_guard<std::mutex> lock (mutex);
            written.push_back (bounds);
            return true;
        });

        for (int y = 1; y <= 50; ++y)
            writer.submit ({ 0, y, 1000, 700 });
    }

    ASSERT_FALSE (written.empty());
    EXPECT_EQ (written.back(), Rect (0, 50, 1000, 700));

    // Unchanged bounds are not written again.
    written.clear();
    {
        velmarr::CoalescingPlacementWriter writer ([&] (Rect bounds) {
            const std::lock_guard<std::mutex> lock (mutex);
            written.push_back (bounds);
            return true;
        });

        // The second submit repeats bounds that were already written, so the total stays at one
        // write.
        writer.submit ({ 5, 5, 1000, 700 });
        writer.flush();
        writer.submit ({ 5, 5, 1000, 700 });
    }

    EXPECT_EQ (written.size(), 1u);
}

//==============================================================================
struct MainWindowFixture : ::testing::Test
{
    // The members are built before this body runs, so the application-data override is already in
    // place when the window later reads or saves its placement.
    MainWindowFixture()
    {
        folder.createDirectory();
        velmarr::testing::ignoreXErrorsLikeTheApplication();
    }

    ~MainWindowFixture() override
    {
        folder.deleteRecursively();
    }

    // The window counts close requests and records each placement write, instead of writing a
    // file. The content has the design size, so the ratio starts out matched.
    std::unique_ptr<velmarr::VelmarrApplication::MainWindow> makeWindow()
    {
        auto window = std::make_unique<velmarr::VelmarrApplication::MainWindow> (
            "Velmarr", [this] { ++closeRequests; }, [this] (Rect bounds) {
            const std::lock_guard<std::mutex> lock (mutex);
            written.push_back (bounds);
            return true; });

        auto* content = new juce::Component();
        content->setSize (1253, 834);
        window->showWithContent (content);
        return window;
    }

    std::vector<Rect> writtenPlacements()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return written;
    }

    // A name that does not exist yet, so each test starts with an empty folder of its own.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmarr-window", {}, false) };
    velmarr::ScopedAppDataFolderOverride appData { folder };
    std::mutex mutex;
    std::vector<Rect> written;
    int closeRequests = 0;
};

TEST_F (MainWindowFixture, OpensAtTheSavedPlacementFittedToTheRatioAndSavesThat)
{
    ASSERT_TRUE (velmarr::saveWindowPlacement ({ 100, 120, 1000, 700 }));

    auto window = makeWindow();

    // 700 × 1253 / 834 = 1051.7, around the saved centre (the X frame of a
    // window drawing its own title bar is 0).
    EXPECT_TRUE (window->isVisible());
    // 700 × 1.5024 = 1051.7 → 1052 wide. The saved centre 100 + 500 = 600 stays, so x = 600 − 526
    // = 74.
    EXPECT_EQ (window->getBounds(), Rect (74, 120, 1052, 700));
    EXPECT_EQ (window->getTitleBarHeight(), 32);

    // Flushing first means the recorded list holds the pending write when it is read.
    window->flushPlacement();
    const auto saved = writtenPlacements();
    ASSERT_FALSE (saved.empty());
    EXPECT_EQ (saved.back(), Rect (74, 120, 1052, 700));
}

TEST_F (MainWindowFixture, CloseButtonOnlyAsksAndAHiddenWindowSavesNothing)
{
    auto window = makeWindow();
    window->flushPlacement();
    const auto shown = window->getBounds();
    const auto writesWhileShown = writtenPlacements().size();

    // The close button only reports the request through the callback; the window stays visible.
    window->closeButtonPressed();
    EXPECT_EQ (closeRequests, 1);
    EXPECT_TRUE (window->isVisible()); // hiding is the application's business

    // Hidden in the tray, whatever happens to the window is not saved; hiding
    // and showing it again saves nothing either.
    window->setVisible (false);
    // A move and a move back while hidden. After showing again, the write count and bounds must be
    // as before, so nothing was queued meanwhile.
    window->setBounds (shown.translated (40, 30));
    window->setBounds (shown);
    window->setVisible (true);
    window->flushPlacement();
    EXPECT_EQ (writtenPlacements().size(), writesWhileShown);
    EXPECT_EQ (window->getBounds(), shown);

    // Once visible again, a move is saved again, so saving was paused only while hidden.
    window->setBounds (shown.translated (10, 0));
    window->flushPlacement();
    EXPECT_EQ (writtenPlacements().back(), shown.translated (10, 0));
}

TEST_F (MainWindowFixture, HiddenToTheTrayItLeavesTheDesktopAndComesBackWhereItWas)
{
    auto window = makeWindow();
    window->setBounds (Rect (150, 100, 1001, 666));
    window->flushPlacement();
    const auto writes = writtenPlacements().size();

    // Hiding to the tray removes the window from the desktop, so it has no peer. Showing it brings
    // back the old bounds without a new write.
    window->hideToTray();
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (window->isOnDesktop());
    EXPECT_EQ (window->getPeer(), nullptr);

    window->showFromTray();
    ASSERT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getBounds(), Rect (150, 100, 1001, 666));
    window->flushPlacement();
    EXPECT_EQ (writtenPlacements().size(), writes);

    // Hiding twice, or showing a shown window, changes nothing.
    window->hideToTray();
    // Repeated hide and show calls must not move the window or leave it off the desktop.
    window->hideToTray();
    window->showFromTray();
    window->showFromTray();
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getBounds(), Rect (150, 100, 1001, 666));

    // Full screen stays full screen, and leaves it for the bounds it had.
    window->setFullScreen (true);
    // After the tray round trip the window is still full screen. Leaving full screen restores the
    // bounds it had before, not the screen size.
    ASSERT_TRUE (window->isFullScreen());
    window->hideToTray();
    window->showFromTray();
    EXPECT_TRUE (window->isFullScreen());
    window->setFullScreen (false);
    EXPECT_EQ (window->getBounds(), Rect (150, 100, 1001, 666));
}

TEST_F (MainWindowFixture, ResizeCornerDragsFromWhereItWasPressedAtTheRatio)
{
    auto window = makeWindow();
    // 600 × 1.5024 = 901.4, so 901 × 600 already sits at the ratio before the drag.
    window->setBounds (Rect (100, 100, 901, 600));

    // The corner is found by its type among the window's children; if there are several, the last
    // one is kept.
    juce::Component* corner = nullptr;
    for (auto* child : window->getChildren())
        if (dynamic_cast<velmarr::WindowResizeCorner*> (child) != nullptr)
            corner = child;
    ASSERT_NE (corner, nullptr) << "the window keeps the framework's resize corner";
    ASSERT_TRUE (corner->isVisible());

    // Pointer positions on the screen, turned into the corner's coordinates of the moment.
    const auto at = [&] (juce::Point<int> screen, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) {
        return velmarr::test::makeMouseEvent (*corner, corner->getLocalPoint (nullptr, screen).toFloat(), mods);
    };

    struct Step
    {
        juce::Point<int> offset;
        Rect expected;
    };

    // A drag that grows the window, leaves it and comes back over it, then one
    // that shrinks it: each size follows the pointer's offset from the press
    // and the ratio, the top left corner stays.
    const auto press = corner->localPointToGlobal (corner->getLocalBounds().getCentre());
    corner->mouseDown (at (press));
    // Offsets are measured from the press, not from the previous step. (150, 100) gives 1051 ×
    // 700. (400, 0) follows the width to 1301 / 1.5024 = 865.9 → 866. (60, 40) shrinks back to 961
    // × 640.
    for (const auto& step : { Step { { 150, 100 }, Rect (100, 100, 1051, 700) },
                              Step { { 400, 0 }, Rect (100, 100, 1301, 866) },
                              Step { { 60, 40 }, Rect (100, 100, 961, 640) } })
    {
        corner->mouseDrag (at (press + step.offset));
        EXPECT_EQ (window->getBounds(), step.expected) << step.offset.toString();
    }
    // No modifier keys means the button has been released.
    corner->mouseUp (at (press + juce::Point<int> { 60, 40 }, {}));

    // Taken again because the corner has moved to the bottom-right of the 961 × 640 window.
    const auto shrinkFrom = corner->localPointToGlobal (corner->getLocalBounds().getCentre());
    corner->mouseDown (at (shrinkFrom));
    // 961 − 120 = 841 and 640 − 80 = 560, and 560 × 1.5024 = 841.3, so both sides stay on the
    // ratio.
    corner->mouseDrag (at (shrinkFrom - juce::Point<int> { 120, 80 }));
    corner->mouseUp (at (shrinkFrom - juce::Point<int> { 120, 80 }, {}));
    EXPECT_EQ (window->getBounds(), Rect (100, 100, 841, 560));

    // Down to the minimum size and no further.
    corner->mouseDown (at (shrinkFrom));
    // A pull of 900 pixels asks for less than the minimum, so the size stops at the content
    // minimum of 760 × 506.
    corner->mouseDrag (at (shrinkFrom - juce::Point<int> { 900, 900 }));
    corner->mouseUp (at (shrinkFrom - juce::Point<int> { 900, 900 }, {}));
    EXPECT_EQ (window->getBounds(), Rect (100, 100, 760, 506));
}

TEST_F (MainWindowFixture, PlacementFileWritesAreReportedOnTheMessageThread)
{
    // A folder at the placement file's path in the overridden application-data folder, so every
    // write of that file fails until the folder is removed.
    const auto blocker = folder.getChildFile ("window-placement.xml");
    ASSERT_TRUE (blocker.createDirectory()); // no write can replace it, not even as root

    std::vector<juce::String> told;
    // Without a write function, this window writes the real placement file in the test folder, and
    // its results arrive through onPlacementWritten.
    velmarr::VelmarrApplication::MainWindow window ("Velmarr", {});
    window.onPlacementWritten = [&] (const juce::Result& result) {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        told.push_back (result.wasOk() ? "ok" : result.getErrorMessage());
    };

    // The result is delivered later on the message thread, so after flushing it runs the loop in
    // 10 ms slices for at most about one second. It returns the latest report, or "nothing" if
    // none came.
    const auto waitUntilTold = [&] (const juce::String& expected) {
        window.flushPlacement();
        for (int i = 0; i < 100 && (told.empty() || told.back() != expected); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return told.empty() ? juce::String ("nothing") : told.back();
    };

    auto* content = new juce::Component();
    content->setSize (1253, 834);
    window.showWithContent (content);
    EXPECT_EQ (waitUntilTold ("A folder has that name"), "A folder has that name");

    ASSERT_TRUE (blocker.deleteRecursively());
    // New bounds are needed for another write, since unchanged bounds are not written again.
    window.setBounds (window.getBounds().translated (10, 0));
    EXPECT_EQ (waitUntilTold ("ok"), "ok");
    EXPECT_TRUE (blocker.existsAsFile());
}

} // namespace
