#include "platform/DocumentOpener.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <csignal>
 #include <spawn.h>
 #include <sys/syscall.h>
 #include <sys/wait.h>
 #include <thread>
 #include <unistd.h>

extern char** environ;
#endif

namespace velmarr
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
    int startInOwnSession (const juce::String& opener, const juce::File& document)
    {
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);

        // Its own session, default signal handling and no blocked signals: the
        // viewer it starts is not Velmarr's business once it runs.
        sigset_t none, quitSignals;
        sigemptyset (&none);
        sigemptyset (&quitSignals);
        for (auto signal : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            sigaddset (&quitSignals, signal);

        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setsigdefault (&attributes, &quitSignals);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        const auto program = opener.toStdString();
        const auto path = document.getFullPathName().toStdString();
        char* const argv[] { const_cast<char*> (program.c_str()), const_cast<char*> (path.c_str()), nullptr };

        pid_t pid = -1;
        const auto error = posix_spawnp (&pid, program.c_str(), nullptr, &attributes, argv, environ);
        posix_spawnattr_destroy (&attributes);
        return error == 0 ? (int) pid : -1;
    }

    bool exitedWithSuccess (int status)
    {
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    // The message loop hears of the opener's end through its process file
    // descriptor; the callback reaps it and answers.
    bool watchThroughTheMessageLoop (pid_t pid, std::function<void (bool)> onResult)
    {
 #ifdef SYS_pidfd_open
        const auto fd = (int) ::syscall (SYS_pidfd_open, pid, 0);

        if (fd < 0)
            return false;

        juce::LinuxEventLoop::registerFdCallback (fd, [fd, pid, onResult = std::move (onResult)] (int) {
            int status = 0;

            if (::waitpid (pid, &status, WNOHANG) == 0)
                return; // not ended yet

            // Unregistering destroys this callback: everything it needs is copied first.
            const auto answer = onResult;
            juce::LinuxEventLoop::unregisterFdCallback (fd);
            ::close (fd);

            if (answer != nullptr)
                answer (exitedWithSuccess (status));
        });
        return true;
 #else
        juce::ignoreUnused (pid, onResult);
        return false;
 #endif
    }
}

int openDocument (const juce::File& document, std::function<void (bool)> onResult, const juce::String& opener)
{
    const auto pid = startInOwnSession (opener, document);

    if (pid < 0)
    {
        if (onResult != nullptr)
            juce::MessageManager::callAsync ([onResult] { onResult (false); });

        return -1;
    }

    if (! watchThroughTheMessageLoop ((pid_t) pid, onResult))
    {
        // A kernel without process file descriptors: a thread of its own waits,
        // so that the opener is still reaped.
        std::thread ([pid, onResult] {
            int status = 0;
            ::waitpid ((pid_t) pid, &status, 0);

            if (onResult != nullptr)
                juce::MessageManager::callAsync ([onResult, status] { onResult (exitedWithSuccess (status)); });
        }).detach();
    }

    return pid;
}

#else

int openDocument (const juce::File& document, std::function<void (bool)> onResult, const juce::String&)
{
    const auto opened = document.startAsProcess();

    if (onResult != nullptr)
        juce::MessageManager::callAsync ([onResult, opened] { onResult (opened); });

    return opened ? 0 : -1;
}

#endif

} // namespace velmarr
