#include "VelmarrApplication.h"

#include "devices/virtual/VirtualMidiDevices.h"
#include "dialogs/TrayNotice.h"
#include "look/EmbeddedFonts.h"
#include "persistence/AppDataFolder.h"
#include "persistence/WindowPlacement.h"
#include "platform/QuitSignals.h"
#include "platform/StandardErrorReports.h"
#include "platform/UserSingleInstance.h"
#include "shell/SystemTrayController.h"
#include "shell/WindowChromeLookAndFeel.h"
#include "shell/WindowResizeCorner.h"
#include "view/MainComponent.h"

namespace velmarr
{

namespace
{
    constexpr int chromeTitleBarHeight = 32;

    // How long a second start keeps trying to reach a running instance that is
    // still starting or just ending.
    constexpr int handOverTimeoutMs = 5000;
}

VelmarrApplication::VelmarrApplication()
    // First of all, so that SIGINT, SIGTERM or SIGHUP at any moment of start-up ends
    // Velmarr through its normal quit path instead of killing it.
    : quitSignals (std::make_unique<QuitSignalHandler> ([this] { systemRequestedQuit(); }))
{
}

VelmarrApplication::~VelmarrApplication() = default;

bool VelmarrApplication::moreThanOneInstanceAllowed()
{
#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
    // JUCE's lock is shared by all users of the machine (on Windows a "Global\\"
    // mutex), and on Linux its hand-over does not reach a running instance:
    // initialise() keeps one instance per user instead.
    return true;
#else
    return false;
#endif
}

bool VelmarrApplication::stopIfQuitWasSignalled()
{
    if (! quitSignals->wasSignalled())
        return false;

    setApplicationReturnValue (0);
    quit();
    return true;
}

void VelmarrApplication::initialise (const juce::String& commandLine)
{
    StandardErrorReports::shared(); // its thread, before any other thread reports

#if JUCE_LINUX || JUCE_BSD || JUCE_WINDOWS
    singleInstance = std::make_unique<UserSingleInstance> (
        UserSingleInstance::defaultFolder(),
        UserSingleInstance::defaultBaseName (getAppDataFolder()));

    // A quit signal ends the wait for a running instance that does not answer.
    switch (singleInstance->start (commandLine, handOverTimeoutMs, [this] { return quitSignals->wasSignalled(); }))
    {
        case UserSingleInstance::Outcome::running:
            singleInstance->onAnotherInstanceStarted = [this] (const juce::String& otherCommandLine) {
                anotherInstanceStarted (otherCommandLine);
            };
            break;

        case UserSingleInstance::Outcome::handedOver:
            quit();
            return;

        case UserSingleInstance::Outcome::stopped:
            setApplicationReturnValue (0);
            quit();
            return;

        case UserSingleInstance::Outcome::noAnswer:
            reportToStandardError ("Velmarr is already running but does not answer.");
            setApplicationReturnValue (1);
            quit();
            return;
    }
#endif

    if (stopIfQuitWasSignalled())
        return;

    // Virtual MIDI devices instead of the system's: see docs/virtual-midi.md.
    if (const auto error = chooseMidiDeviceLayer (getCommandLineParameterArray()))
    {
        reportToStandardError (*error);
        setApplicationReturnValue (1);
        quit();
        return;
    }

    if (stopIfQuitWasSignalled())
        return;

    fonts = std::make_unique<EmbeddedFonts>();

    trayController = std::make_unique<SystemTrayController>();

    auto window = std::make_unique<MainWindow> (getApplicationName(), [this] {
        if (mainWindow == nullptr)
            return;

        mainWindow->hideToTray();

        // The first time, the user hears that Velmarr is still there and how to end it.
        if (auto* main = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
            tellAboutTrayOnce (main->getSession());
    });

    auto* content = new velmarr::MainComponent();

    // The placement file lies in the settings folder: the session tells the user
    // when writing there fails, whichever file it was. The window owns the
    // content and calls only while it exists.
    window->onPlacementWritten = [content] (const juce::Result& result) {
        content->getSession().noteSettingsWrite (getWindowPlacementFile(), result);
    };

    window->showWithContent (content);
    mainWindow = std::move (window);

    trayController->onSetup = [this] {
        if (mainWindow != nullptr)
            mainWindow->showFromTray();
    };

    trayController->onPanic = [this] {
        // The window, shown or hidden, says what was released when it is next seen.
        if (mainWindow != nullptr)
            if (auto* main = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
                main->getSession().panic();
    };

    trayController->onQuit = [this] { quit(); };

    const auto withSession = [this] (auto&& action) {
        if (mainWindow != nullptr)
            if (auto* main = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
                return action (main->getSession());

        return false;
    };

    trayController->hasSongs = [withSession] {
        return withSession ([] (TranslatorSession& s) { return ! s.getSetlist().isEmpty(); });
    };
    trayController->onNextSong = [withSession] { withSession ([] (TranslatorSession& s) { return s.nextSong(); }); };
    trayController->onPreviousSong = [withSession] { withSession ([] (TranslatorSession& s) { return s.previousSong(); }); };

    // A signal that came during the steps above is answered by the message
    // loop as soon as it runs.
}

void VelmarrApplication::shutdown()
{
    mainWindow = nullptr; // writes the last placement, closes the MIDI devices
    trayController = nullptr;
    singleInstance = nullptr;
    fonts = nullptr;
    setMidiDeviceLayer (nullptr);
}

void VelmarrApplication::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
        mainWindow->showFromTray();
}

void VelmarrApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
VelmarrApplication::MainWindow::MainWindow (const juce::String& name,
                                            std::function<void()> closeCallback,
                                            WriteFunction writePlacement)
    : DocumentWindow (name, colours::windowBackground, DocumentWindow::allButtons, true),
      onCloseRequested (std::move (closeCallback)),
      placementWriter (writePlacement != nullptr ? std::move (writePlacement) : writeToPlacementFile())
{
    setLookAndFeel (&windowChromeLookAndFeel());
    setUsingNativeTitleBar (false);
    setTitleBarHeight (chromeTitleBarHeight);
    setTitleBarButtonsRequired (DocumentWindow::allButtons, false);
    setColour (DocumentWindow::textColourId, colours::text);
}

VelmarrApplication::MainWindow::WriteFunction VelmarrApplication::MainWindow::writeToPlacementFile()
{
    return [window = juce::Component::SafePointer<MainWindow> (this)] (juce::Rectangle<int> bounds) {
        const auto result = saveWindowPlacement (toWindowBounds (bounds));

        // Called on the writer's thread: the window hears of it on the message thread, if it still exists.
        juce::MessageManager::callAsync ([window, result] {
            if (window != nullptr && window->onPlacementWritten != nullptr)
                window->onPlacementWritten (result);
        });

        return result.wasOk();
    };
}

VelmarrApplication::MainWindow::~MainWindow()
{
    // The content goes first (it may close devices), then the last bounds are
    // written when the placement writer is destroyed.
    clearContentComponent();
    setLookAndFeel (nullptr);
}

void VelmarrApplication::MainWindow::resized()
{
    DocumentWindow::resized();
    savePlacement();
}

void VelmarrApplication::MainWindow::moved()
{
    ResizableWindow::moved();
    savePlacement();
}

bool VelmarrApplication::MainWindow::keyPressed (const juce::KeyPress& key)
{
    if (auto* content = getContentComponent())
        return content->keyPressed (key);

    return DocumentWindow::keyPressed (key);
}

void VelmarrApplication::MainWindow::closeButtonPressed()
{
    if (onCloseRequested != nullptr)
        onCloseRequested();
}

void VelmarrApplication::MainWindow::showWithContent (juce::Component* content)
{
    setContentOwned (content, true);
    setResizable (true, true);
    constrainer.setSizeLimits (minimumWidth, minimumHeight, maximumSize, maximumSize);
    setConstrainer (&constrainer);
    useOwnResizeCorner();
    restorePlacement();
    setVisible (true);
    applyFrameBorder();
}

void VelmarrApplication::MainWindow::useOwnResizeCorner()
{
    if (resizableCorner == nullptr || dynamic_cast<WindowResizeCorner*> (resizableCorner.get()) != nullptr)
        return;

    removeChildComponent (resizableCorner.get());
    resizableCorner = std::make_unique<WindowResizeCorner> (this, &constrainer);
    Component::addChildComponent (resizableCorner.get());
    resizableCorner->setAlwaysOnTop (true);
    resized();
}

void VelmarrApplication::MainWindow::restorePlacement()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* mainDisplay = displays.getPrimaryDisplay();

    if (mainDisplay == nullptr)
        return;

    if (const auto saved = loadWindowPlacement())
    {
        const auto savedBounds = toRectangle (*saved);
        const auto* display = displays.getDisplayForRect (savedBounds);
        const auto userArea = (display != nullptr ? display : mainDisplay)->userArea;
        setBounds (refitPlacementToDisplay (*saved, userArea, minimumWidth, minimumHeight));
        return;
    }

    const auto* display = displays.getDisplayForPoint (juce::Desktop::getMousePosition());
    const auto size = defaultWindowSize ((display != nullptr ? display : mainDisplay)->userArea);
    centreWithSize (size.getWidth(), size.getHeight());
}

void VelmarrApplication::MainWindow::applyFrameBorder()
{
    auto* peer = getPeer();

    if (peer == nullptr)
        return;

    const auto border = peer->getFrameSizeIfPresent();

    if (! border)
        return;

    constrainer.setFrameBorder (*border);

    const auto h = (*border).getLeftAndRight();
    const auto v = (*border).getTopAndBottom();
    constrainer.setSizeLimits (minimumWidth + h, minimumHeight + v, maximumSize + h, maximumSize + v);

    setBounds (withWidthFittedToRatio (getBounds(), contentAspectRatio));
}

void VelmarrApplication::MainWindow::hideToTray()
{
    // The component keeps its bounds off the desktop; the full-screen state and the
    // bounds to leave it for are the window's own and stay too.
    if (isOnDesktop())
        fullScreenWhenHidden = isFullScreen();

    setVisible (false);
    removeFromDesktop();
}

void VelmarrApplication::MainWindow::showFromTray()
{
    if (! isOnDesktop())
    {
        addToDesktop();

        if (fullScreenWhenHidden)
            setFullScreen (true);
    }

    setVisible (true);
    toFront (true);
}

void VelmarrApplication::MainWindow::savePlacement()
{
    if (! isVisible() || isFullScreen())
        return;

    placementWriter.submit (getBounds());
}

} // namespace velmarr
