#pragma once

// The window's content: the main component and the translator view that lays
// out the menu bar, the table, Incoming messages and the Master Keyboard channels.

#include "dialogs/VelmarrUpdateAvailablePanel.h"
#include "look/VelmarrLookAndFeel.h"
#include "session/TranslatorSession.h"
#include "update/UpdateCheck.h"
#include "view/MidiTranslatorView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace velmarr
{

/** The transform that shows the translator view, laid out at its design size,
    as large as fits into width × height and centred; nothing for an empty size.
*/
std::optional<juce::AffineTransform> computeTranslatorViewTransform (int width, int height);

//==============================================================================
/** The main window's content: the translator session, its view scaled to the
    window, and the update notice over both. The session opens the devices and
    translates; the view shows it; the update check runs two seconds after start.
*/
class MainComponent final : public juce::Component,
                            private juce::ComponentListener
{
public:
    static constexpr int designWidth = designSize::width;
    static constexpr int designHeight = designSize::height;

    explicit MainComponent (TranslatorSession::Options = {});
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Keys that reach the window with no control to take them go to the view. */
    bool keyPressed (const juce::KeyPress&) override;

    TranslatorSession& getSession() noexcept { return session; }
    MidiTranslatorView& getTranslatorView() noexcept { return translatorView; }
    VelmarrUpdateAvailablePanel& getUpdatePanel() noexcept { return updatePanel; }

    /** The tooltip window, which exists only while the content is showing and
        the pointer is over it: its timers (it looks for the pointer eight times a
        second, and the desktop ten times) never run for a window hidden in the
        tray, nor for a shown window the pointer is away from.
    */
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    /** Asks the vendor's web site for a newer version; shows the notice when there is one. */
    void startVersionCheck();

    /** Milliseconds after start at which the update check runs. */
    static constexpr int versionCheckDelayMs = 2000;

    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    /** Shows the view's title on the window that holds the content, and makes
        or drops the tooltip window as the content shows or hides and the
        pointer comes or goes.
    */
    void followWindow();

    bool pointerInside = false;

    VelmarrLookAndFeel lookAndFeel;
    TranslatorSession session;
    MidiTranslatorView translatorView { session };
    VelmarrUpdateAvailablePanel updatePanel;
    UpdateCheck updateCheck;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::Component::SafePointer<juce::Component> watchedWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

} // namespace velmarr
