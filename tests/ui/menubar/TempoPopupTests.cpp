/*
 * Tests the tempo popup and the tempo readout from the menu bar. TempoRangeSliderComponent is
 * built from stored settings, an optional detected tempo, a callback for each settings change and
 * one for the Test button. The tests move its slider, press its button, then read back getSettings
 * and the reported values. The readout tests check the padding done by makeTempoDisplayText and
 * that makeTempoDisplayFont gives every digit one width.
 */
#include "MouseClicks.h"
#include "menubar/TempoDisplayPanel.h"
#include "menubar/TempoRangeSliderComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using velmarr::TempoRangeSliderComponent;
using velmarr::TempoToCcSettings;

TEST (TempoPopup, OpensAtTheStoredMinimumLimitedTo40Through173)
{
    struct Case
    {
        TempoToCcSettings stored;
        int minimum;
        const char* text;
    };
    // Only the stored minimum counts. It is clamped to 40 through 173, and the maximum is always
    // the minimum plus 127, so { 30, 157 } opens at 40 to 167 and { 53, 999 } opens at 53 to 180.
    const Case cases[] = {
        { { 30, 157 }, 40, "40 \xe2\x80\x93 167 BPM" },
        { { 200, 327 }, 173, "173 \xe2\x80\x93 300 BPM" },
        { { 53, 999 }, 53, "53 \xe2\x80\x93 180 BPM" }, // the stored maximum is not used
        { { 173, 300 }, 173, "173 \xe2\x80\x93 300 BPM" },
    };

    for (const auto& c : cases)
    {
        // Both callbacks are null here and no tempo is detected, so construction must work without
        // any of them.
        TempoRangeSliderComponent popup (c.stored, std::nullopt, nullptr, nullptr);
        EXPECT_EQ (popup.getSettings(), (TempoToCcSettings { c.minimum, c.minimum + 127 }));
        EXPECT_EQ (popup.getSlider().getValue(), c.minimum);
        EXPECT_EQ (velmarr::makeTempoRangeText (popup.getSettings()), juce::String (juce::CharPointer_UTF8 (c.text)));
    }
}

TEST (TempoPopup, SliderReportsEveryStepAndKeepsTheWindow127Wide)
{
    std::vector<TempoToCcSettings> reported;
    TempoRangeSliderComponent popup (
        { 53, 180 }, std::nullopt,
        [&] (TempoToCcSettings s) { reported.push_back (s); }, nullptr);

    auto& slider = popup.getSlider();
    EXPECT_EQ (slider.getMinimum(), 40.0);
    EXPECT_EQ (slider.getMaximum(), 173.0);

    // Trace: 100 reports { 100, 227 }, then 40 and 173 are reported as the two ends. 20 clamps to
    // 40 and 250 clamps to 173, each a change from the value before it. 300 clamps to 173 again,
    // so there is no sixth report.
    for (auto value : { 100.0, 40.0, 173.0, 20.0, 250.0, 300.0 })
        slider.setValue (value, juce::sendNotificationSync);

    // Values past the ends stop at them; staying at an end reports nothing new.
    EXPECT_EQ (reported, (std::vector<TempoToCcSettings> { { 100, 227 }, { 40, 167 }, { 173, 300 }, { 40, 167 }, { 173, 300 } }));
    EXPECT_EQ (popup.getSettings(), (TempoToCcSettings { 173, 300 }));
}

TEST (TempoPopup, DoubleClickAndCtrlClickReturnTo53)
{
    std::vector<TempoToCcSettings> reported;
    TempoRangeSliderComponent popup (
        { 120, 247 }, std::nullopt,
        [&] (TempoToCcSettings s) { reported.push_back (s); }, nullptr);
    auto& slider = popup.getSlider();

    // The slider's own double-click return is set to the default minimum 53, whose window is { 53,
    // 180 }.
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_EQ (slider.getDoubleClickReturnValue(), 53.0);

    const auto position = juce::Point<float> (100.0f, 18.0f);
    const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);

    slider.mouseDoubleClick (velmarr::test::makeMouseEvent (slider, position));
    EXPECT_EQ (reported, (std::vector<TempoToCcSettings> { { 53, 180 } }));

    // setValue to 150 reports { 150, 277 } first. The Ctrl press and release then go back to 53,
    // which is reported as the third entry.
    slider.setValue (150, juce::sendNotificationSync);
    slider.mouseDown (velmarr::test::makeMouseEvent (slider, position, ctrl));
    slider.mouseUp (velmarr::test::makeMouseEvent (slider, position, juce::ModifierKeys::ctrlModifier));

    EXPECT_EQ (reported, (std::vector<TempoToCcSettings> { { 53, 180 }, { 150, 277 }, { 53, 180 } }));
    EXPECT_EQ (popup.getSettings(), (TempoToCcSettings { 53, 180 }));
}

TEST (TempoPopup, TestButtonEnabledOnlyWithADetectedTempo)
{
    int tests = 0;

    // Whether the button is enabled depends only on whether a tempo is present. The 0 passed below
    // still counts as a detected tempo.
    TempoRangeSliderComponent withoutTempo ({ 53, 180 }, std::nullopt, nullptr, [&] { ++tests; });
    EXPECT_FALSE (withoutTempo.getTestButton().isEnabled());

    TempoRangeSliderComponent withTempo ({ 53, 180 }, 0, nullptr, [&] { ++tests; });
    EXPECT_TRUE (withTempo.getTestButton().isEnabled());
    EXPECT_EQ (withTempo.getTestButton().getButtonText(), "Test");
    EXPECT_EQ (withTempo.getTestButton().getTooltip(), "Send the currently detected tempo as CC 127 on MIDI channel 10");

    withTempo.getTestButton().onClick();
    EXPECT_EQ (tests, 1);
}

TEST (TempoPopup, LayoutAtItsFixedSize)
{
    TempoRangeSliderComponent popup ({ 53, 180 }, std::nullopt, nullptr, nullptr);
    // The popup sizes itself at construction. The text area ends at 16 + 226 = 242, a gap of 12
    // puts the 54-wide button at 254, and that leaves 12 to 320. The slider keeps 20 on each side.
    ASSERT_EQ (popup.getWidth(), 320);
    ASSERT_EQ (popup.getHeight(), 82);

    EXPECT_EQ (TempoRangeSliderComponent::getTextArea (320, 82), juce::Rectangle<int> (16, 10, 226, 24));
    EXPECT_EQ (popup.getTestButton().getBounds(), juce::Rectangle<int> (254, 8, 54, 24));
    EXPECT_EQ (popup.getSlider().getBounds(), juce::Rectangle<int> (20, 38, 280, 36));

    // Too small to fit: the slider and button sizes drop to zero instead of going negative.
    popup.setSize (20, 16);
    EXPECT_EQ (popup.getSlider().getHeight(), 0);
    EXPECT_EQ (popup.getSlider().getWidth(), 0);
    EXPECT_EQ (popup.getTestButton().getBounds(), juce::Rectangle<int> (12, 8, 0, 0));
}

//==============================================================================
TEST (TempoDisplay, TextIsAtLeastThreeDigitsOrDashes)
{
    struct Case
    {
        std::optional<int> bpm;
        const char* text;
    };
    // Tempos below 100 are zero-padded to three digits, no tempo shows three dashes, and four
    // digits are kept whole.
    for (const auto& c : { Case { std::nullopt, "---" }, Case { 0, "000" }, Case { 95, "095" },
                           Case { 120, "120" }, Case { 1234, "1234" } })
        EXPECT_EQ (velmarr::makeTempoDisplayText (c.bpm), c.text);
}

TEST (TempoDisplay, ReadoutFontKeepsEveryDigitTheSameWidth)
{
    const auto font = velmarr::makeTempoDisplayFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 24.0f);

    // The preferred typeface is used when it is installed. Otherwise the platform's default
    // monospaced one is used.
    const auto names = juce::Font::findAllTypefaceNames();
    if (names.contains ("Monaco"))
        EXPECT_EQ (font.getTypefaceName(), "Monaco");
    else
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());

    const auto widthOfZeros = juce::GlyphArrangement::getStringWidth (font, "000");
    EXPECT_GT (widthOfZeros, 0.0f);

    // Dashes are included because the no-tempo text must take the same width as a number, so the
    // readout does not shift.
    for (auto digits : { "111", "888", "---", "095", "173" })
        EXPECT_NEAR (juce::GlyphArrangement::getStringWidth (font, digits), widthOfZeros, 0.01f) << digits;
}

} // namespace
