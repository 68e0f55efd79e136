/*
 * Tests the tray controller's menu and callbacks, its drawn icon, the dark menu look, and the
 * one-time notice about the tray. Menu items are reduced to Item records so their order, ids and
 * separators can be checked, and each menu result is then sent back through handleMenuResult.
 * Drawing is checked by painting into software images and sampling single pixels, or through the
 * reference-image comparison. The notice test restarts the main fixture to show that the notice's
 * shown flag lasts past the component that set it.
 */
#include "shell/SystemTrayController.h"
#include "MainComponentFixture.h"
#include "QuietXErrors.h"
#include "ReferenceImages.h"
#include "ui/AlertBox.h"
#include "ui/TrayNotice.h"

#include <gtest/gtest.h>

namespace
{
using velmarr::SystemTrayController;

// The parts of a menu item that the tests compare.
struct Item
{
    int id;
    juce::String text;
    bool separator;
};

std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;

    // Walks only the top-level items; the checks inside use EXPECT, so every item is still
    // collected after a failure.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        EXPECT_EQ (item.subMenu, nullptr) << item.text;
        items.push_back ({ item.itemID, item.text, item.isSeparator });
    }

    return items;
}

TEST (SystemTray, MenuOffersSetupPanicAndQuitAndEachItemCallsItsCallback)
{
    // Runs first so that an X error raised while the controller is made is ignored rather than
    // ending the test program.
    velmarr::testing::ignoreXErrorsLikeTheApplication();
    SystemTrayController tray;
    const auto items = itemsOf (tray.makeMenu());

    // Setup first and Quit last, where a click at either end finds them.
    ASSERT_EQ (items.size(), 4u);
    EXPECT_EQ (items[0].text, "Setup");
    EXPECT_EQ (items[1].text, "Panic");
    EXPECT_TRUE (items[2].separator);
    EXPECT_EQ (items[3].text, "Quit");

    // Before the application sets the callbacks the items do nothing.
    for (const auto& item : items)
        tray.handleMenuResult (item.id);

    // Separate counters show that each item calls its own callback exactly once and no other.
    int setups = 0, panics = 0, quits = 0;
    tray.onSetup = [&] { ++setups; };
    tray.onPanic = [&] { ++panics; };
    tray.onQuit = [&] { ++quits; };

    tray.handleMenuResult (0); // dismissed
    EXPECT_EQ (setups + panics + quits, 0);

    // Index 2 is the separator, which has no action.
    for (const size_t index : { 0u, 1u, 3u })
        tray.handleMenuResult (items[index].id);

    EXPECT_EQ (setups, 1);
    EXPECT_EQ (panics, 1);
    EXPECT_EQ (quits, 1);
}

TEST (SystemTray, IconIsAWhiteSocketOnATransparentSquare)
{
    const auto image = SystemTrayController::createTrayIconImage();
    ASSERT_EQ (image.getWidth(), 32);
    ASSERT_EQ (image.getHeight(), 32);
    ASSERT_TRUE (image.hasAlphaChannel());

    int covered = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            // Only drawn pixels are checked for colour, so antialiased edges may vary in alpha but
            // must stay near white.
            if (pixel.getAlpha() > 0)
            {
                ++covered;
                EXPECT_GE (juce::jmin (pixel.getRed(), pixel.getGreen(), pixel.getBlue()), 250)
                    << "(" << x << ", " << y << ") is 0x" << pixel.toDisplayString (true);
            }
        }

    // The ring of radius 13 around (16, 16), the key across its top and the five pins.
    for (const auto p : { juce::Point<int> { 2, 16 }, { 29, 16 }, { 16, 29 }, { 6, 6 }, { 25, 25 }, { 15, 5 }, { 16, 6 }, // key
                          { 10, 14 },
                          { 21, 14 },
                          { 12, 21 },
                          { 19, 21 },
                          { 15, 23 } }) // pins
        EXPECT_GT (image.getPixelAt (p.x, p.y).getAlpha(), 200) << p.toString();

    // Inside the ring between the pins, and outside it, nothing is drawn.
    for (const auto p : { juce::Point<int> { 16, 16 }, { 16, 10 }, { 0, 0 }, { 31, 31 }, { 0, 16 }, { 31, 0 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    // The drawn area stays between 150 and 400 of the 1024 pixels, catching an icon that is nearly
    // empty or filled in.
    EXPECT_GT (covered, 150);
    EXPECT_LT (covered, 400);
}

TEST (SystemTray, MenuLookIsDarkWithAOnePixelBorder)
{
    auto& look = velmarr::trayMenuLookAndFeel();
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xFF181C22u));
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), juce::Colour (0xFFCCCCCCu));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x8C76AEE8u));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xFFD9EBFFu));

    juce::Image image (juce::Image::ARGB, 120, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        look.drawPopupMenuBackgroundWithOptions (g, 120, 60, juce::PopupMenu::Options());
    }

    // Corners and edge midpoints in the border colour, with the pixels one step inside in the
    // background, show the border is exactly one pixel wide, as the border size below states.
    for (const auto p : { juce::Point<int> { 0, 0 }, { 119, 0 }, { 0, 59 }, { 119, 59 }, { 60, 0 }, { 0, 30 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xFF050505u)) << p.toString();

    for (const auto p : { juce::Point<int> { 1, 1 }, { 60, 30 }, { 118, 58 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (0xFF181C22u)) << p.toString();

    EXPECT_EQ (look.getPopupMenuBorderSizeWithOptions (juce::PopupMenu::Options()), 1);

    // The framework's highlighted item, in the tray's colours: the fill is 0x76AEE8 at
    // 55 % over the menu background.
    juce::Image item (juce::Image::ARGB, 120, 30, true, juce::SoftwareImageType());
    {
        juce::Graphics g (item);
        g.fillAll (juce::Colour (0xFF181C22u));
        // Arguments: not a separator, active, highlighted, not ticked, no submenu, with the item
        // text and no shortcut, icon or text colour.
        look.drawPopupMenuItem (g, { 0, 0, 120, 30 }, false, true, true, false, false, "Quit", {}, nullptr, nullptr);
    }

    const auto expectedFill = juce::Colour (0xFF181C22u).overlaidWith (juce::Colour (0x8C76AEE8u));
    // A point near the right edge, away from the text, shows the fill alone; a tolerance of 2
    // allows for rounding in blending.
    const auto fill = item.getPixelAt (115, 2);
    EXPECT_NEAR (fill.getRed(), expectedFill.getRed(), 2);
    EXPECT_NEAR (fill.getGreen(), expectedFill.getGreen(), 2);
    EXPECT_NEAR (fill.getBlue(), expectedFill.getBlue(), 2);

    bool textDrawn = false;

    // The blended fill's blue is about 0x22 + (0xE8 − 0x22) × 0x8C / 255 ≈ 143, below 0xF0, so a
    // brighter blue in the left half can only be text.
    for (int y = 0; y < 30 && ! textDrawn; ++y)
        for (int x = 0; x < 60 && ! textDrawn; ++x)
            textDrawn = item.getPixelAt (x, y).getBlue() > 0xF0;

    EXPECT_TRUE (textDrawn) << "no pixel of the highlighted text 0xFFD9EBFF";
}

TEST (TrayNotice, IsSaidTheFirstTimeOnlyAndRememberedAcrossRuns)
{
    velmarr::testing::ignoreXErrorsLikeTheApplication();
    velmarr::testing::MainFixture f;
    f.start();

    std::vector<juce::MessageBoxOptions> shown;
    const auto show = [&] (const juce::MessageBoxOptions& box) { shown.push_back (box); };

    // The message box is handed to the callback instead of shown, so the test can inspect it; true
    // means it was shown.
    EXPECT_TRUE (velmarr::tellAboutTrayOnce (f.main->getSession(), show));
    EXPECT_FALSE (velmarr::tellAboutTrayOnce (f.main->getSession(), show));
    ASSERT_EQ (shown.size(), 1u);

    const auto& box = shown.front();
    EXPECT_EQ (box.getIconType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (box.getTitle(), "Velmarr is still running");
    EXPECT_TRUE (box.getMessage().contains ("\"Setup\"")) << box.getMessage();
    EXPECT_TRUE (box.getMessage().contains ("\"Quit\"")) << box.getMessage();
    ASSERT_EQ (box.getNumButtons(), 1);
    EXPECT_EQ (box.getButtonText (0), "OK");

    // The next run knows.
    f.main.reset();
    // A new main component over the same fixture; the flag set by the first run must still say the
    // notice was given.
    f.start();
    EXPECT_FALSE (velmarr::tellAboutTrayOnce (f.main->getSession(), show));
    EXPECT_EQ (shown.size(), 1u);

    const auto options = velmarr::makeTrayNoticeMessage();
    std::unique_ptr<juce::AlertWindow> window (velmarr::alertBoxLookAndFeel().createAlertWindow (
        options.getTitle(), options.getMessage(), options.getButtonText (0), {}, {}, options.getIconType(), 1, nullptr));
    // The icon must lie inside the window at least two pixels in from every edge.
    EXPECT_TRUE (window->getLocalBounds().reduced (2).contains (velmarr::alertBoxIconArea()));
    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (*window), "box-tray-notice"));
}

} // namespace
