#include "persistence/AppDataFolder.h"
#include "platform/UserSingleInstance.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#if JUCE_LINUX || JUCE_BSD

 #include <cstdlib>
 #include <fcntl.h>
 #include <grp.h>
 #include <pwd.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>

namespace
{
using velmarr::UserSingleInstance;
using Outcome = UserSingleInstance::Outcome;

struct SingleInstanceFixture : ::testing::Test
{
    SingleInstanceFixture() { folder.createDirectory(); }
    ~SingleInstanceFixture() override { folder.deleteRecursively(); }

    /** Runs the message loop until the running instance has heard of a later start. */
    bool waitForStart (std::vector<juce::String>& received, size_t count)
    {
        for (int i = 0; i < 200 && received.size() < count; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return received.size() >= count;
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmarr-instance", {}, false) };
};

TEST_F (SingleInstanceFixture, LaterStartsHandTheirCommandLineToTheRunningInstance)
{
    // What a crashed instance may leave: its lock file and pipes, one of them
    // not even a pipe any more. None of it stops the next start.
    folder.getChildFile ("velmarr-test.lock").replaceWithText ("");
    folder.getChildFile ("velmarr-test.pipe").replaceWithText ("junk");

    UserSingleInstance running (folder, "velmarr-test");
    std::vector<juce::String> received;
    running.onAnotherInstanceStarted = [&] (const juce::String& commandLine) { received.push_back (commandLine); };
    ASSERT_EQ (running.start ("", 0), Outcome::running);

    {
        UserSingleInstance second (folder, "velmarr-test");
        EXPECT_EQ (second.start ("--virtual-midi=/some folder", 2000), Outcome::handedOver);
    }
    {
        UserSingleInstance third (folder, "velmarr-test");
        EXPECT_EQ (third.start ("", 2000), Outcome::handedOver);
    }

    ASSERT_TRUE (waitForStart (received, 2));
    EXPECT_EQ (received[0], "--virtual-midi=/some folder");
    EXPECT_EQ (received[1], "");

    // Another application-data folder makes another instance.
    UserSingleInstance other (folder, "velmarr-other");
    EXPECT_EQ (other.start ("", 0), Outcome::running);
}

TEST_F (SingleInstanceFixture, TheNextStartRunsOnceTheRunningInstanceHasEnded)
{
    auto running = std::make_unique<UserSingleInstance> (folder, "velmarr-test");
    ASSERT_EQ (running->start ("", 0), Outcome::running);
    running = nullptr;

    UserSingleInstance next (folder, "velmarr-test");
    int heard = 0;
    next.onAnotherInstanceStarted = [&] (const juce::String&) { ++heard; };
    EXPECT_EQ (next.start ("", 0), Outcome::running);

    UserSingleInstance later (folder, "velmarr-test");
    EXPECT_EQ (later.start ("", 2000), Outcome::handedOver);

    for (int i = 0; i < 200 && heard == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (heard, 1);
}

TEST_F (SingleInstanceFixture, AnInstanceThatNeverAnswersIsReportedAfterTheTimeout)
{
    // The lock is held, but nothing reads the pipe (here: the running
    // instance's pipes were replaced by new ones that it does not read).
    UserSingleInstance running (folder, "velmarr-test");
    ASSERT_EQ (running.start ("", 0), Outcome::running);

    const auto pipe = folder.getChildFile ("velmarr-test.pipe");
    ASSERT_TRUE (pipe.deleteFile());
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    UserSingleInstance second (folder, "velmarr-test");
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (second.start ("", 300), Outcome::noAnswer);
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 300u);

    // A quit signal while waiting ends the wait at once.
    UserSingleInstance third (folder, "velmarr-test");
    int asked = 0;
    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_EQ (third.start ("", 5000, [&] { return ++asked > 3; }), Outcome::stopped);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u);
}

//==============================================================================
/** Sets an environment variable (or removes it, given nullptr) while it exists. */
struct ScopedVariable
{
    ScopedVariable (const char* nameToUse, const char* value) : name (nameToUse)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->c_str(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;
};

juce::File makeFolder (const juce::File& folder, mode_t mode)
{
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), mode);
    return folder;
}

const char* path (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

TEST_F (SingleInstanceFixture, OnlyAFolderOfTheUsersOwnThatNobodyElseMayWriteToIsPrivate)
{
    const auto nobody = ::getpwnam ("nobody");
    const auto strangers = makeFolder (folder.getChildFile ("strangers"), 0755);

    if (nobody != nullptr)
        ::chown (path (strangers), nobody->pw_uid, nobody->pw_gid);

    ASSERT_EQ (::symlink (path (makeFolder (folder.getChildFile ("target"), 0700)), path (folder.getChildFile ("link"))), 0);
    folder.getChildFile ("file").replaceWithText ("");

    struct Case
    {
        juce::File folder;
        bool isPrivate;
    };

    for (const auto& c : std::initializer_list<Case> {
             { makeFolder (folder.getChildFile ("a"), 0700), true },
             { makeFolder (folder.getChildFile ("b"), 0755), true },
             { makeFolder (folder.getChildFile ("c"), 0775), false },
             { makeFolder (folder.getChildFile ("d"), 0757), false },
             { makeFolder (folder.getChildFile ("e"), 01777), false },
             { folder.getChildFile ("link"), false },
             { folder.getChildFile ("file"), false },
             { folder.getChildFile ("missing"), false },
             { strangers, nobody == nullptr || ::geteuid() == nobody->pw_uid } })
    {
        EXPECT_EQ (UserSingleInstance::isPrivateFolder (c.folder), c.isPrivate) << c.folder.getFullPathName();
    }
}

TEST_F (SingleInstanceFixture, LooseRuntimeAndAppDataFoldersGiveWayToAPrivateFallback)
{
    // Both folders writable by others (a shared disk, a loose home): neither is
    // used, but a folder of the user's own in the temporary folder, made with
    // only the user's access.
    const auto loose = makeFolder (folder.getChildFile ("shared"), 0777);
    const auto temporary = makeFolder (folder.getChildFile ("tmp"), 01777);
    ScopedVariable runtime ("XDG_RUNTIME_DIR", path (loose));
    ScopedVariable tmpdir ("TMPDIR", path (temporary));
    velmarr::ScopedAppDataFolderOverride appData (loose);

    const auto chosen = UserSingleInstance::defaultFolder();
    EXPECT_EQ (chosen, temporary.getChildFile ("velmarr-" + juce::String ((int) ::geteuid())));

    struct stat info
    {};
    ASSERT_EQ (::lstat (path (chosen), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    EXPECT_EQ (info.st_uid, ::geteuid());

    // A private runtime folder is used as it is.
    const auto privateRuntime = makeFolder (folder.getChildFile ("run"), 0700);
    ScopedVariable goodRuntime ("XDG_RUNTIME_DIR", path (privateRuntime));
    EXPECT_EQ (UserSingleInstance::defaultFolder(), privateRuntime);
}

TEST_F (SingleInstanceFixture, WhatIsNotTheUsersOwnPipeIsNeverWrittenTo)
{
    // The running instance holds the lock; then its pipe is replaced by
    // something else. A later start writes into none of it and reports that
    // nobody answered.
    const auto nobody = ::getpwnam ("nobody");
    const auto victim = folder.getChildFile ("victim.txt");
    const auto foreignPipe = folder.getChildFile ("foreign.fifo");
    ASSERT_EQ (::mkfifo (path (foreignPipe), 0666), 0);
    const auto foreignReader = ::open (path (foreignPipe), O_RDONLY | O_NONBLOCK);
    ASSERT_GE (foreignReader, 0);

    UserSingleInstance running (folder, "velmarr-test");
    ASSERT_EQ (running.start ("", 0), Outcome::running);
    const auto pipe = folder.getChildFile ("velmarr-test.pipe");

    for (const auto* what : { "a link to a file", "a link to a pipe that is read", "another user's pipe", "a file" })
    {
        victim.replaceWithText ("secret");
        ASSERT_TRUE (pipe.deleteFile());
        const juce::String kind (what);

        if (kind == "a link to a file")
            ASSERT_EQ (::symlink (path (victim), path (pipe)), 0);
        else if (kind == "a link to a pipe that is read")
            ASSERT_EQ (::symlink (path (foreignPipe), path (pipe)), 0);
        else if (kind == "a file")
            pipe.replaceWithText ("");
        else if (nobody == nullptr || ::geteuid() == nobody->pw_uid)
            continue;
        else
        {
            ASSERT_EQ (::mkfifo (path (pipe), 0666), 0);
            ASSERT_EQ (::chown (path (pipe), nobody->pw_uid, nobody->pw_gid), 0);
        }

        // The other user's pipe has a reader too, so a write would succeed.
        const auto reader = kind == "another user's pipe" ? ::open (path (pipe), O_RDONLY | O_NONBLOCK) : -1;
        UserSingleInstance later (folder, "velmarr-test");
        EXPECT_EQ (later.start ("--my command line", 200), Outcome::noAnswer) << what;

        char buffer[64];
        EXPECT_LE (::read (foreignReader, buffer, sizeof (buffer)), 0) << what;

        if (reader >= 0)
        {
            EXPECT_LE (::read (reader, buffer, sizeof (buffer)), 0) << what;
            ::close (reader);
        }

        EXPECT_EQ (victim.loadFileAsString(), "secret") << what;
    }

    ::close (foreignReader);
}

//==============================================================================
/** Runs the function in a child process as the user "nobody" and returns its
    exit status, or -1 when that user or the change of user is not available
    (not running as root).
*/
int runAsNobody (const std::function<int()>& function)
{
    const auto nobody = ::getpwnam ("nobody");

    if (nobody == nullptr || ::geteuid() != 0)
        return -1;

    const auto uid = nobody->pw_uid;
    const auto gid = nobody->pw_gid;
    const auto child = ::fork();

    if (child == 0)
    {
        if (::setgroups (0, nullptr) != 0 || ::setgid (gid) != 0 || ::setuid (uid) != 0)
            ::_exit (100);

        ::_exit (function());
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 101;
}

TEST_F (SingleInstanceFixture, AnotherUsersFilesInASharedFolderNeitherReceiveTheCommandLineNorStopTheStart)
{
    // A folder that others may write to (an application-data folder on a
    // shared disk). Another user makes the lock and holds it, and makes the
    // pipe a link to one of this user's files.
    const auto shared = makeFolder (folder.getChildFile ("shared"), 0777);
    const auto victim = folder.getChildFile ("victim.txt");
    victim.replaceWithText ("secret");
    ::chmod (path (folder), 0755);

    int ready[2], done[2];
    ASSERT_EQ (::pipe (ready), 0);
    ASSERT_EQ (::pipe (done), 0);
    const auto lockPath = shared.getChildFile ("velmarr-test.lock").getFullPathName().toStdString();
    const auto victimPath = victim.getFullPathName().toStdString();
    const auto pipeBase = shared.getChildFile ("velmarr-test.pipe").getFullPathName().toStdString();

    std::thread attacker ([&] {
        const auto status = runAsNobody ([&] {
            const auto lock = ::open (lockPath.c_str(), O_RDWR | O_CREAT, 0644);

            if (lock < 0 || ::flock (lock, LOCK_EX) != 0)
                return 1;

            for (const auto& name : { pipeBase, pipeBase + "_in" })
                if (::symlink (victimPath.c_str(), name.c_str()) != 0)
                    return 2;

            [[maybe_unused]] auto w = ::write (ready[1], "r", 1);
            char byte;
            [[maybe_unused]] auto r = ::read (done[0], &byte, 1);
            return 0;
        });

        if (status != 0)
        {
            [[maybe_unused]] auto w = ::write (ready[1], "x", 1);
        }
    });

    char signal = 0;
    [[maybe_unused]] const auto got = ::read (ready[0], &signal, 1);

    if (signal != 'r')
    {
        attacker.join();
        GTEST_SKIP() << "cannot act as the user nobody (needs root): not tested";
    }

    UserSingleInstance start (shared, "velmarr-test");
    EXPECT_EQ (start.start ("--my command line", 300), Outcome::running);
    EXPECT_FALSE (start.holdsLock());
    EXPECT_EQ (victim.loadFileAsString(), "secret");

    [[maybe_unused]] const auto w = ::write (done[1], "d", 1);
    attacker.join();

    for (auto fd : { ready[0], ready[1], done[0], done[1] })
        ::close (fd);
}

TEST_F (SingleInstanceFixture, WithoutRuntimeFolderAndWithAReadOnlyAppDataFolderOneInstanceStillRuns)
{
    // As an ordinary user (nobody; root may write anywhere): no runtime folder,
    // an application-data folder the user owns but may not write to. The
    // private fallback keeps the second start from running beside the first.
    ::chmod (path (folder), 0755);
    const auto appData = makeFolder (folder.getChildFile ("app-data"), 0755);
    const auto temporary = makeFolder (folder.getChildFile ("tmp"), 01777);

    if (const auto nobody = ::getpwnam ("nobody"))
        ::chown (path (appData), nobody->pw_uid, nobody->pw_gid);

    ::chmod (path (appData), 0555);

    const auto status = runAsNobody ([&] {
        ::unsetenv ("XDG_RUNTIME_DIR");
        ::setenv ("TMPDIR", path (temporary), 1);
        ::setenv ("VELMARR_APP_DATA_DIR", path (appData), 1);
        const auto chosen = UserSingleInstance::defaultFolder();

        if (chosen != temporary.getChildFile ("velmarr-" + juce::String ((int) ::geteuid())))
            return 1;

        UserSingleInstance first (chosen, "velmarr-test");

        if (first.start ("", 0) != Outcome::running || ! first.holdsLock())
            return 2;

        UserSingleInstance second (chosen, "velmarr-test");
        return second.start ("", 1000) == Outcome::handedOver ? 0 : 3;
    });

    if (status < 0)
        GTEST_SKIP() << "cannot act as the user nobody (needs root): not tested";

    EXPECT_EQ (status, 0) << "1: fallback not chosen, 2: first start not guarded, 3: second start not handed over";
}

} // namespace

#endif
