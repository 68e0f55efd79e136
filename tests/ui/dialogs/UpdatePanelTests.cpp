/*
 * Checks the update-available overlay panel on its own. It covers the panel's starting state and
 * texts, and where its fixed-size card and controls land for several panel sizes. It also covers
 * how showUpdate fills the two version labels, and how Close and Download hide the panel and call
 * onDownload. A last test paints the panel over a component drawn like the main window's
 * background and compares the result with a stored reference image.
 */
#include "ReferenceImages.h"
#include "dialogs/VelmarrUpdateAvailablePanel.h"
#include "look/AppTheme.h"
#include "look/VelmarrLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{

// A freshly built panel is hidden and not opaque, so whatever lies under it shows through, yet it
// still takes keyboard focus.
TEST (UpdatePanel, StartsHiddenTransparentAndFocusable)
{
    velmarr::VelmarrUpdateAvailablePanel panel;

    EXPECT_FALSE (panel.isVisible());
    EXPECT_FALSE (panel.isOpaque());
    EXPECT_TRUE (panel.getWantsKeyboardFocus());
    EXPECT_EQ (panel.titleLabel.getText(), "Update Available");
    EXPECT_EQ (panel.closeButton.getButtonText(), "Close");
    EXPECT_EQ (panel.downloadButton.getButtonText(), "Download");
}

TEST (UpdatePanel, CardIsCentredInTheMainWindow)
{
    struct Case
    {
        int width, height;
        juce::Point<int> card;
    };

    // 1253 × 834 is the main window's design size; odd leftovers truncate.
    for (const auto& c : { Case { 1253, 834, { 396, 302 } },
                           Case { 2506, 1668, { 1023, 719 } },
                           Case { 461, 231, { 0, 0 } },
                           Case { 400, 201, { -30, -14 } } })
    {
        velmarr::VelmarrUpdateAvailablePanel panel;
        panel.setSize (c.width, c.height);
        // Every control is placed relative to the card origin, so each case checks the same
        // offsets from a different origin.
        const auto x = c.card.x, y = c.card.y;

        // The card is 460 by 230. At 1253 by 834, (1253 - 460) / 2 = 396 and (834 - 230) / 2 =
        // 302. At 400 by 201, (201 - 230) / 2 = -14.5 truncates toward zero to -14, so a panel
        // smaller than the card pushes the card past its top-left corner.
        EXPECT_EQ (panel.getCardOrigin(), c.card);
        EXPECT_EQ (panel.titleLabel.getBounds(), juce::Rectangle<int> (x + 28, y + 28, 404, 34));
        EXPECT_EQ (panel.newVersionLabel.getBounds(), juce::Rectangle<int> (x + 28, y + 76, 404, 24));
        EXPECT_EQ (panel.currentVersionLabel.getBounds(), juce::Rectangle<int> (x + 28, y + 106, 404, 24));
        // The two 132-wide buttons sit 12 apart, with 92 on each side of the 460-wide card: 92 +
        // 132 + 12 + 132 + 92 = 460.
        EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (x + 92, y + 166, 132, 36));
        EXPECT_EQ (panel.downloadButton.getBounds(), juce::Rectangle<int> (x + 236, y + 166, 132, 36));
    }

    velmarr::VelmarrUpdateAvailablePanel panel;
    panel.setSize (1253, 834);
    // An absolute check at the design size: 396 + 92 = 488 and 302 + 166 = 468.
    EXPECT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (488, 468, 132, 36));
}

TEST (UpdatePanel, ShowUpdateSetsTheTextsAndShows)
{
    velmarr::VelmarrUpdateAvailablePanel panel;
    int labelChanges = 0;
    // Counts text-change notifications sent by the two version labels.
    struct Counter : juce::Label::Listener
    {
        int& count;
        explicit Counter (int& c) : count (c) {}
        void labelTextChanged (juce::Label*) override { ++count; }
    } counter (labelChanges);
    panel.newVersionLabel.addListener (&counter);
    panel.currentVersionLabel.addListener (&counter);

    // The first argument is the version in use and the second the new one, as the label texts
    // below show.
    panel.showUpdate ("1.1.0", "1.10");

    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.newVersionLabel.getText(), "Version 1.10 is ready.");
    EXPECT_EQ (panel.currentVersionLabel.getText(), "You are currently using 1.1.0.");
    // Both label texts are set without notifying their listeners.
    EXPECT_EQ (labelChanges, 0);

    panel.newVersionLabel.removeListener (&counter);
    panel.currentVersionLabel.removeListener (&counter);
}

TEST (UpdatePanel, CloseHidesAndDownloadHidesBeforeCallingBack)
{
    velmarr::VelmarrUpdateAvailablePanel panel;
    panel.setSize (1253, 834);
    int downloads = 0;
    bool visibleDuringDownload = true;
    // Records whether the panel was still visible at the moment the callback ran.
    panel.onDownload = [&] {
        ++downloads;
        visibleDuringDownload = panel.isVisible();
    };

    panel.showUpdate ("1.1.0", "1.2.0");
    // Calls the button's onClick directly, so no mouse event or message loop is needed.
    panel.closeButton.onClick();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (downloads, 0);

    panel.showUpdate ("1.1.0", "1.2.0");
    panel.downloadButton.onClick();
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (downloads, 1);
    // The panel is already hidden when onDownload runs, not hidden afterwards.
    EXPECT_FALSE (visibleDuringDownload);

    // Without a callback "Download" only hides.
    panel.onDownload = nullptr;
    panel.showUpdate ("1.1.0", "1.2.0");
    panel.downloadButton.onClick();
    EXPECT_FALSE (panel.isVisible());
}

TEST (UpdatePanel, PictureOverTheMainWindow)
{
    // The main window's background and look, with the panel covering it as it does there.
    velmarr::VelmarrLookAndFeel lookAndFeel;

    struct Window final : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (velmarr::colours::windowBackground);
            g.setColour (velmarr::colours::panelFill);
            g.fillRoundedRectangle ({ 8.0f, 8.0f, 1237.0f, 40.0f }, 6.0f);    // where the menu bar lies
            g.fillRoundedRectangle ({ 8.0f, 132.0f, 1237.0f, 547.0f }, 6.0f); // and the table
        }
    } window;

    window.setLookAndFeel (&lookAndFeel);
    window.setSize (1253, 834);

    velmarr::VelmarrUpdateAvailablePanel panel;
    window.addChildComponent (panel);
    // The panel fills the whole window, so its card is centred in 1253 by 834 as in the
    // card-position test.
    panel.setBounds (window.getLocalBounds());
    panel.showUpdate ("1.1.0", "1.2.0");

    EXPECT_TRUE (velmarr::test::matchesReference (velmarr::test::renderComponent (window), "update-panel"));

    window.setLookAndFeel (nullptr);
}

} // namespace
