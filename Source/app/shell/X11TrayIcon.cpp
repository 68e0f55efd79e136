/*
 * Shows the tray icon as an X11 window on a connection of its own. The window is docked into a
 * system tray through the tray protocol and XEmbed when a tray owns the screen's selection;
 * otherwise it is mapped as a small undecorated window. Impl opens the connection, rebuilds the
 * window whenever a tray appears or goes away, and reads its events when the connection's socket
 * becomes readable. The icon comes from the caller's painter in the current glyph colour. draw
 * scales it to the window and puts it there either with alpha or as solid points over the tray's
 * own background.
 */
#include "shell/X11TrayIcon.h"

#include "shell/TrayIconLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

 #include <cstdlib>
 #include <optional>
 #include <unistd.h>
 #include <vector>

 #include <X11/Xatom.h>
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>

namespace velmarr
{

namespace
{
    // The system tray protocol's dock request, and the XEmbed flag that asks the
    // embedder to map the window.
    constexpr long requestDock = 0;
    constexpr long xembedMapped = 1;

    // The size a tray is told it should at least give the icon (GNOME and Xfce
    // otherwise make it one pixel wide), and the size of the plain window shown
    // without a tray.
    constexpr int minimumIconSize = 22;
    constexpr int plainWindowSize = 32;
}

// Holds the connection, the window, the glyph colour and the painted icon; rebuild, draw and the
// event handlers all read and change this shared state.
struct X11TrayIcon::Impl
{
    // glyph is declared before icon, so its white default is already set when the painter first
    // paints icon here.
    Impl (X11TrayIcon& ownerIn, IconPainter painterIn)
        : owner (ownerIn), painter (std::move (painterIn)), icon (painter (glyph))
    {
        // The framework's X connection first: it installs the process's X error
        // handlers, which then cover this connection too (a request on a tray
        // that just went away must not end the application).
        juce::Desktop::getInstance().getDisplays();

        // This connection is read only by processEvents, so none of its events reach the
        // framework's own event handling.
        display = XOpenDisplay (nullptr);

        // Without a display no window is ever made; the destructor and isDocked both check display
        // for this case.
        if (display == nullptr)
            return;

        screen = DefaultScreen (display);
        root = RootWindow (display, screen);

        // The tray selection is named per screen, for example _NET_SYSTEM_TRAY_S0 on screen 0.
        const auto selectionName = "_NET_SYSTEM_TRAY_S" + juce::String (screen);
        atoms.selection = XInternAtom (display, selectionName.toRawUTF8(), False);
        atoms.opcode = XInternAtom (display, "_NET_SYSTEM_TRAY_OPCODE", False);
        atoms.visual = XInternAtom (display, "_NET_SYSTEM_TRAY_VISUAL", False);
        atoms.colours = XInternAtom (display, "_NET_SYSTEM_TRAY_COLORS", False);
        atoms.manager = XInternAtom (display, "MANAGER", False);
        atoms.xembedInfo = XInternAtom (display, "_XEMBED_INFO", False);
        atoms.pid = XInternAtom (display, "_NET_WM_PID", False);
        atoms.motifHints = XInternAtom (display, "_MOTIF_WM_HINTS", False);
        atoms.state = XInternAtom (display, "_NET_WM_STATE", False);
        atoms.skipTaskbar = XInternAtom (display, "_NET_WM_STATE_SKIP_TASKBAR", False);
        atoms.skipPager = XInternAtom (display, "_NET_WM_STATE_SKIP_PAGER", False);

        // A tray that starts later announces itself to the root window.
        XSelectInput (display, root, StructureNotifyMask);

        // rebuild uses the atoms and the root's event selection set above, so it has to come after
        // them.
        rebuild();

        juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display), [this] (int) { processEvents(); });

        // Replies read while docking may have brought events along.
        processEvents();
    }

    ~Impl()
    {
        if (display == nullptr)
            return;

        // The callback is removed before the display is closed, so processEvents never runs on a
        // closed connection.
        juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
        destroyWindow();
        XCloseDisplay (display);
    }

    //==========================================================================
    // A new window for the tray there is now (or for none): the visual a tray
    // asks for can only be chosen when the window is made.
    void rebuild()
    {
        // destroyWindow also clears manager, so a tray that has gone away is never sent anything
        // again.
        destroyWindow();

        // The grab keeps the selection owner from ending between reading it and selecting its
        // StructureNotify, so its DestroyNotify cannot be missed.
        XGrabServer (display);
        manager = XGetSelectionOwner (display, atoms.selection);

        if (manager != None)
            XSelectInput (display, manager, StructureNotifyMask);

        XUngrabServer (display);

        // traysVisual hands over an XVisualInfo that createWindow frees.
        createWindow (manager != None ? traysVisual() : nullptr);
        trayForeground = manager != None ? traysForeground() : std::nullopt;
        // Only the tray's foreground is known at this point; without one the glyph is white, and
        // draw may change it after reading the real background.
        useGlyph (chooseTrayGlyphColour (trayForeground, std::nullopt));

        if (manager != None)
        {
            // The dock request: an opcode message to the manager carrying the time, the request
            // code and the window to embed.
            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = manager;
            event.xclient.message_type = atoms.opcode;
            event.xclient.format = 32;
            event.xclient.data.l[0] = CurrentTime;
            event.xclient.data.l[1] = requestDock;
            event.xclient.data.l[2] = (long) window;
            XSendEvent (display, manager, False, NoEventMask, &event);
        }
        else
        {
            // Without a tray the window is shown as a top-level window, so the icon can still be
            // clicked.
            XMapRaised (display, window);
        }

        // Sends the queued requests now rather than whenever the next events are read.
        XFlush (display);
    }

    // The visual the tray asks its icons to use, from the manager's visual property. It is null
    // when the property is missing or not a single 32-bit visual id, and the caller frees it.
    XVisualInfo* traysVisual()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        XVisualInfo* result = nullptr;

        if (XGetWindowProperty (display, manager, atoms.visual, 0, 1, False, XA_VISUALID, &type, &format,
                                &count, &remaining, &data)
                == Success
            && data != nullptr && type == XA_VISUALID && format == 32 && count == 1)
        {
            XVisualInfo wanted {};
            // With format 32, Xlib hands back each item as a long, so the id is read as an
            // unsigned long.
            wanted.visualid = (VisualID) * reinterpret_cast<unsigned long*> (data);
            wanted.screen = screen;
            int matches = 0;
            result = XGetVisualInfo (display, VisualIDMask | VisualScreenMask, &wanted, &matches);
        }

        if (data != nullptr)
            XFree (data);

        return result;
    }

    /** The foreground colour the tray names, if it does: the first three of
        its twelve 16-bit colour values.
    */
    std::optional<juce::Colour> traysForeground()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        std::optional<juce::Colour> result;

        // Asks for up to twelve values but needs only three: the foreground's red, green and blue.
        if (XGetWindowProperty (display, manager, atoms.colours, 0, 12, False, XA_CARDINAL, &type, &format,
                                &count, &remaining, &data)
                == Success
            && data != nullptr && type == XA_CARDINAL && format == 32 && count >= 3)
        {
            const auto* values = reinterpret_cast<const unsigned long*> (data);
            // Each value is 16-bit and its top byte becomes the 8-bit channel, so 0xFFFF gives 255
            // and 0x8000 gives 128.
            const auto byte = [] (unsigned long v) { return (juce::uint8) ((v & 0xFFFF) >> 8); };
            result = juce::Colour (byte (values[0]), byte (values[1]), byte (values[2]));
        }

        if (data != nullptr)
            XFree (data);

        return result;
    }

    void useGlyph (juce::Colour colour)
    {
        // The painter runs only when the colour really changes, not on every draw.
        if (colour == glyph)
            return;

        glyph = colour;
        icon = painter (glyph);
    }

    /** The tray's background behind the window, read from its middle; only for
        a window whose background is its parent's (no alpha channel).
    */
    std::optional<juce::Colour> backgroundBehind()
    {
        // Reads a single pixel from the window's middle; after the clear in draw it shows the
        // parent's background.
        auto* image = XGetImage (display, window, width / 2, height / 2, 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return std::nullopt;

        const auto pixel = XGetPixel (image, 0, 0);
        XDestroyImage (image);

        const auto channel = [pixel] (unsigned long mask) {
            // A zero mask returns early, because otherwise the search for the lowest set bit below
            // would never end.
            if (mask == 0)
                return (juce::uint8) 0;

            auto shift = 0;

            while (((mask >> shift) & 1) == 0)
                ++shift;

            const auto maximum = mask >> shift;
            // Scales the field to 0–255: a mask of 0xF800 gives a shift of 11 and a maximum of 31,
            // so a field of 31 becomes 255.
            return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
        };

        return juce::Colour (channel (windowVisual->red_mask), channel (windowVisual->green_mask),
                             channel (windowVisual->blue_mask));
    }

    /** The pixel value of a colour in the window's (true-colour) visual. */
    unsigned long pixelOf (juce::Colour colour) const
    {
        const auto channel = [] (juce::uint8 value, unsigned long mask) {
            if (mask == 0)
                return 0ul;

            auto shift = 0;

            while (((mask >> shift) & 1) == 0)
                ++shift;

            // The inverse of the scaling in backgroundBehind: 255 with a mask of 0xF800 gives 31
            // << 11.
            return (((unsigned long) value * (mask >> shift) / 255) << shift) & mask;
        };

        return channel (colour.getRed(), windowVisual->red_mask) | channel (colour.getGreen(), windowVisual->green_mask)
               | channel (colour.getBlue(), windowVisual->blue_mask);
    }

    void createWindow (XVisualInfo* visualInfo)
    {
        XSetWindowAttributes attributes {};
        unsigned long mask = CWEventMask | CWBorderPixel;
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask;
        attributes.border_pixel = 0;

        auto* visual = DefaultVisual (display, screen);
        auto depth = DefaultDepth (display, screen);
        // Only a 32-bit visual from the tray gives a window with alpha; any other visual the tray
        // names is dropped in favour of the default one.
        seeThrough = visualInfo != nullptr && visualInfo->depth == 32;

        if (seeThrough)
        {
            visual = visualInfo->visual;
            depth = visualInfo->depth;
            // A window whose depth may differ from its parent's needs a colormap and a border
            // pixel of its own, or X rejects it; CWBorderPixel is set for this reason.
            colormap = XCreateColormap (display, root, visual, AllocNone);
            attributes.colormap = colormap;
            // Pixel 0 is fully transparent in a 32-bit visual, so the window stays empty until the
            // icon is put on it.
            attributes.background_pixel = 0;
            mask |= CWColormap | CWBackPixel;
        }
        else
        {
            // The tray's own background shows through where the icon is not drawn.
            attributes.background_pixmap = ParentRelative;
            mask |= CWBackPixmap;
        }

        if (visualInfo != nullptr)
            XFree (visualInfo);

        // Kept for drawing, because the layout of image pixels and colour values depends on it.
        windowVisual = visual;
        window = XCreateWindow (display, root, 0, 0, plainWindowSize, plainWindowSize, 0, depth, InputOutput,
                                visual, mask, &attributes);
        // The tray may resize the window; ConfigureNotify keeps width and height up to date.
        width = height = plainWindowSize;

        // XEmbed, version 0: the tray maps the window once it has taken it.
        const long xembedInfo[] { 0, xembedMapped };
        XChangeProperty (display, window, atoms.xembedInfo, atoms.xembedInfo, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (xembedInfo), 2);

        const long pid = (long) ::getpid();
        XChangeProperty (display, window, atoms.pid, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&pid), 1);

        if (auto* hints = XAllocSizeHints())
        {
            hints->flags = PMinSize;
            hints->min_width = hints->min_height = minimumIconSize;
            // The minimum size hint is the size the tray is told to give the icon at least.
            XSetWMNormalHints (display, window, hints);
            XFree (hints);
        }

        // Shown as a plain window (no tray): no frame, and not in task bars or pagers.
        const long motifHints[] { 2 /* decorations given */, 0, 0 /* none */, 0, 0 };
        XChangeProperty (display, window, atoms.motifHints, atoms.motifHints, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (motifHints), 5);

        const long states[] { (long) atoms.skipTaskbar, (long) atoms.skipPager };
        // Asks window managers to leave the plain window out of task bars and pagers.
        XChangeProperty (display, window, atoms.state, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (states), 2);

        if (auto* classHint = XAllocClassHint())
        {
            char name[] = "velmarr", className[] = "Velmarr";
            classHint->res_name = name;
            classHint->res_class = className;
            // Gives the window a name and class, so the window manager can tell it apart from the
            // application's other windows.
            XSetClassHint (display, window, classHint);
            XFree (classHint);
        }
    }

    // Frees the window and its colormap, if any; with manager cleared as well, isDocked reports
    // false until rebuild finds a tray.
    void destroyWindow()
    {
        if (window != None)
            XDestroyWindow (display, window);

        if (colormap != None)
            XFreeColormap (display, colormap);

        window = None;
        colormap = None;
        manager = None;
    }

    //==========================================================================
    void processEvents()
    {
        // Drains every queued event, so that one readable callback handles all that arrived.
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            handle (event);
        }
    }

    void handle (const XEvent& event)
    {
        switch (event.type)
        {
            case Expose:
                // A count of 0 marks the last Expose of a series, so the window is drawn once per
                // series.
                if (event.xexpose.window == window && event.xexpose.count == 0)
                    draw();
                break;

            case ConfigureNotify:
                if (event.xconfigure.window == window
                    && (event.xconfigure.width != width || event.xconfigure.height != height))
                {
                    width = event.xconfigure.width;
                    height = event.xconfigure.height;
                    // A width and height of 0 clear to the window's edges, and True produces an
                    // Expose, so the icon is redrawn at the new size.
                    XClearArea (display, window, 0, 0, 0, 0, True);
                }
                break;

            case ButtonRelease:
                // Acts on release and only for buttons 1 to 3, so the wheel buttons (4 and up) do
                // not open the menu.
                if (event.xbutton.window == window && event.xbutton.button <= Button3 && owner.onClick != nullptr)
                    owner.onClick ({ event.xbutton.x_root, event.xbutton.y_root });
                break;

            case ClientMessage:
                // A tray started: dock in it.
                if (event.xclient.window == root && event.xclient.message_type == atoms.manager
                    && (Atom) event.xclient.data.l[1] == atoms.selection)
                    rebuild();
                break;

            case DestroyNotify:
                // The tray ended: the icon stays reachable as a plain window, and
                // docks again when a tray comes back.
                if (manager != None && event.xdestroywindow.window == manager)
                    rebuild();
                break;

            default:
                break;
        }
    }

    //==========================================================================
    void draw()
    {
        // With no alpha, no colour named by the tray and a true-colour visual, the glyph follows
        // the real background; the clear paints that background in before it is read.
        if (! seeThrough && ! trayForeground.has_value() && windowVisual != nullptr && windowVisual->c_class == TrueColor)
        {
            XClearWindow (display, window);
            useGlyph (chooseTrayGlyphColour (std::nullopt, backgroundBehind()));
        }

        // The icon is a square the size of the window's shorter side, centred: a 48 × 24 window
        // gets a 24-pixel icon at left 12, top 0.
        const auto size = juce::jmax (1, juce::jmin (width, height));
        // No rescale when the size already matches the painted image, as with the 32-pixel
        // default.
        const auto scaled = size == icon.getWidth() ? icon : icon.rescaled (size, size, juce::Graphics::highResamplingQuality);
        const auto left = (width - size) / 2, top = (height - size) / 2;

        if (seeThrough)
        {
            // Zeroed memory, so any pixel left unset stays transparent.
            auto* pixels = static_cast<char*> (std::calloc ((size_t) (size * size), 4));
            auto* image = XCreateImage (display, windowVisual, 32, ZPixmap, 0, pixels, (unsigned) size, (unsigned) size, 32, 0);

            if (image == nullptr)
            {
                std::free (pixels);
                return;
            }

            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    // Premultiplied, as a compositing tray expects.
                    const auto c = scaled.getPixelAt (x, y);
                    const auto a = (unsigned long) c.getAlpha();
                    const auto premultiplied = [a] (juce::uint8 v) { return (unsigned long) v * a / 255; };
                    // Packs alpha, red, green and blue into the 32-bit pixel; white at alpha 128
                    // gives each colour channel 255 × 128 / 255 = 128.
                    XPutPixel (image, x, y, (a << 24) | (premultiplied (c.getRed()) << 16) | (premultiplied (c.getGreen()) << 8) | premultiplied (c.getBlue()));
                }

            auto gc = XCreateGC (display, window, 0, nullptr);
            XClearWindow (display, window);
            XPutImage (display, window, gc, image, 0, 0, left, top, (unsigned) size, (unsigned) size);
            XFreeGC (display, gc);
            XDestroyImage (image); // frees the pixels too
        }
        else
        {
            // Without an alpha channel: the icon's covered pixels over the tray's
            // background, the socket in its colour and the outline in the other.
            std::vector<XPoint> glyphPoints, outlinePoints;
            const auto glyphIsLight = glyph.getPerceivedBrightness() >= 0.5f;

            // Pixels at least half covered become solid points, and the rest are left out. Each
            // point goes to the glyph or the outline set by which side of 0.5 its brightness falls
            // on, compared with the glyph's.
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (const auto c = scaled.getPixelAt (x, y); c.getAlpha() >= 128)
                        (((c.getPerceivedBrightness() >= 0.5f) == glyphIsLight) ? glyphPoints : outlinePoints)
                            .push_back ({ (short) (left + x), (short) (top + y) });

            auto gc = XCreateGC (display, window, 0, nullptr);
            const auto trueColour = windowVisual != nullptr && windowVisual->c_class == TrueColor;
            XClearWindow (display, window);

            if (! outlinePoints.empty())
            {
                const auto outline = glyphIsLight ? juce::Colour (0xFF141414u) : juce::Colour (0xFFF0F0F0u);
                // On a visual that is not true-colour, black and white pixels are used instead of
                // the exact outline and glyph colours.
                XSetForeground (display, gc, trueColour ? pixelOf (outline) : (glyphIsLight ? BlackPixel (display, screen) : WhitePixel (display, screen)));
                XDrawPoints (display, window, gc, outlinePoints.data(), (int) outlinePoints.size(), CoordModeOrigin);
            }

            if (! glyphPoints.empty())
            {
                XSetForeground (display, gc, trueColour ? pixelOf (glyph) : (glyphIsLight ? WhitePixel (display, screen) : BlackPixel (display, screen)));
                XDrawPoints (display, window, gc, glyphPoints.data(), (int) glyphPoints.size(), CoordModeOrigin);
            }

            XFreeGC (display, gc);
        }

        XFlush (display);
    }

    //==========================================================================
    X11TrayIcon& owner;
    IconPainter painter;
    juce::Colour glyph = juce::Colours::white;
    std::optional<juce::Colour> trayForeground;
    juce::Image icon;

    Display* display = nullptr;
    int screen = 0;
    ::Window root = None, window = None, manager = None;
    Colormap colormap = None;
    Visual* windowVisual = nullptr;
    bool seeThrough = false;
    int width = 0, height = 0;

    struct
    {
        Atom selection = None, opcode = None, visual = None, colours = None, manager = None, xembedInfo = None, pid = None;
        Atom motifHints = None, state = None, skipTaskbar = None, skipPager = None;
    } atoms;
};

// Impl does all the work; it gets the owner so that clicks can reach onClick.
X11TrayIcon::X11TrayIcon (IconPainter painter) : impl (std::make_unique<Impl> (*this, std::move (painter)))
{
}

juce::Colour X11TrayIcon::getGlyphColour() const noexcept
{
    return impl->glyph;
}

X11TrayIcon::~X11TrayIcon() = default;

bool X11TrayIcon::isDocked() const noexcept
{
    // Docked means rebuild found a tray the last time it ran; with no display the icon is never
    // docked.
    return impl->display != nullptr && impl->manager != None;
}

unsigned long X11TrayIcon::getWindowId() const noexcept
{
    // None while there is no window, for example when no display could be opened.
    return impl->window;
}

} // namespace velmarr

#endif
