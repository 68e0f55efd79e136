#include "platform/QuitSignals.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <array>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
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
    constexpr char quitByte = 1, panicByte = 2;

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
        signalPipeWriteEnd = -1;
        ::close (fds[0]);
        ::close (fds[1]);
    }

    void drain()
    {
        char buffer[16];
        bool quitSignalled = false, panicSignalled = false;

        for (auto bytes = ::read (fds[0], buffer, sizeof (buffer)); bytes > 0; bytes = ::read (fds[0], buffer, sizeof (buffer)))
        {
            for (ssize_t i = 0; i < bytes; ++i)
            {
                quitSignalled = quitSignalled || buffer[i] == quitByte;
                panicSignalled = panicSignalled || buffer[i] == panicByte;
            }
        }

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

    std::function<void()> onQuitSignal, onPanic;
    int fds[2] { -1, -1 };
    std::array<struct sigaction, quitSignals.size()> previous {};
    struct sigaction previousPanic
    {};
};

#else

struct QuitSignalHandler::Impl
{
    Impl (std::function<void()>, std::function<void()>) {}
    bool wasSignalled() const noexcept { return false; }
};

#endif

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
void catchQuitSignalsEarly() noexcept
{
    struct sigaction action
    {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);

    for (auto signal : quitSignals)
        ::sigaction (signal, &action, nullptr);
}
#else
void catchQuitSignalsEarly() noexcept
{}
#endif

QuitSignalHandler::QuitSignalHandler (std::function<void()> onQuitSignal, std::function<void()> onPanicSignal)
    : impl (std::make_unique<Impl> (std::move (onQuitSignal), std::move (onPanicSignal)))
{
}

QuitSignalHandler::~QuitSignalHandler() = default;

bool QuitSignalHandler::wasSignalled() const noexcept
{
    return impl->wasSignalled();
}

} // namespace velmarr
