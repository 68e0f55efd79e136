#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace velmarr
{

/** Item ids of the tray menu (0 means the menu was dismissed). */
enum TrayMenuItem
{
    trayMenuSetup = 1,
    trayMenuQuit = 2,
    trayMenuPanic = 3,
    trayMenuNextSong = 4,
    trayMenuPreviousSong = 5
};

/** The tray icon: a white MIDI socket. Clicking it with either button opens a
    small dark menu with "Setup", "Panic" and "Quit", which call onSetup, onPanic
    and onQuit.

    On X11 the icon is a window of its own (see X11TrayIcon), elsewhere the
    framework's tray icon.
*/
class SystemTrayController final
{
public:
    SystemTrayController();
    ~SystemTrayController();

    /** Called when "Setup" is chosen. */
    std::function<void()> onSetup;

    /** Called when "Panic" is chosen. */
    std::function<void()> onPanic;

    /** Called when "Quit" is chosen. */
    std::function<void()> onQuit;

    /** Called when "Next song" or "Previous song" is chosen; the menu offers
        them only while hasSongs says there is a setlist.
    */
    std::function<void()> onNextSong, onPreviousSong;
    std::function<bool()> hasSongs;

    /** Opens the tray menu at the mouse position. */
    void showMenu();

    /** The tray menu, in the tray's look. */
    juce::PopupMenu makeMenu() const;

    /** Does what the chosen item says; 0 and unknown ids do nothing. */
    void handleMenuResult (int itemId);

    /** The icon as it starts: a 32 × 32 white socket ring with its key and five
        pins, outlined in near-black, transparent elsewhere (drawTrayIcon). On
        X11 the tray's colours may choose a dark socket instead.
    */
    static juce::Image createTrayIconImage();

private:
    struct Icon;
    std::unique_ptr<Icon> icon;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SystemTrayController)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SystemTrayController)
};

/** The shared look of the tray menu, created on first use (message thread only)
    and deleted when JUCE shuts down.
*/
juce::LookAndFeel_V4& trayMenuLookAndFeel();

} // namespace velmarr
