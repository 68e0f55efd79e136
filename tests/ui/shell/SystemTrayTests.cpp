/*
 * Tests the tray controller's menu and how its item IDs reach the callbacks, the drawn tray icon
 * and how its colour follows the tray's shade, the dark look of the tray menu, and the tray notice
 * that is shown once and kept in the session. Menu tests flatten the menu with itemsOf and feed
 * each item's ID back through handleMenuResult. Icon and look tests sample single pixels of
 * software-rendered images, or compare a whole picture with a stored reference. The notice test
 * starts the main fixture twice, so the second start must find what the first run stored.
 */
#include "shell/SystemTrayController.h"
#include "shell/TrayIconLook.h"
#include "MainComponentFixture.h"
#include "QuietXErrors.h"
#include "ReferenceImages.h"
#include "dialogs/AlertBox.h"
#include "dialogs/TrayNotice.h"

#include <gtest/gtest.h>

namespace
{
using velmarr::SystemTrayController;

// A flat copy of one menu entry: enough to check the order of the entries and to send an entry's
// ID back to the controller after the menu itself is gone.
struct Item
{
    int id;
    juce::String text;
    bool separator;
};

// Walks the top-level entries in order, because the iterator is built without recursion. While
// copying, it expects every entry to be enabled, unticked and without a submenu.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Each expectation streams the item's text, so a failure names the entry that broke it.
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        EXPECT_EQ (item.subMenu, nullptr) << item.text;
        items.push_back ({ item.itemID, item.text, item.isSeparator });
    }

    return items;
}

TEST (SystemTray, MenuOffersSetupPanicAndQuitAndEachItemCallsItsCallback)
{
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

    // Each callback counts into its own variable, so an ID sent to the wrong callback shows up in
    // the totals below.
    int setups = 0, panics = 0, quits = 0;
    tray.onSetup = [&] { ++setups; };
    tray.onPanic = [&] { ++panics; };
    tray.onQuit = [&] { ++quits; };

    // A dismissed popup gives ID 0, which must reach no callback.
    tray.handleMenuResult (0); // dismissed
    EXPECT_EQ (setups + panics + quits, 0);

    // Index 2 is skipped because it is the separator, which is not a choice.
    for (const size_t index : { 0u, 1u, 3u })
        tray.handleMenuResult (items[index].id);

    EXPECT_EQ (setups, 1);
    EXPECT_EQ (panics, 1);
    EXPECT_EQ (quits, 1);
}

TEST (SystemTray, IconIsASocketOutlinedInTheOppositeShade)
{
    // With no colour given, the pixel at (3, 16) on the ring's left edge is white. This is the
    // same glyph colour the chooser picks when nothing about the tray is known.
    EXPECT_EQ (SystemTrayController::createTrayIconImage().getPixelAt (3, 16), juce::Colours::white);

    // A light glyph and a dark glyph are both checked, so the outline test below covers both
    // directions.
    for (const auto glyph : { juce::Colours::white, juce::Colour (0xFF1E1E1Eu) })
    {
        const auto image = velmarr::drawTrayIcon (glyph);
        ASSERT_EQ (image.getWidth(), 32);
        ASSERT_EQ (image.getHeight(), 32);
        ASSERT_TRUE (image.hasAlphaChannel());
        // Decides which shade the outline must be: white has brightness 1.0, which is above 0.5,
        // so its outline must be dark.
        const auto light = glyph.getPerceivedBrightness() > 0.5f;
        const auto what = glyph.toDisplayString (true);

        // The ring of radius 13 around (16, 16), the key across its top and the five pins, in the glyph's colour.
        for (const auto p : { juce::Point<int> { 3, 16 }, { 29, 16 }, { 16, 29 }, { 16, 5 }, { 10, 14 }, { 21, 14 }, { 12, 21 }, { 19, 21 }, { 16, 24 } })
        {
            // Glyph pixels must be nearly opaque (alpha above 200 of 255), and their brightness
            // must be within 0.1 of the glyph colour's.
            const auto pixel = image.getPixelAt (p.x, p.y);
            EXPECT_GT (pixel.getAlpha(), 200) << what << p.toString();
            EXPECT_NEAR (pixel.getPerceivedBrightness(), glyph.getPerceivedBrightness(), 0.1f) << what << p.toString();
        }

        // Just outside the ring: the outline, of the other shade.
        for (const auto p : { juce::Point<int> { 1, 16 }, { 30, 16 }, { 16, 31 } })
        {
            const auto pixel = image.getPixelAt (p.x, p.y);
            // The outline gets a looser alpha bound than the glyph's 200. Its brightness must fall
            // on the other side of 0.5 from the glyph.
            EXPECT_GT (pixel.getAlpha(), 100) << what << p.toString();
            EXPECT_EQ (pixel.getPerceivedBrightness() > 0.5f, ! light) << what << p.toString();
        }

        // Inside the ring between the pins, and the corners, stay clear.
        for (const auto p : { juce::Point<int> { 16, 16 }, { 16, 11 }, { 0, 0 }, { 31, 31 }, { 31, 0 } })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << what << p.toString();
    }

    // The plain glyph, for trays that tint a template image themselves.
    EXPECT_EQ (velmarr::drawTrayIcon (juce::Colours::black, false).getPixelAt (0, 16).getAlpha(), 0);
}

TEST (SystemTray, IconPictureOnDarkAndLightTrays)
{
    // Four times its size, on a dark and a light tray: the white socket, the dark
    // one a light tray gets, and the white one where the tray's shade is unknown.
    juce::Image image (juce::Image::ARGB, 3 * 140, 140, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const juce::Colour dark (0xFF2B2B2Bu), light (0xFFE8E8E8u);
    // The third pair sits on the light tray but chooses its colour with nothing known, so it shows
    // the white glyph on a light panel.
    const std::pair<juce::Colour, juce::Colour> trays[] { { dark, velmarr::chooseTrayGlyphColour ({}, dark) },
                                                          { light, velmarr::chooseTrayGlyphColour ({}, light) },
                                                          { light, velmarr::chooseTrayGlyphColour ({}, {}) } };

    for (int i = 0; i < 3; ++i)
    {
        const auto area = juce::Rectangle<int> (i * 140, 0, 140, 140);
        g.setColour (trays[i].first);
        g.fillRect (area);
        // Reducing the 140-pixel cell by 6 on each side leaves 128 pixels, four times the 32-pixel
        // icon.
        g.drawImage (velmarr::drawTrayIcon (trays[i].second), area.reduced (6).toFloat());
    }

    EXPECT_TRUE (velmarr::test::matchesReference (image, "tray-icon-shades"));
}

TEST (SystemTray, TheSocketsColourFollowsTheTray)
{
    const auto white = juce::Colours::white;
    const auto dark = juce::Colour (0xFF1E1E1Eu);
    struct Case
    {
        std::optional<juce::Colour> foreground, background;
        juce::Colour expected;
    };

    // Unless the tray gives a foreground colour, the background's shade decides. The dark grey
    // 0x303030 gets white, while light grey and bright yellow both get the dark 0x1E1E1E. A given
    // foreground is returned unchanged, even over a near-black background.
    for (const auto& c : { Case { std::nullopt, std::nullopt, white },                                                    // nothing known
                           Case { std::nullopt, juce::Colour (0xFF303030u), white },                                      // a dark panel
                           Case { std::nullopt, juce::Colour (0xFFEDEDEDu), dark },                                       // a light panel
                           Case { std::nullopt, juce::Colour (0xFFF6D32Du), dark },                                       // a bright yellow one
                           Case { juce::Colour (0xFF2E3436u), juce::Colour (0xFF101010u), juce::Colour (0xFF2E3436u) } }) // the tray says
        EXPECT_EQ (velmarr::chooseTrayGlyphColour (c.foreground, c.background), c.expected);
}

TEST (SystemTray, MenuLookIsDarkWithAOnePixelBorder)
{
    auto& look = velmarr::trayMenuLookAndFeel();
    // The highlight's alpha 0x8C is 140 of 255, about 55 %, which the item check below relies on.
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xFF181C22u));
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), juce::Colour (0xFFCCCCCCu));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x8C76AEE8u));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xFFD9EBFFu));

    juce::Image image (juce::Image::ARGB, 120, 60, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // Drawn inside its own block so the Graphics context is finished before pixels are read.
        look.drawPopupMenuBackgroundWithOptions (g, 120, 60, juce::PopupMenu::Options());
    }

    // Corners and mid-edges must all be the border colour, and the pixels one step inside must be
    // the background. Together these show the border is exactly one pixel, as the border size
    // below states.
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
        look.drawPopupMenuItem (g, { 0, 0, 120, 30 }, false, true, true, false, false, "Quit", {}, nullptr, nullptr);
    }

    // overlaidWith blends the translucent highlight over the opaque background. Each channel may
    // differ by 2 to allow for rounding in rendering.
    const auto expectedFill = juce::Colour (0xFF181C22u).overlaidWith (juce::Colour (0x8C76AEE8u));
    // Sampled near the top right corner, where the item's text is not drawn.
    const auto fill = item.getPixelAt (115, 2);
    EXPECT_NEAR (fill.getRed(), expectedFill.getRed(), 2);
    EXPECT_NEAR (fill.getGreen(), expectedFill.getGreen(), 2);
    EXPECT_NEAR (fill.getBlue(), expectedFill.getBlue(), 2);

    bool textDrawn = false;

    // Only the text colour's blue (0xFF) passes 0xF0 here. The background's blue is 0x22, and the
    // highlight fill's is about 0x22 + 0.55 × (0xE8 − 0x22) ≈ 0x8F.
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

    // The first call shows the notice and returns true. The second finds it already told, returns
    // false and shows nothing.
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
    // A fresh main component started after the old one was destroyed must still find the notice
    // marked as told.
    f.start();
    EXPECT_FALSE (velmarr::tellAboutTrayOnce (f.main->getSession(), show));
    EXPECT_EQ (shown.size(), 1u);

    const auto options = velmarr::makeTrayNoticeMessage();
    // The notice is rendered with the alert look and feel, and the icon must lie inside the
    // window's bounds inset by 2 pixels.
    std::unique_ptr<juce::AlertWindow> window (velmarr::alertBoxLookAndFeel().createAlertWindow (
        options.getTitle(), options.getMessage(), options.getButtonText (0), {}, {}, options.getIconType(), 1, nullptr));
    EXPECT_TRUE (window->getLocalBounds().reduced (2).contains (velmarr::alertBoxIconArea()));
    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (*window), "box-tray-notice"));
}

} // namespace
