/*
 * Tests MidiChannelFilterPanel: sixteen toggle buttons for channels 1 to 16, whose clicks flip the
 * panel's listening flags and report the channel and new state through onChannelToggled.
 * setListeningChannels pushes flags from the owner into the buttons without any report.
 * computeLayout places the title and buttons for a size, and resized applies that layout to the
 * buttons. The flag arrays index channel n at n - 1 throughout.
 */
#include "MouseClicks.h"
#include "view/MidiChannelFilterPanel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
using velmarr::MidiChannelFilterPanel;
using velmarr::test::clickButton;

std::array<bool, 16> allOn()
{
    std::array<bool, 16> flags;
    flags.fill (true);
    return flags;
}

// Reads the buttons' toggle states into the same channel order as the panel's flags, so both can
// be compared with one array.
std::array<bool, 16> buttonStates (const MidiChannelFilterPanel& panel)
{
    std::array<bool, 16> states {};

    for (int channel = 1; channel <= 16; ++channel)
        states[(size_t) channel - 1] = panel.getChannelButton (channel)->getToggleState();

    return states;
}

struct FilterPanel : ::testing::Test
{
    // The size the panel has in the view; every click's report is recorded in order.
    FilterPanel()
    {
        panel.setSize (1237, 68);
        panel.onChannelToggled = [this] (int channel, bool on) { reports.emplace_back (channel, on); };
    }

    MidiChannelFilterPanel panel;
    std::vector<std::pair<int, bool>> reports;
};

TEST_F (FilterPanel, StartsWithSixteenNumberedButtonsAllOn)
{
    EXPECT_EQ (panel.getListeningChannels(), allOn());
    EXPECT_EQ (buttonStates (panel), allOn());

    for (int channel = 1; channel <= 16; ++channel)
    {
        auto* button = panel.getChannelButton (channel);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getButtonText(), juce::String (channel));
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getParentComponent(), &panel);
    }

    // Channels outside 1 to 16 have no button.
    EXPECT_EQ (panel.getChannelButton (0), nullptr);
    EXPECT_EQ (panel.getChannelButton (17), nullptr);
}

TEST_F (FilterPanel, ClickReportsTheButtonsOwnChannelAndNewState)
{
    // The last button is channel 16, not 15; the first is channel 1, not 0.
    clickButton (*panel.getChannelButton (16));
    clickButton (*panel.getChannelButton (1));
    clickButton (*panel.getChannelButton (16));

    // Channel 16 is clicked off then on again, so only channel 1 ends up off.
    const std::vector<std::pair<int, bool>> expected { { 16, false }, { 1, false }, { 16, true } };
    EXPECT_EQ (reports, expected);

    auto flags = allOn();
    flags[0] = false;
    EXPECT_EQ (panel.getListeningChannels(), flags);
    EXPECT_EQ (buttonStates (panel), flags);
}

TEST_F (FilterPanel, ClickWithoutCallbackStillUpdatesTheFlags)
{
    panel.onChannelToggled = nullptr;
    clickButton (*panel.getChannelButton (9));

    // Index 8 is channel 9: the flag changes even with no one to report to.
    EXPECT_FALSE (panel.getListeningChannels()[8]);
}

TEST_F (FilterPanel, SetListeningChannelsShowsTheFlagsAndNeverCallsBack)
{
    auto flags = allOn();
    // Channels 1, 10 and 16 off.
    flags[0] = flags[9] = flags[15] = false;

    panel.setListeningChannels (flags);
    EXPECT_EQ (panel.getListeningChannels(), flags);
    EXPECT_EQ (buttonStates (panel), flags);

    panel.setListeningChannels (allOn());
    EXPECT_EQ (buttonStates (panel), allOn());
    EXPECT_TRUE (reports.empty());

    // A click after a push from the owner reports from the pushed state.
    panel.setListeningChannels (flags);
    clickButton (*panel.getChannelButton (10));
    ASSERT_EQ (reports.size(), 1u);
    // Channel 10 was off in the pushed flags, so the click turns it on and reports true.
    EXPECT_EQ (reports[0], std::make_pair (10, true));
}

TEST (FilterPanelLayout, ButtonsSitInOneRowRightOfTheTitle)
{
    struct Case
    {
        int width, height, titleWidth;
        juce::Rectangle<int> first, last;
    };

    for (const auto& c : {
             // The view's size: inner 1217 × 48, (1217 - 150 - 60) / 16 = 62 wide, 4 apart, centred.
             Case { 1237, 68, 150, { 160, 19, 62, 30 }, { 160 + 15 * 66, 19, 62, 30 } },
             // Lower than a button: the button takes the inner height.
             Case { 1237, 40, 150, { 160, 10, 62, 20 }, { 1150, 10, 62, 20 } },
             // 262 wide leaves (242 - 210) / 16 = 2 pixels a button; 261 only 1.
             Case { 262, 68, 150, { 160, 19, 2, 30 }, { 160 + 15 * 6, 19, 2, 30 } },
             Case { 261, 68, 150, { 160, 19, 1, 30 }, { 160 + 15 * 5, 19, 1, 30 } },
             // Narrower still: the quotient would be 0 or negative; it is raised to 1.
             Case { 200, 68, 150, { 160, 19, 1, 30 }, { 235, 19, 1, 30 } },
             Case { 100, 68, 80, { 90, 19, 1, 30 }, { 165, 19, 1, 30 } },
             Case { 0, 0, 0, { 10, 10, 1, 0 }, { 85, 10, 1, 0 } } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        // From the first case: the inner area is the size less 10 on each side; buttons start
        // after the title at 10 + 150 = 160, step by width plus 4, and take up to 30 pixels of
        // height, centred, so y = 10 + (48 - 30) / 2 = 19. The title is cut to the inner width and
        // never below 0, hence 80 at width 100 and 0 at width 0, where the step is 5 and the last
        // button sits at 10 + 15 * 5 = 85.
        const auto layout = MidiChannelFilterPanel::computeLayout (c.width, c.height);
        EXPECT_EQ (layout.titleWidth, c.titleWidth);
        EXPECT_EQ (layout.buttonBounds.front(), c.first);
        EXPECT_EQ (layout.buttonBounds.back(), c.last);
    }
}

TEST_F (FilterPanel, ResizedPlacesTheButtons)
{
    // Button n takes layout entry n - 1, the same order the flags use.
    const auto layout = MidiChannelFilterPanel::computeLayout (1237, 68);

    for (int channel = 1; channel <= 16; ++channel)
        EXPECT_EQ (panel.getChannelButton (channel)->getBounds(), layout.buttonBounds[(size_t) channel - 1]);
}

} // namespace
