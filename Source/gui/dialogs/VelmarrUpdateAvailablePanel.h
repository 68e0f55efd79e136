#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmarr
{

/** The overlay that announces a newer version: it dims the whole main window and
    shows a 460 × 230 card in its centre with the title "Update Available", the new
    and the running version, and the buttons "Close" and "Download".

    The main component keeps it at its own full size, hidden until showUpdate().
    Either button hides it again; "Download" then calls onDownload. The buttons are
    drawn by the main component's look and feel.
*/
class VelmarrUpdateAvailablePanel final : public juce::Component
{
public:
    static constexpr int cardWidth = 460;
    static constexpr int cardHeight = 230;

    VelmarrUpdateAvailablePanel();

    /** Sets "Version <latestVersion> is ready." and "You are currently using
        <currentVersion>.", then shows the panel in front and takes the keyboard focus.
    */
    void showUpdate (const juce::String& currentVersion, const juce::String& latestVersion);

    /** The card's top-left corner for the panel's current size. */
    juce::Point<int> getCardOrigin() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label titleLabel;
    juce::Label newVersionLabel;
    juce::Label currentVersionLabel;
    juce::TextButton closeButton { "Close" };
    juce::TextButton downloadButton { "Download" };

    /** Called after "Download" hid the panel; the main component opens the download address. */
    std::function<void()> onDownload;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarrUpdateAvailablePanel)
};

} // namespace velmarr
