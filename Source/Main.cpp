/*
 * Runs the application: it picks the MIDI device layer from the command line, then creates the
 * embedded fonts, a handler that turns quit signals into a quit request, and the main window. If
 * the device layer cannot be chosen, the error goes to standard error and the application quits
 * with code 1 before anything else is made. Both a quit signal and the window's close button lead
 * to `systemRequestedQuit()`. `shutdown()` destroys the objects in the reverse order of their
 * creation and then clears the device layer.
 */
#include "midi/MidiDeviceLayer.h"
#include "shell/QuitSignals.h"
#include "shell/WindowChromeLookAndFeel.h"
#include "ui/EmbeddedFonts.h"
#include "ui/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

class VelmarrApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override     { return "Velmarr"; }
    const juce::String getApplicationVersion() override  { return "1.1.0"; }
    bool moreThanOneInstanceAllowed() override            { return false; }

    void initialise (const juce::String& commandLine) override
    {
        // Virtual MIDI devices instead of the system's: see docs/virtual-midi.md.
        if (const auto error = velmarr::chooseMidiDeviceLayer (commandLine))
        {
            std::cerr << error->toStdString() << std::endl;
            // Nothing else has been created yet, so `shutdown()` only resets empty pointers and
            // clears the device layer.
            setApplicationReturnValue (1);
            quit();
            return;
        }

        fonts = std::make_unique<velmarr::EmbeddedFonts>();
        quitSignals = std::make_unique<velmarr::app::QuitSignalHandler> ([this] { systemRequestedQuit(); });

        // Until the tray icon can bring a hidden window back, closing the window
        // ends the application rather than leaving it running out of reach.
        mainWindow = std::make_unique<MainWindow> (getApplicationName(), [this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        // Reverse of the creation order in `initialise()`: the window first, the signal handler
        // next, the fonts last, then the device layer.
        mainWindow = nullptr;
        quitSignals = nullptr;
        fonts = nullptr;
        velmarr::setMidiDeviceLayer (nullptr);
    }

    void systemRequestedQuit() override
    {
        quit();
    }

    // Runs in the one allowed instance when a second start is made; `mainWindow` is null if
    // `initialise()` stopped early, and then nothing is shown.
    void anotherInstanceStarted (const juce::String&) override
    {
        if (mainWindow != nullptr)
        {
            mainWindow->setVisible (true);
            mainWindow->toFront (true);
        }
    }

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        // The title bar is drawn by the shared chrome look rather than the system, 32 pixels high,
        // with all buttons on the right (false means not on the left); centring uses the size that
        // the owned content gave the window.
        MainWindow (const juce::String& name, std::function<void()> closeCallback)
            : DocumentWindow (name, juce::Colour (0xFF141414), DocumentWindow::allButtons, true),
              onCloseRequested (std::move (closeCallback))
        {
            setLookAndFeel (&velmarr::windowChromeLookAndFeel());
            setUsingNativeTitleBar (false);
            setTitleBarHeight (32);
            setTitleBarButtonsRequired (DocumentWindow::allButtons, false);
            setColour (DocumentWindow::textColourId, juce::Colour (0xFFCCCCCC));

            setContentOwned (new MainComponent(), true);
            setResizable (true, true);
            centreWithSize (getWidth(), getHeight());
            setVisible (true);
        }

        // Drops the pointer to the shared look before the window is destroyed.
        ~MainWindow() override
        {
            setLookAndFeel (nullptr);
        }

        // With no callback given, the close button does nothing.
        void closeButtonPressed() override
        {
            if (onCloseRequested != nullptr)
                onCloseRequested();
        }

    private:
        std::function<void()> onCloseRequested;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    // These are reset explicitly in `shutdown()`; any left at destruction go in reverse
    // declaration order.
    std::unique_ptr<velmarr::EmbeddedFonts> fonts;
    std::unique_ptr<velmarr::app::QuitSignalHandler> quitSignals;
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (VelmarrApplication)
