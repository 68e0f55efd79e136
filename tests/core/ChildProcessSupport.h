#pragma once

#include <juce_core/juce_core.h>

#include <exception>
#include <functional>

#if JUCE_WINDOWS

namespace velmarr::testing
{

/** Windows has neither fork() nor a user to become by a call: the tests that
    need a child process say so and are skipped there.
*/
struct ChildProcess
{
    static juce::String whyUnavailable() { return "no fork() on Windows"; }
    static juce::String whyNoUnprivilegedUser() { return whyUnavailable(); }
    static void giveToUnprivilegedUser (const juce::File&) {}

    static juce::String run (const std::function<juce::String()>&, bool, int = 10) { return "<" + whyUnavailable() + ">"; }
};

} // namespace velmarr::testing

#else

 #include <cerrno>
 #include <csignal>
 #include <cstring>
 #include <grp.h>
 #include <pwd.h>
 #include <sys/wait.h>
 #include <unistd.h>

namespace velmarr::testing
{

/** Runs file operations in a child process, where a hang, an abort or a crash
    ends the child instead of the test run, and, when asked, as an ordinary
    user: root ignores file permissions, so a test of what a user may not
    write would prove nothing as root. Run as root, the child becomes "nobody";
    run as anyone else, the child keeps that user, who is unprivileged already.
*/
struct ChildProcess
{
    /** Why there are no child processes here; empty: there are. */
    static juce::String whyUnavailable() { return {}; }

    /** Why operations cannot run as an unprivileged user here; empty when they can. */
    static juce::String whyNoUnprivilegedUser()
    {
        if (::geteuid() != 0)
            return {};

        return ::getpwnam ("nobody") != nullptr ? juce::String() : juce::String ("root, and there is no user \"nobody\" to run as");
    }

    /** Makes the unprivileged user the owner of the file and, for a folder, of
        everything in it (of symbolic links themselves, not of what they lead to).
    */
    static void giveToUnprivilegedUser (const juce::File& file)
    {
        const auto* nobody = ::geteuid() == 0 ? ::getpwnam ("nobody") : nullptr;

        if (nobody == nullptr)
            return;

        (void) ::lchown (file.getFullPathName().toRawUTF8(), nobody->pw_uid, nobody->pw_gid);

        if (file.isDirectory() && ! file.isSymbolicLink())
            for (const auto& entry : juce::RangedDirectoryIterator (file, false, "*", juce::File::findFilesAndDirectories))
                giveToUnprivilegedUser (entry.getFile());
    }

    /** Runs body in a child process and returns the text it returned, or a
        description of how the child ended otherwise ("<killed by signal 14>"
        after timeoutSeconds, when it hung).
    */
    static juce::String run (const std::function<juce::String()>& body, bool asUnprivilegedUser, int timeoutSeconds = 10)
    {
        int fds[2];

        if (::pipe (fds) != 0)
            return "<no pipe>";

        const auto child = ::fork();

        if (child < 0)
            return "<fork failed>";

        if (child == 0)
        {
            ::close (fds[0]);
            ::alarm ((unsigned) timeoutSeconds);

            juce::String output;

            // Nothing may leave this block: an exception would go on to run the
            // rest of the tests in the child too.
            try
            {
                if (asUnprivilegedUser && ! becomeUnprivileged())
                    output = "<could not become nobody>";
                else
                    output = body();
            }
            catch (const std::exception& e)
            {
                output = juce::String ("<exception: ") + e.what() + ">";
            }
            catch (...)
            {
                output = "<exception>";
            }

            const auto* text = output.toRawUTF8();
            (void) ! ::write (fds[1], text, std::strlen (text));
            ::_exit (0);
        }

        ::close (fds[1]);
        juce::MemoryOutputStream received;
        char buffer[512];

        for (ssize_t got; (got = ::read (fds[0], buffer, sizeof (buffer))) != 0;)
            if (got > 0)
                received.write (buffer, (size_t) got);
            else if (errno != EINTR)
                break;

        ::close (fds[0]);

        int status = 0;

        while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
        {
        }

        if (WIFSIGNALED (status))
            return "<killed by signal " + juce::String (WTERMSIG (status)) + ">";

        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return "<exited with status " + juce::String (WEXITSTATUS (status)) + ">";

        return received.toUTF8();
    }

private:
    static bool becomeUnprivileged()
    {
        if (::geteuid() != 0)
            return true;

        const auto* nobody = ::getpwnam ("nobody");

        return nobody != nullptr && ::setgroups (0, nullptr) == 0 && ::setgid (nobody->pw_gid) == 0
               && ::setuid (nobody->pw_uid) == 0 && ::geteuid() == nobody->pw_uid;
    }
};

} // namespace velmarr::testing

#endif
