/*
 * Tests the application's look-and-feel by drawing real JUCE controls, or calling its draw methods
 * straight into images, then checking sampled pixels, bounds and alpha against colours and sizes
 * worked out by hand. Small helpers render onto a known background and blend expected colours with
 * the same overlay maths the graphics code uses. They then compare colours with a two-unit
 * tolerance per channel. Test groups cover the app font and its use for unnamed fonts, buttons,
 * toggles and combo boxes, popup menus, scroll bars and call-out boxes. They also cover the shared
 * window-chrome look and detaching a look from every desktop window that uses it.
 */
#include "QuietXErrors.h"
#include "look/AppTheme.h"
#include "look/VelmarrLookAndFeel.h"
#include "shell/WindowChromeLookAndFeel.h"

#include <velmarr/BinaryResources.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
using velmarr::VelmarrLookAndFeel;

// A mid grey that none of the drawn colours is close to, so fills blended over
// it are told apart.
const juce::Colour grey (0xFF606060u);

// Gives the colour expected where above is drawn at the given coverage over below; a coverage of
// 0.5 models an antialiased edge pixel that a shape covers by half.
juce::Colour over (juce::Colour below, juce::Colour above, float coverage = 1.0f)
{
    return below.overlaidWith (above.withMultipliedAlpha (coverage));
}

::testing::AssertionResult coloursNear (const char* actualExpr, const char* expectedExpr,
                                        juce::Colour actual, juce::Colour expected)
{
    // Allows two units per channel: enough for rounding in blending and antialiasing, yet small
    // next to the colour differences the tests look for.
    constexpr int tolerance = 2;
    const auto near = [] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    // Prints both colours in hex with alpha, so a failure shows which channel is off.
    return ::testing::AssertionFailure() << actualExpr << " is 0x" << actual.toDisplayString (true)
                                         << ", expected " << expectedExpr << " = 0x"
                                         << expected.toDisplayString (true);
}

// A software image lets getPixelAt read pixels back directly; the image starts cleared and is then
// filled with the background.
juce::Image blankImage (int width, int height, juce::Colour background)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

juce::Image render (juce::Component& component, juce::Colour background)
{
    auto image = blankImage (component.getWidth(), component.getHeight(), background);
    juce::Graphics g (image);
    // Paints the component and its children on top of the background already in the image.
    component.paintEntireComponent (g, true);
    return image;
}

/** The smallest rectangle holding every pixel that differs visibly from the background. */
juce::Rectangle<int> drawnBounds (const juce::Image& image, juce::Colour background)
{
    juce::Rectangle<int> bounds;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Alpha is ignored, and a colour channel must differ by more than 8, so faint
            // antialiasing fringes do not widen the bounds.
            const auto differs = std::abs (c.getRed() - background.getRed()) > 8
                                 || std::abs (c.getGreen() - background.getGreen()) > 8
                                 || std::abs (c.getBlue() - background.getBlue()) > 8;

            // The first differing pixel starts the rectangle and later ones only grow it; with no
            // differing pixel the result stays empty.
            if (differs)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });
        }

    return bounds;
}

int maxAlphaIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Callers pass images drawn over transparent black, so the highest alpha measures how solid
    // the strongest stroke in the area is; an area with nothing drawn gives 0.
    int result = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            result = juce::jmax (result, (int) image.getPixelAt (x, y).getAlpha());

    return result;
}

/** The most opaque pixel in the area, for checking the colour of thin strokes. */
juce::Colour strongestPixelIn (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour result;

    // Only a strictly higher alpha replaces the result, so among equally strong pixels the first
    // in row order wins; with nothing drawn, the default-constructed colour is returned.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > result.getAlpha())
                result = image.getPixelAt (x, y);

    return result;
}

//==============================================================================
TEST (AppFont, MontserratResolvesToTheEmbeddedTypefaceInBothWeights)
{
    // Each case pairs a font style with the style name its typeface must report and the font bytes
    // built into the program.
    struct Case
    {
        int style;
        const char* styleName;
        const unsigned char* data;
        int size;
    };
    const Case cases[] = {
        { juce::Font::plain, "Regular", velmarr::resources::MontserratRegular, velmarr::resources::MontserratRegularSize },
        { juce::Font::bold, "Bold", velmarr::resources::MontserratBold, velmarr::resources::MontserratBoldSize },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.styleName);
        const auto font = velmarr::makeAppFont (c.style);
        // makeAppFont given only a style yields a 14-point height.
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);

        const auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Montserrat") << "fell back to another typeface";
        EXPECT_EQ (typeface->getStyle(), c.styleName);

        // Same outlines as the typeface built from the bytes compiled into the program.
        const auto embedded = juce::Typeface::createSystemTypefaceFor (c.data, (size_t) c.size);
        ASSERT_NE (embedded, nullptr);

        // Lays out the same sample string and returns the bounds of its glyph outlines, so two
        // typefaces with the same name but different shapes are told apart.
        const auto outline = [] (const juce::Font& f) {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (f, "Velmarr 127", 0.0f, 0.0f);
            juce::Path path;
            glyphs.createPath (path);
            return path.getBounds();
        };

        const auto expected = outline (juce::Font (juce::FontOptions (embedded).withHeight (14.0f)));
        const auto actual = outline (font);
        // Outline width and height must agree within a hundredth of a unit.
        EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f);
        EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f);
    }
}

TEST (AppFont, AFontThatNamesNoTypefaceIsDrawnInMontserratWhateverTheMachineHas)
{
    // JUCE's own dialogs and a component's default font name no typeface; left to
    // the machine, they would take its preferred sans-serif (Liberation Sans
    // where it is installed, else DejaVu Sans).
    for (const auto style : { juce::Font::plain, juce::Font::bold })
    {
        const juce::Font font (juce::FontOptions (15.0f, style));
        // The font carries JUCE's default sans-serif name rather than a family, so the checks
        // below test what that placeholder name resolves to.
        ASSERT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

        const auto typeface = font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), "Montserrat");
        EXPECT_EQ (typeface->getStyle(), style == juce::Font::bold ? "Bold" : "Regular");
    }
}

TEST (AppFont, ControlsUseTheAppFontWhateverTheirSize)
{
    VelmarrLookAndFeel lf;
    juce::TextButton button;
    juce::ComboBox box;

    for (const auto height : { 12, 30, 80 })
    {
        // Button heights from 12 to 80 all give the same 14-point bold font, so the font does not
        // scale with the button.
        const auto font = lf.getTextButtonFont (button, height);
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_TRUE (font.isBold());
        EXPECT_EQ (font.getTypefaceName(), "Montserrat");
    }

    // Combo box text and popup menu items use the regular weight at 14 points.
    for (const auto& font : { lf.getComboBoxFont (box), lf.getPopupMenuFont() })
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
        EXPECT_FALSE (font.isBold());
        EXPECT_EQ (font.getTypefaceName(), "Montserrat");
    }
}

//==============================================================================
TEST (VelmarrLookAndFeel, TextButtonFillFollowsToggleStateNotButtonColour)
{
    struct Case
    {
        const char* name;
        bool on;
        juce::Button::ButtonState state;
        juce::uint32 fill, outline;
    };

    // Brightened values worked out by hand: c -> 255 - (255 - c) / (1 + a), truncated.
    const Case cases[] = {
        { "off", false, juce::Button::buttonNormal, 0xFF121212u, 0xDB000000u },
        { "off hovered", false, juce::Button::buttonOver, 0xFF1F1F1Fu, 0xDB000000u },
        { "off pressed", false, juce::Button::buttonDown, 0xFF272727u, 0xDB000000u },
        { "on", true, juce::Button::buttonNormal, 0x5C008E84u, 0xB8008E84u },
        { "on hovered", true, juce::Button::buttonOver, 0x5C0E948Au, 0xB8008E84u },
        { "on pressed", true, juce::Button::buttonDown, 0x5C17988Fu, 0xB8008E84u },
    };

    VelmarrLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("Go");
        button.setLookAndFeel (&lf);
        // Both button colours are set to red, so any red in the result would show the look had
        // used them; the fill must come from the toggle state alone.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::red);
        button.setBounds (0, 0, 120, 30);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setState (c.state);

        const auto image = render (button, grey);
        const auto fill = over (grey, juce::Colour (c.fill));
        // Pixels at x = 8 and x = 112 on the middle row lie inside the 120-wide button, clear of
        // its outline.
        EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (8, 15), fill);
        EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (112, 15), fill);

        // The outline covers the edge pixel, half of which the fill covers too.
        const auto edge = over (over (grey, juce::Colour (c.fill), 0.5f), juce::Colour (c.outline));
        // (0, 15) and (60, 29) are on the left and bottom edges of the 120 by 30 button.
        EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (0, 15), edge);
        EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (60, 29), edge);

        button.setLookAndFeel (nullptr);
    }
}

TEST (VelmarrLookAndFeel, ToggleBoxSizeAndPositionFollowTheButtonHeight)
{
    struct Case
    {
        int height, boxSize, boxTop;
    };
    // At height 30 the box is 16 and its top (30 - 16) / 2 = 7. At height 25 the top is (25 - 16)
    // / 2 = 4.5, which rounds down to 4. The shortest buttons here get a 12-pixel box.
    const Case cases[] = {
        { 30, 16, 7 },
        { 18, 12, 3 },
        { 19, 12, 3 }, // half the height rounds down
        { 25, 16, 4 },
        { 60, 16, 22 },
    };

    VelmarrLookAndFeel lf;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        juce::ToggleButton toggle;
        toggle.setLookAndFeel (&lf);
        toggle.setBounds (0, 0, 120, c.height);

        // Both toggle states must give the same box geometry; only the fill colour differs.
        for (const auto on : { false, true })
        {
            toggle.setToggleState (on, juce::dontSendNotification);
            const auto image = render (toggle, grey);

            // The 1-pixel outline straddles the box edge by half a pixel each way.
            EXPECT_EQ (drawnBounds (image, grey), juce::Rectangle<int> (2, c.boxTop - 1, c.boxSize + 2, c.boxSize + 2));

            // Samples inside the box at its vertical middle (x = 13 for a 16-pixel box), where the
            // expected colour is the box fill alone.
            const auto centre = image.getPixelAt (3 + c.boxSize - 3, c.boxTop + c.boxSize / 2);
            EXPECT_PRED_FORMAT2 (coloursNear, centre, over (grey, juce::Colour (on ? 0x57008E84u : 0xFF121212u)));
        }

        toggle.setLookAndFeel (nullptr);
    }
}

TEST (VelmarrLookAndFeel, ToggleTextDimsWhenDisabled)
{
    VelmarrLookAndFeel lf;
    juce::ToggleButton toggle ("Listen on channel 10");
    toggle.setLookAndFeel (&lf);
    toggle.setBounds (0, 0, 200, 30);

    // The text starts at x = 28, right of the box, so this area measures only the label text.
    const auto textArea = juce::Rectangle<int> (28, 0, 172, 30);
    // Rendering over transparent black makes alpha a measure of how opaque the text is drawn.
    const auto enabledAlpha = maxAlphaIn (render (toggle, juce::Colours::transparentBlack), textArea);
    toggle.setEnabled (false);
    const auto disabledAlpha = maxAlphaIn (render (toggle, juce::Colours::transparentBlack), textArea);

    EXPECT_LE (enabledAlpha, 0xE0);
    EXPECT_GE (enabledAlpha, 0xC0);
    EXPECT_LE (disabledAlpha, 0x66);
    // The ratio of disabled to enabled alpha must be about 0.4 / 0.88, roughly 0.45, within 0.03.
    EXPECT_NEAR ((double) disabledAlpha / enabledAlpha, 0.4 / 0.88, 0.03);

    toggle.setLookAndFeel (nullptr);
}

TEST (VelmarrLookAndFeel, ComboBoxOutlineShowsKeyboardFocus)
{
    VelmarrLookAndFeel lf;
    juce::Component window;
    juce::ComboBox box;
    juce::TextButton other ("other");

    window.setLookAndFeel (&lf);
    window.setBounds (100, 100, 300, 80);
    window.addAndMakeVisible (box);
    window.addAndMakeVisible (other);
    box.setBounds (10, 10, 160, 30);
    other.setBounds (200, 10, 80, 30);
    box.addItem ("Channel 1", 1);
    // The box only takes keyboard focus inside a window on the desktop; X errors raised along the
    // way are ignored, as the application ignores them.
    velmarr::testing::ignoreXErrorsLikeTheApplication();
    window.addToDesktop (0);
    window.setVisible (true);

    const auto edgeWith = [] (juce::uint32 outline) {
        // The expected edge pixel: box fill over grey at half coverage, then the full outline on
        // top, as for the text button.
        return over (over (grey, juce::Colour (0xFF121212u), 0.5f), juce::Colour (outline));
    };

    box.grabKeyboardFocus();
    ASSERT_TRUE (box.hasKeyboardFocus (false)) << "the test window did not get the keyboard focus";
    auto image = render (box, grey);
    EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (0, 15), edgeWith (0xB8008E84u));
    // At x = 4 the fill is opaque, so no grey shows through.
    EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (4, 15), juce::Colour (0xFF121212u));

    other.grabKeyboardFocus();
    ASSERT_FALSE (box.hasKeyboardFocus (false));
    image = render (box, grey);
    // Without focus the outline returns to the same colour an off text button uses.
    EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (0, 15), edgeWith (0xDB000000u));

    // A disabled box is a shade darker.
    box.setEnabled (false);
    image = render (box, grey);
    EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (4, 15), juce::Colour (0xFF101010u));

    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}

TEST (VelmarrLookAndFeel, ComboBoxTextSitsLeftOfTheArrow)
{
    VelmarrLookAndFeel lf;
    juce::ComboBox box;
    box.setLookAndFeel (&lf);

    struct Case
    {
        int width, height;
        juce::Rectangle<int> label;
    };
    // For a 160 by 30 box the label is inset 8 on the left and 1 at top and bottom, leaving 160 -
    // 8 - 132 = 20 on the right for the arrow.
    const Case cases[] = {
        { 160, 30, { 8, 1, 132, 28 } },
        { 20, 2, { 8, 1, 1, 1 } }, // never collapses to nothing
    };

    for (const auto& c : cases)
    {
        box.setSize (c.width, c.height);
        juce::Label label;
        lf.positionComboBoxText (box, label);
        EXPECT_EQ (label.getBounds(), c.label);
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centredLeft);
        EXPECT_EQ (label.getFont().getTypefaceName(), "Montserrat");
    }

    box.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (VelmarrLookAndFeel, PopupMenuItemSizes)
{
    VelmarrLookAndFeel lf;
    int width = 0, height = 0;

    // A separator (second argument true) is 80 wide and 8 high, whatever standard height is
    // passed.
    lf.getIdealPopupMenuItemSize ({}, true, 30, width, height);
    EXPECT_EQ (width, 80);
    EXPECT_EQ (height, 8);

    const auto font = velmarr::makeAppFont (juce::Font::plain);

    for (const auto* text : { "Learn", "Select to Send", "Master Keyboard channel 16" })
    {
        for (const auto standardHeight : { 0, 30, 50 })
        {
            SCOPED_TRACE (juce::String (text) + " / " + juce::String (standardHeight));
            const auto measured = juce::GlyphArrangement::getStringWidth (font, text);
            // With a whole-number width, rounding up and truncating would agree, and the test
            // could not tell them apart.
            ASSERT_NE (measured, std::floor (measured)) << "pick a text with a fractional width";

            lf.getIdealPopupMenuItemSize (text, false, standardHeight, width, height);
            // The width is the text width rounded up plus 52, and the height stays 30 for standard
            // heights of 0, 30 and 50 alike.
            EXPECT_EQ (width, (int) std::ceil (measured) + 52);
            EXPECT_EQ (height, 30);
        }
    }
}

TEST (VelmarrLookAndFeel, PopupMenuBackgroundAndSeparator)
{
    VelmarrLookAndFeel lf;

    auto image = blankImage (60, 40, grey);
    {
        juce::Graphics g (image);
        lf.drawPopupMenuBackground (g, 60, 40);
    }
    // At the centre only the opaque menu fill shows, with none of the grey beneath.
    EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (30, 20), juce::Colour (0xFF141414u));
    // The left edge and the bottom-right corner carry the outline drawn over the fill.
    EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (0, 20), over (juce::Colour (0xFF141414u), juce::Colour (0xDB000000u)));
    EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (59, 39), over (juce::Colour (0xFF141414u), juce::Colour (0xDB000000u)));

    image = blankImage (100, 8, juce::Colours::transparentBlack);
    {
        juce::Graphics g (image);
        // With the separator flag set, only the line is drawn; the item text and the shortcut do
        // not appear.
        lf.drawPopupMenuItem (g, { 0, 0, 100, 8 }, true, true, true, true, true, "ignored", "Ctrl+S", nullptr, nullptr);
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 100; ++x)
        {
            // The line is the single middle row of the 8-high item, inset 8 at each end of 100
            // pixels (x = 8 to 91), at one exact alpha, and nothing else is drawn.
            const auto onLine = y == 4 && x >= 8 && x < 92;
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), onLine ? 0x70 : 0) << x << ", " << y;
        }
}

TEST (VelmarrLookAndFeel, PopupMenuItemDimsWhenDisabledAndHighlightsOnlyWhenActive)
{
    VelmarrLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 220, 30);

    // Columns of a 220-wide item: tick box (12, 8, 14, 14); text from x = 32;
    // the sub-menu arrow in the right-most 14 pixels of the text column (198..212).
    const juce::Rectangle<int> tickArea (10, 6, 18, 18), textArea (32, 0, 160, 30), arrowArea (196, 0, 18, 30);

    // Draws a non-separator item with a tick and a sub-menu arrow over transparent black, so alpha
    // shows exactly what was drawn.
    const auto draw = [&] (bool active, bool highlighted) {
        auto image = blankImage (220, 30, juce::Colours::transparentBlack);
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, area, false, active, highlighted, true, true, "Channel 10", {}, nullptr, nullptr);
        return image;
    };

    const auto active = draw (true, false);
    const auto disabled = draw (false, false);

    // An item that is not highlighted draws no background, not even near its corner.
    EXPECT_EQ (active.getPixelAt (5, 2).getAlpha(), 0);

    EXPECT_LE (maxAlphaIn (disabled, textArea), 107);
    EXPECT_LE (maxAlphaIn (disabled, arrowArea), 107);
    EXPECT_LE (maxAlphaIn (disabled, tickArea), 0x7A);
    // Disabled text and arrow fall to about 0.42 / 0.92 of their active strength, and the tick to
    // 0.48 / 0.96, each within 0.03.
    EXPECT_NEAR ((double) maxAlphaIn (disabled, textArea) / maxAlphaIn (active, textArea), 0.42 / 0.92, 0.03);
    EXPECT_NEAR ((double) maxAlphaIn (disabled, arrowArea) / maxAlphaIn (active, arrowArea), 0.42 / 0.92, 0.03);
    EXPECT_NEAR ((double) maxAlphaIn (disabled, tickArea) / maxAlphaIn (active, tickArea), 0.48 / 0.96, 0.03);

    // The tick is the accent, the text and arrow the menu's text colour.
    EXPECT_PRED_FORMAT2 (coloursNear, strongestPixelIn (active, tickArea), juce::Colour (0xF5008E84u));
    // Alpha is forced to full before comparing, because antialiased text pixels vary in coverage;
    // only the colour is checked.
    EXPECT_PRED_FORMAT2 (coloursNear, strongestPixelIn (active, textArea).withAlpha ((juce::uint8) 0xFF),
                         juce::Colour (0xFFCCCCCCu));

    // Highlight fill: only for an active item, one pixel in from each side.
    const auto highlighted = draw (true, true);
    // Pixels (1, 2) and (218, 29) lie inside the highlight while columns 0 and 219 stay empty, so
    // the fill is inset one pixel on each side.
    EXPECT_PRED_FORMAT2 (coloursNear, highlighted.getPixelAt (1, 2), juce::Colour (0x57008E84u));
    EXPECT_PRED_FORMAT2 (coloursNear, highlighted.getPixelAt (218, 29), juce::Colour (0x57008E84u));
    EXPECT_EQ (highlighted.getPixelAt (0, 2).getAlpha(), 0);
    EXPECT_EQ (highlighted.getPixelAt (219, 2).getAlpha(), 0);
    // A highlighted but inactive item gets no highlight fill.
    EXPECT_EQ (draw (false, true).getPixelAt (5, 2).getAlpha(), 0);
}

TEST (VelmarrLookAndFeel, PopupMenuShortcutTakesTheRightOfTheTextColumn)
{
    VelmarrLookAndFeel lf;
    auto image = blankImage (300, 30, juce::Colours::transparentBlack);
    {
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, { 0, 0, 300, 30 }, false, true, false, false, false,
                              "Open", "Ctrl+O", nullptr, nullptr);
    }

    // Text column 32..292: "Open" at its left, the shortcut right-aligned in 212..292.
    EXPECT_GT (maxAlphaIn (image, { 32, 0, 40, 30 }), 0);
    // Nothing is drawn in the gap between the item text and the shortcut.
    EXPECT_EQ (maxAlphaIn (image, { 80, 0, 130, 30 }), 0);
    EXPECT_GT (maxAlphaIn (image, { 250, 0, 42, 30 }), 0);
    // The pixels past the text column's end at 292 stay empty.
    EXPECT_EQ (maxAlphaIn (image, { 293, 0, 7, 30 }), 0);
}

//==============================================================================
TEST (VelmarrLookAndFeel, ScrollBarThumbPositionAndColour)
{
    struct Case
    {
        const char* name;
        bool vertical, mouseOver, mouseDown;
        juce::uint32 thumb;
    };
    const Case cases[] = {
        { "vertical, mouse elsewhere", true, false, false, 0xD1008E84u },
        { "vertical, mouse over", true, true, false, 0xF5008E84u },
        { "vertical, mouse down", true, true, true, 0xFF008E84u },
        { "horizontal, mouse elsewhere", false, false, false, 0xD1008E84u },
    };

    VelmarrLookAndFeel lf;
    juce::ScrollBar scrollBar (true);
    // The track is its translucent colour over the grey background, and the thumb is expected over
    // the track.
    const auto track = over (grey, juce::Colour (0x47000000u));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A 12 x 100 bar (or 100 x 12), thumb from 20, 30 long.
        const auto width = c.vertical ? 12 : 100;
        const auto height = c.vertical ? 100 : 12;
        auto image = blankImage (width, height, grey);
        {
            juce::Graphics g (image);
            // The thumb starts 20 along the bar and is 30 long.
            lf.drawScrollbar (g, scrollBar, 0, 0, width, height, c.vertical, 20, 30, c.mouseOver, c.mouseDown);
        }

        // Across the bar at the middle of the thumb: 8 pixels of thumb from 2.
        const auto thumb = over (track, juce::Colour (c.thumb));
        // Swaps coordinates for a horizontal bar, so the same across and along positions serve
        // both directions.
        const auto at = [&] (int across, int along) {
            return c.vertical ? image.getPixelAt (across, along) : image.getPixelAt (along, across);
        };

        // The track is inset by 2 horizontally and 1 vertically, whichever way the bar runs.
        const auto besideThumb = c.vertical ? grey : track;
        EXPECT_PRED_FORMAT2 (coloursNear, at (1, 35), besideThumb);
        for (int across = 2; across < 10; ++across)
            EXPECT_PRED_FORMAT2 (coloursNear, at (across, 35), thumb) << across;
        EXPECT_PRED_FORMAT2 (coloursNear, at (10, 35), besideThumb);

        // Along the bar the thumb covers 21..49 (rounded ends); the track shows either side.
        EXPECT_PRED_FORMAT2 (coloursNear, at (6, 24), thumb);
        EXPECT_PRED_FORMAT2 (coloursNear, at (6, 46), thumb);
        // Positions 10 and 60 lie before the thumb's start at 20 and past its end at 50.
        EXPECT_PRED_FORMAT2 (coloursNear, at (6, 10), track);
        EXPECT_PRED_FORMAT2 (coloursNear, at (6, 60), track);
    }
}

//==============================================================================
TEST (VelmarrLookAndFeel, CallOutBoxIsRaisedWithAnAccentBorderAndNoCachedShadow)
{
    VelmarrLookAndFeel lf;
    juce::Component parent, content;
    parent.setLookAndFeel (&lf);
    parent.setSize (400, 300);
    content.setSize (120, 60);

    juce::CallOutBox box (content, { 190, 20, 20, 20 }, &parent);
    EXPECT_EQ (lf.getCallOutBoxBorderSize (box), 8);
    EXPECT_FLOAT_EQ (lf.getCallOutBoxCornerSize (box), 6.0f);

    const auto image = render (parent, grey);
    // Maps the content's centre into the parent, where the whole box is painted.
    const auto centre = content.getBounds().getCentre() + box.getPosition();
    // The body of the call-out is filled with an opaque dark colour.
    EXPECT_PRED_FORMAT2 (coloursNear, image.getPixelAt (centre.x, centre.y), juce::Colour (0xFF181818u));

    // Somewhere on the left edge of the body, the accent border shows.
    bool sawAccent = false;
    for (int x = box.getX(); x < centre.x; ++x)
    {
        const auto c = image.getPixelAt (x, centre.y);
        // A pixel counts as accent when green and blue each exceed red by more than 40, which
        // neither the grey nor the dark body does.
        sawAccent = sawAccent || (c.getGreen() > c.getRed() + 40 && c.getBlue() > c.getRed() + 40);
    }
    EXPECT_TRUE (sawAccent);

    // The cache starts as a real 10 by 10 image, so finding it null afterwards shows that
    // drawCallOutBoxBackground emptied it rather than leaving an image in it.
    juce::Image cache (juce::Image::ARGB, 10, 10, true);
    auto scratch = blankImage (box.getWidth(), box.getHeight(), grey);
    juce::Graphics g (scratch);
    juce::Path path;
    path.addRoundedRectangle (10.0f, 10.0f, 50.0f, 30.0f, 6.0f);
    lf.drawCallOutBoxBackground (box, g, path, cache);
    EXPECT_TRUE (cache.isNull());

    parent.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (WindowChromeLookAndFeel, OneSharedDarkChrome)
{
    auto& chrome = velmarr::windowChromeLookAndFeel();
    // Two calls return the same object, so all callers share one chrome look.
    EXPECT_EQ (&chrome, &velmarr::windowChromeLookAndFeel());

    const auto scheme = chrome.getCurrentColourScheme();
    // The window background, the widget background and the resizable-window background colour are
    // all set to the same dark grey.
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::windowBackground), juce::Colour (0xFF242424u));
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground), juce::Colour (0xFF242424u));
    EXPECT_EQ (chrome.findColour (juce::ResizableWindow::backgroundColourId), juce::Colour (0xFF242424u));

    // Otherwise the framework's dark scheme.
    const auto dark = juce::LookAndFeel_V4::getDarkColourScheme();
    // A colour the chrome does not override, such as default text, matches the framework's dark
    // scheme.
    EXPECT_EQ (scheme.getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText),
               dark.getUIColour (juce::LookAndFeel_V4::ColourScheme::defaultText));
}

TEST (WindowChromeLookAndFeel, ReleasingALookDetachesEveryDesktopComponentUsingIt)
{
    juce::LookAndFeel_V4 going, staying;
    juce::Component window, explicitChild, inheritingChild, otherWindow;

    window.setLookAndFeel (&going);
    explicitChild.setLookAndFeel (&going);
    // explicitChild sets the going look itself, while inheritingChild sets none and takes its
    // parent's.
    window.addChildComponent (explicitChild);
    explicitChild.addChildComponent (inheritingChild);
    otherWindow.setLookAndFeel (&staying);

    window.setBounds (0, 0, 50, 50);
    otherWindow.setBounds (60, 0, 50, 50);
    velmarr::testing::ignoreXErrorsLikeTheApplication();
    // Both windows are put on the desktop so the release can find them; otherWindow uses a
    // different look.
    window.addToDesktop (0);
    otherWindow.addToDesktop (0);

    velmarr::releaseLookAndFeelFromDesktop (going);

    // After the release, the window and both children, whether they set the look or inherited it,
    // fall back to the default look.
    for (auto* c : { &window, &explicitChild, &inheritingChild })
        EXPECT_EQ (&c->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    // A desktop window using a different look keeps it.
    EXPECT_EQ (&otherWindow.getLookAndFeel(), &staying);

    window.removeFromDesktop();
    otherWindow.removeFromDesktop();
    otherWindow.setLookAndFeel (nullptr);
}

} // namespace
