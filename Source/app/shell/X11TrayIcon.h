#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

namespace velmarr
{

/** A tray icon for X11 desktops, drawn in a small native window of its own.

    It docks in any tray that follows the freedesktop.org system tray protocol,
    XEmbed trays included: the window announces itself as an XEmbed client, takes
    the visual the tray asks for (an ARGB one for a see-through icon), and docks
    again when a tray starts or restarts later. Without a tray it is shown as a
    small plain window, so that it can still be reached.

    Unlike a framework window it runs nothing on a timer: it draws only when the X
    server asks for it, and its events wake the message loop through the file
    descriptor of its own X connection. Message thread only.
*/
class X11TrayIcon
{
public:
    /** Draws the icon with the socket in the given colour. */
    using IconPainter = std::function<juce::Image (juce::Colour glyph)>;

    /** Opens its own connection to the display and docks (or shows) the icon.
        Without a display it does nothing.

        The icon's colour follows the tray: the foreground colour a tray names
        (_NET_SYSTEM_TRAY_COLORS), else, where the tray's background shows
        through the window, dark on a light background and white on a dark one
        (chooseTrayGlyphColour).
    */
    explicit X11TrayIcon (IconPainter);
    ~X11TrayIcon();

    /** Called with the pointer's screen position when a button is released over the icon. */
    std::function<void (juce::Point<int>)> onClick;

    /** True while a tray holds the icon. */
    bool isDocked() const noexcept;

    /** The socket's colour now. */
    juce::Colour getGlyphColour() const noexcept;

    /** The icon's native window (0 without a display). */
    unsigned long getWindowId() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace velmarr
