#include "platform/MidiThreadPriority.h"

#if defined(__linux__)
 #include <cerrno>
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace velmarr
{

namespace
{
#if defined(__linux__)
    constexpr int raisedNiceValue = -10;

    bool raise() noexcept
    {
        // A larger share of the processor rather than a real-time class: the
        // thread is seldom made to wait, and never starves the threads it
        // shares locks with.
        const auto thread = (id_t) syscall (SYS_gettid);

        // A thread started ahead already stays as it is.
        errno = 0;
        const auto current = getpriority (PRIO_PROCESS, thread);

        if (errno == 0 && current <= raisedNiceValue)
            return true;

        return setpriority (PRIO_PROCESS, thread, raisedNiceValue) == 0;
    }
#else
    bool raise() noexcept
    {
        return false;
    }
#endif
}

bool raiseThisMidiThread() noexcept
{
    // Asked once per thread: a thread that may not be raised is not asked again.
    thread_local bool asked = false;
    thread_local bool raised = false;

    if (! asked)
    {
        asked = true;
        raised = raise();
    }

    return raised;
}

} // namespace velmarr
