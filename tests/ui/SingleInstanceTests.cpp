#include "shell/UserSingleInstance.h"

#include <gtest/gtest.h>

#if JUCE_LINUX || JUCE_BSD

 #include <sys/stat.h>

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
    folder.getChildFile ("velmarr-test.pipe_in").replaceWithText ("junk");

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

    for (const auto* name : { "velmarr-test.pipe_in", "velmarr-test.pipe_out" })
    {
        const auto pipe = folder.getChildFile (name);
        ASSERT_TRUE (pipe.deleteFile());
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    }

    UserSingleInstance second (folder, "velmarr-test");
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (second.start ("", 300), Outcome::noAnswer);
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 300u);
}

} // namespace

#endif
