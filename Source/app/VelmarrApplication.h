#pragma once

#include "look/AppTheme.h"
#include "shell/ContentAspectRatioConstrainer.h"
#include "shell/MainWindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmarr
{

class EmbeddedFonts;
class QuitSignalHandler;
class SystemTrayController;
class UserSingleInstance;

/** Velmarr: a tray application with one main window. Closing the window only
    hides it; the tray's "Setup" or a second start shows it again, and the
    tray's "Quit", the system's quit request, SIGINT, SIGTERM or SIGHUP end it.
*/
class VelmarrApplication final : public juce::JUCEApplication
{
public:
    VelmarrApplication();
    ~VelmarrApplication() override;

    const juce::String getApplicationName() override { return "Velmarr"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    static constexpr double contentAspectRatio = designSize::ratio;
    static constexpr int minimumWidth = 760, minimumHeight = 506, maximumSize = 4096;

    /** The main window: its own dark title bar, held to the content's ratio, and
        its position and size kept in the placement file.
    */
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        using WriteFunction = CoalescingPlacementWriter::Write;

        /** Placements go to the placement file unless another writer is given. */
        MainWindow (const juce::String& name, std::function<void()> onCloseRequested, WriteFunction writePlacement = {});

        /** A writer for the placement file, which tells the window how each write
            went: on the message thread, through onPlacementWritten.
        */
        WriteFunction writeToPlacementFile();
        ~MainWindow() override;

        void resized() override;
        void moved() override;
        void closeButtonPressed() override;

        /** Keys that no control took (nothing has the focus) go to the content. */
        bool keyPressed (const juce::KeyPress&) override;

        /** Owns the content, sets the resize corner and size limits, sizes and
            places the window from the placement file or the default rule, shows
            it and fits it to the ratio.
        */
        void showWithContent (juce::Component* content);

        /** Replaces the framework's resize corner with a WindowResizeCorner. */
        void useOwnResizeCorner();

        /** The first size and position, before the first show. */
        void restorePlacement();

        /** Takes the native frame into the limits and fits the width to the ratio, once, after the first show. */
        void applyFrameBorder();

        /** Hides the window and takes it off the desktop, so that its native window
            and everything that runs for it (repaints, the display's refresh) are gone
            while Velmarr waits in the tray. Its size, position and full-screen state
            are kept for showFromTray().
        */
        void hideToTray();

        /** Puts a window hidden by hideToTray() back on the desktop where it was,
            shows it and brings it to the front; shows and raises a window that is
            already on the desktop.
        */
        void showFromTray();

        /** Hands the bounds of the shown, not full-screen window to the placement writer. */
        void savePlacement();

        /** Waits until the last handed-over bounds are written. */
        void flushPlacement() { placementWriter.flush(); }

        ContentAspectRatioConstrainer constrainer { contentAspectRatio };
        std::function<void()> onCloseRequested;

        /** How a write to the placement file went (with the default writer only). */
        std::function<void (const juce::Result&)> onPlacementWritten;

    private:
        CoalescingPlacementWriter placementWriter;
        bool fullScreenWhenHidden = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    bool stopIfQuitWasSignalled();

    std::unique_ptr<QuitSignalHandler> quitSignals;
    std::unique_ptr<UserSingleInstance> singleInstance;
    std::unique_ptr<EmbeddedFonts> fonts;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<SystemTrayController> trayController;
};

} // namespace velmarr
