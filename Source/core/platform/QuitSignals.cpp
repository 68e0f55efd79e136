#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <array>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#elif JUCE_WINDOWS
 #include <atomic>
 #include <memory>
 #include <mutex>
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif

namespace velmarr
{

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

namespace
{
    // A terminal's Ctrl+C, `kill` and the hang-up of the terminal Velmarr was
    // started from: each ends it like a quit from the tray.
    constexpr std::array<int, 3> quitSignals { SIGINT, SIGTERM, SIGHUP };

    // What the handlers write into the self-pipe.
    constexpr char quitByte = 1, panicByte = 2, nextSongByte = 3;

    // The write end of the self-pipe; the handlers may only do async-signal-safe work.
    volatile std::sig_atomic_t signalPipeWriteEnd = -1;
    volatile std::sig_atomic_t signalReceived = 0;

    void writeToPipe (char byte)
    {
        if (signalPipeWriteEnd >= 0)
        {
            [[maybe_unused]] const auto written = ::write (signalPipeWriteEnd, &byte, 1);
        }
    }

    extern "C" void onTerminationSignal (int)
    {
        signalReceived = 1;
        writeToPipe (quitByte);
    }

    extern "C" void onPanicSignal (int)
    {
        writeToPipe (panicByte);
    }

    extern "C" void onNextSongSignal (int)
    {
        writeToPipe (nextSongByte);
    }
}

struct QuitSignalHandler::Impl
 #if ! (JUCE_LINUX || JUCE_BSD)
    : private juce::Timer
 #endif
{
    Impl (std::function<void()> quitCallback, std::function<void()> panicCallback)
        : onQuitSignal (std::move (quitCallback)), onPanic (std::move (panicCallback))
    {
        if (::pipe (fds) != 0)
        {
            fds[0] = fds[1] = -1;
            return;
        }

        // Non-blocking, and not inherited by programs the application starts.
        for (auto fd : fds)
        {
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
            ::fcntl (fd, F_SETFD, ::fcntl (fd, F_GETFD) | FD_CLOEXEC);
        }

        signalPipeWriteEnd = fds[1];

        struct sigaction action
        {};
        action.sa_handler = onTerminationSignal;
        sigemptyset (&action.sa_mask);
        for (size_t i = 0; i < quitSignals.size(); ++i)
            ::sigaction (quitSignals[i], &action, &previous[i]);

        if (onPanic != nullptr)
        {
            struct sigaction panicAction
            {};
            panicAction.sa_handler = onPanicSignal;
            sigemptyset (&panicAction.sa_mask);
            ::sigaction (SIGUSR1, &panicAction, &previousPanic);
        }

        // A signal caught before the pipe existed is answered like any other.
        if (signalReceived != 0)
            writeToPipe (quitByte);

 #if JUCE_LINUX || JUCE_BSD
        juce::LinuxEventLoop::registerFdCallback (fds[0], [this] (int) { drain(); });
 #else
        startTimer (100);
 #endif
    }

    ~Impl()
    {
        if (fds[0] < 0)
            return;

 #if JUCE_LINUX || JUCE_BSD
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
 #else
        stopTimer();
 #endif

        for (size_t i = 0; i < quitSignals.size(); ++i)
            ::sigaction (quitSignals[i], &previous[i], nullptr);
        if (onPanic != nullptr)
            ::sigaction (SIGUSR1, &previousPanic, nullptr);
        if (onNextSong != nullptr)
            ::sigaction (SIGUSR2, &previousNextSong, nullptr);
        signalPipeWriteEnd = -1;
        ::close (fds[0]);
        ::close (fds[1]);
    }

    void drain()
    {
        char buffer[16];
        bool quitSignalled = false, panicSignalled = false;
        int nextSongs = 0;

        for (auto bytes = ::read (fds[0], buffer, sizeof (buffer)); bytes > 0; bytes = ::read (fds[0], buffer, sizeof (buffer)))
        {
            for (ssize_t i = 0; i < bytes; ++i)
            {
                quitSignalled = quitSignalled || buffer[i] == quitByte;
                panicSignalled = panicSignalled || buffer[i] == panicByte;
                nextSongs += buffer[i] == nextSongByte ? 1 : 0;
            }
        }

        // Each next song is a step of its own: two signals skip two songs.
        for (int i = 0; i < nextSongs && onNextSong != nullptr; ++i)
            onNextSong();

        // Releasing first, so that a Panic and a quit that come together both happen.
        if (panicSignalled && onPanic != nullptr)
            onPanic();

        if (quitSignalled && onQuitSignal != nullptr)
            onQuitSignal();
    }

 #if ! (JUCE_LINUX || JUCE_BSD)
    void timerCallback() override
    {
        drain();
    }
 #endif

    bool wasSignalled() const noexcept
    {
        return fds[0] >= 0 && signalReceived != 0;
    }

    void catchNextSong (std::function<void()> callback)
    {
        if (fds[0] < 0 || callback == nullptr || onNextSong != nullptr)
            return;

        onNextSong = std::move (callback);
        struct sigaction action
        {};
        action.sa_handler = onNextSongSignal;
        sigemptyset (&action.sa_mask);
        ::sigaction (SIGUSR2, &action, &previousNextSong);
    }

    std::function<void()> onQuitSignal, onPanic, onNextSong;
    int fds[2] { -1, -1 };
    std::array<struct sigaction, quitSignals.size()> previous {};
    struct sigaction previousPanic
    {};
    struct sigaction previousNextSong
    {};
};

#elif JUCE_WINDOWS

namespace
{
    // A console's Ctrl+C, Ctrl+Break and closing (the headless program runs in
    // one); the window's program has no console, and the system's quit request
    // reaches it through the message loop instead.
    std::atomic<bool> consoleQuitReceived { false };
    std::mutex consoleTargetMutex;
    std::function<void()> consoleTarget; // posts the quit to the message loop, while a handler exists

    BOOL WINAPI onConsoleControl (DWORD type)
    {
        consoleQuitReceived = true;

        {
            const std::lock_guard<std::mutex> guard (consoleTargetMutex);

            if (consoleTarget != nullptr)
                consoleTarget();
        }

        // The system ends the process when this returns from a close, log-off or
        // shut-down event: the message loop gets a few seconds to release what sounds
        // (the process usually ends before they are over).
        if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
            ::Sleep (4000);

        return TRUE;
    }
}

struct QuitSignalHandler::Impl
{
    Impl (std::function<void()> quitCallback, std::function<void()>)
    {
        auto callback = std::make_shared<std::function<void()>> (std::move (quitCallback));

        {
            const std::lock_guard<std::mutex> guard (consoleTargetMutex);
            consoleTarget = [callback] {
                juce::MessageManager::callAsync ([callback] {
                    if (*callback != nullptr)
                        (*callback)();
                });
            };
        }

        ::SetConsoleCtrlHandler (onConsoleControl, TRUE);

        // One that came before is answered like any other.
        if (consoleQuitReceived)
            consoleTarget();
    }

    ~Impl()
    {
        ::SetConsoleCtrlHandler (onConsoleControl, FALSE);
        const std::lock_guard<std::mutex> guard (consoleTargetMutex);
        consoleTarget = nullptr;
    }

    void catchNextSong (std::function<void()>) {}
    bool wasSignalled() const noexcept { return consoleQuitReceived; }
};

#else

struct QuitSignalHandler::Impl
{
    Impl (std::function<void()>, std::function<void()>) {}
    void catchNextSong (std::function<void()>) {}
    bool wasSignalled() const noexcept { return false; }
};

#endif

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
void ignoreBrokenPipes() noexcept
{
    ::signal (SIGPIPE, SIG_IGN);
}

void catchQuitSignalsEarly() noexcept
{
    ignoreBrokenPipes();

    struct sigaction action
    {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);

    for (auto signal : quitSignals)
        ::sigaction (signal, &action, nullptr);
}
#elif JUCE_WINDOWS
void ignoreBrokenPipes() noexcept
{}

void catchQuitSignalsEarly() noexcept
{
    // Kept until the handler exists, which answers it then.
    ::SetConsoleCtrlHandler (onConsoleControl, TRUE);
}
#else
void ignoreBrokenPipes() noexcept
{}

void catchQuitSignalsEarly() noexcept
{}
#endif

QuitSignalHandler::QuitSignalHandler (std::function<void()> onQuitSignal, std::function<void()> onPanicSignal)
    : impl (std::make_unique<Impl> (std::move (onQuitSignal), std::move (onPanicSignal)))
{
}

QuitSignalHandler::~QuitSignalHandler() = default;

void QuitSignalHandler::catchNextSongSignal (std::function<void()> onSignal)
{
    impl->catchNextSong (std::move (onSignal));
}

bool QuitSignalHandler::wasSignalled() const noexcept
{
    return impl->wasSignalled();
}

} // namespace velmarr
