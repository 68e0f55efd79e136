#include "platform/MidiThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(__linux__)
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

TEST (MidiThreadPriority, RaisesOnlyTheCallingThreadAndSaysSoTruly)
{
    bool raised = false, askedAgain = false;
    [[maybe_unused]] int niceOfMidiThread = 0, niceBefore = 0;
#if defined(__linux__)
    niceBefore = getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid));
#endif

    std::thread midiThread ([&] {
        raised = velmarr::raiseThisMidiThread();
        askedAgain = velmarr::raiseThisMidiThread();
#if defined(__linux__)
        niceOfMidiThread = getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid));
#endif
    });
    midiThread.join();

    EXPECT_EQ (askedAgain, raised);

#if defined(__linux__)
    // Whether the system allows it depends on who runs the test; what the call
    // says must be what happened, and the caller's own thread stays as it was.
    EXPECT_EQ (raised, niceOfMidiThread <= -10);
    EXPECT_EQ (getpriority (PRIO_PROCESS, (id_t) syscall (SYS_gettid)), niceBefore);
#else
    EXPECT_FALSE (raised);
#endif
}
