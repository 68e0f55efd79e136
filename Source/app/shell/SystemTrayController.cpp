#include "shell/SystemTrayController.h"

#include "shell/TrayIconLook.h"
#include "shell/X11TrayIcon.h"

#include "look/AppTheme.h"
#include "look/SharedLookAndFeel.h"

namespace velmarr
{

namespace
{
    const auto& menuBackground = colours::chrome::trayMenuBackground;
    const auto& menuText = colours::text;
    const auto& highlightedBackground = colours::chrome::trayMenuHighlight;
    const auto& highlightedText = colours::chrome::trayMenuHighlightText;
    const auto& menuOutline = colours::chrome::trayMenuOutline;

    class TrayMenuLookAndFeel final : public juce::LookAndFeel_V4
    {
    public:
        TrayMenuLookAndFeel()
        {
            auto scheme = getDarkColourScheme();
            scheme.setUIColour (ColourScheme::menuBackground, menuBackground);
            scheme.setUIColour (ColourScheme::outline, menuOutline);
            scheme.setUIColour (ColourScheme::highlightedText, highlightedText);
            scheme.setUIColour (ColourScheme::highlightedFill, highlightedBackground);
            scheme.setUIColour (ColourScheme::menuText, menuText);
            setColourScheme (scheme);

            setColour (juce::PopupMenu::backgroundColourId, menuBackground);
            setColour (juce::PopupMenu::textColourId, menuText);
            setColour (juce::PopupMenu::highlightedBackgroundColourId, highlightedBackground);
            setColour (juce::PopupMenu::highlightedTextColourId, highlightedText);
        }

        void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override
        {
            drawBackground (g, width, height);
        }

        void drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                 const juce::PopupMenu::Options&) override
        {
            drawBackground (g, width, height);
        }

        juce::Font getPopupMenuFont() override
        {
            return juce::Font (juce::FontOptions (16.0f));
        }

        int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override
        {
            return 1;
        }

    private:
        void drawBackground (juce::Graphics& g, int width, int height)
        {
            g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
            g.setColour (menuOutline);
            g.drawRect (0, 0, width, height, 1);
        }
    };
} // namespace

juce::LookAndFeel_V4& trayMenuLookAndFeel()
{
    // A tray menu still open at shutdown is closed before its look goes.
    return sharedLookAndFeel<TrayMenuLookAndFeel, OpenMenusAtShutdown::dismiss>();
}

#if JUCE_LINUX || JUCE_BSD
// The framework's tray window on X11 keeps a display-refresh timer running for as
// long as it exists, which wakes the whole application many times a second while
// it waits in the tray; it does not declare itself an XEmbed client either, which
// some trays require. The icon's own window does neither.
struct SystemTrayController::Icon
{
    explicit Icon (SystemTrayController& owner) : icon ([] (juce::Colour glyph) { return drawTrayIcon (glyph); })
    {
        icon.onClick = [&owner] (juce::Point<int>) { owner.showMenu(); };
    }

    X11TrayIcon icon;
};
#else
struct SystemTrayController::Icon final : public juce::SystemTrayIconComponent
{
    explicit Icon (SystemTrayController& ownerIn) : owner (ownerIn)
    {
        // macOS tints the template image (the plain glyph) to suit its menu bar;
        // elsewhere the outlined icon reads on light and dark trays alike.
        setIconImage (createTrayIconImage(), drawTrayIcon (juce::Colours::black, false));
        setIconTooltip ("Velmarr");
    }

    void mouseUp (const juce::MouseEvent&) override { owner.showMenu(); }

    SystemTrayController& owner;
};
#endif

SystemTrayController::SystemTrayController() : icon (std::make_unique<Icon> (*this))
{
}

SystemTrayController::~SystemTrayController()
{
    // A menu still open would call back into a controller that is gone.
    juce::PopupMenu::dismissAllActiveMenus();
}

juce::PopupMenu SystemTrayController::makeMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&trayMenuLookAndFeel());
    menu.addItem (trayMenuSetup, "Setup");
    menu.addItem (trayMenuPanic, "Panic");

    if (hasSongs != nullptr && hasSongs())
    {
        menu.addSeparator();
        menu.addItem (trayMenuNextSong, "Next song");
        menu.addItem (trayMenuPreviousSong, "Previous song");
    }

    menu.addSeparator();
    menu.addItem (trayMenuQuit, "Quit");
    return menu;
}

void SystemTrayController::handleMenuResult (int itemId)
{
    if (itemId == trayMenuSetup && onSetup != nullptr)
        onSetup();
    else if (itemId == trayMenuPanic && onPanic != nullptr)
        onPanic();
    else if (itemId == trayMenuQuit && onQuit != nullptr)
        onQuit();
    else if (itemId == trayMenuNextSong && onNextSong != nullptr)
        onNextSong();
    else if (itemId == trayMenuPreviousSong && onPreviousSong != nullptr)
        onPreviousSong();
}

void SystemTrayController::showMenu()
{
    makeMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                              [safeThis = juce::WeakReference<SystemTrayController> (this)] (int result) {
                                  if (safeThis != nullptr)
                                      safeThis->handleMenuResult (result);
                              });
}

juce::Image SystemTrayController::createTrayIconImage()
{
    return drawTrayIcon (juce::Colours::white);
}

} // namespace velmarr
