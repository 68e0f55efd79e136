/*
 * Implements the stop signal with an eventfd on Linux, where one descriptor serves as both ends,
 * with a non-blocking, close-on-exec pipe on macOS and BSD, and with the atomic flag alone
 * elsewhere. request() sets the flag before it writes, so a waiter woken by the descriptor reads
 * the flag as set. reset() drains whatever was written, and waitFor() polls the read end.
 */
#include "devices/virtual/StopSignal.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <poll.h>
 #include <unistd.h>
 #if JUCE_LINUX
  #include <sys/eventfd.h>
 #endif
 #define VELMARR_STOP_SIGNAL_FDS 1
#else
 #include <thread>
 #define VELMARR_STOP_SIGNAL_FDS 0
#endif

namespace velmarr
{

StopSignal::StopSignal()
{
#if JUCE_LINUX
    // Both slots hold the same descriptor, which is why the destructor closes the second one only
    // when it differs from the first.
    fds[0] = fds[1] = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
#elif VELMARR_STOP_SIGNAL_FDS
    if (::pipe (fds) == 0)
    {
        for (auto fd : fds)
        {
            ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
            ::fcntl (fd, F_SETFD, ::fcntl (fd, F_GETFD) | FD_CLOEXEC);
        }
    }
    else
    {
        // With -1 in both slots, waitFor() returns the flag at once without waiting.
        fds[0] = fds[1] = -1;
    }
#endif
}

StopSignal::~StopSignal()
{
#if VELMARR_STOP_SIGNAL_FDS
    if (fds[0] >= 0)
        ::close (fds[0]);

    if (fds[1] >= 0 && fds[1] != fds[0])
        ::close (fds[1]);
#endif
}

void StopSignal::request() noexcept
{
    requested.store (true, std::memory_order_release);

#if JUCE_LINUX
    const juce::uint64 one = 1;
    [[maybe_unused]] const auto written = ::write (fds[1], &one, sizeof (one));
#elif VELMARR_STOP_SIGNAL_FDS
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (fds[1], &byte, 1);
#endif
}

void StopSignal::reset() noexcept
{
    requested.store (false, std::memory_order_release);

#if VELMARR_STOP_SIGNAL_FDS
    char drained[64];

    // The loop stops when read returns 0, or returns -1 because nothing is left on the
    // non-blocking descriptor. A single 8-byte read empties an eventfd, and each pass takes up to
    // 64 pipe bytes.
    while (fds[0] >= 0 && ::read (fds[0], drained, sizeof (drained)) > 0)
    {
    }
#endif
}

bool StopSignal::waitFor (int milliseconds) const noexcept
{
#if VELMARR_STOP_SIGNAL_FDS
    if (! isRequested() && fds[0] >= 0)
    {
        pollfd descriptor { fds[0], POLLIN, 0 };
        // The result of poll is not checked, because the flag read below decides the answer.
        [[maybe_unused]] const auto ready = ::poll (&descriptor, 1, milliseconds);
    }
#else
    // No descriptors here (nor live inputs): a short sleep stands in.
    if (! isRequested())
        std::this_thread::sleep_for (std::chrono::milliseconds (juce::jmin (milliseconds, 50)));
#endif

    return isRequested();
}

} // namespace velmarr
