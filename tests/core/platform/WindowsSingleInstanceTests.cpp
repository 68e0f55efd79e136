#include "platform/UserSingleInstance.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Windows's own guard (a lock file held without sharing, a named pipe for the
// hand-over); Linux's is tested with the window's tests, where it starts.
#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>

namespace
{
using velmarr::UserSingleInstance;
using Outcome = UserSingleInstance::Outcome;

struct WindowsSingleInstance : ::testing::Test
{
    WindowsSingleInstance() { folder.createDirectory(); }
    ~WindowsSingleInstance() override { folder.deleteRecursively(); }

    static bool waitFor (const std::function<bool()>& done)
    {
        for (int i = 0; i < 300 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return done();
    }

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmarr-instance", {}, false) };
};

TEST_F (WindowsSingleInstance, LaterStartsHandTheirCommandLineToTheRunningInstance)
{
    UserSingleInstance running (folder, "velmarr-test");
    std::vector<juce::String> received;
    running.onAnotherInstanceStarted = [&] (const juce::String& commandLine) { received.push_back (commandLine); };
    ASSERT_EQ (running.start ("", 0), Outcome::running);
    EXPECT_TRUE (running.holdsLock());

    // Here both ends share one message thread, which the running end needs to
    // make its pipe again after each start: it is run between the two.
    for (const auto* commandLine : { "--virtual-midi=\"C:\\Some Folder\\MIDI\"", "" })
    {
        UserSingleInstance later (folder, "velmarr-test");
        EXPECT_EQ (later.start (commandLine, 3000), Outcome::handedOver) << commandLine;
        const auto count = received.size();
        ASSERT_TRUE (waitFor ([&] { return received.size() > count; }));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    }

    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0], "--virtual-midi=\"C:\\Some Folder\\MIDI\"");
    EXPECT_EQ (received[1], "");

    // Another user's application-data folder is another instance, even with
    // the same base name: the guard is per user, not per machine.
    const auto otherUser = folder.getChildFile ("other user");
    UserSingleInstance other (otherUser, "velmarr-test");
    EXPECT_EQ (other.start ("", 0), Outcome::running);
    EXPECT_TRUE (other.holdsLock());
}

TEST_F (WindowsSingleInstance, TheNextStartRunsOnceTheRunningInstanceHasEnded)
{
    auto running = std::make_unique<UserSingleInstance> (folder, "velmarr-test");
    ASSERT_EQ (running->start ("", 0), Outcome::running);

    UserSingleInstance meanwhile (folder, "velmarr-test");
    int heard = 0;
    running->onAnotherInstanceStarted = [&] (const juce::String&) { ++heard; };
    EXPECT_EQ (meanwhile.start ("", 3000), Outcome::handedOver);
    ASSERT_TRUE (waitFor ([&] { return heard == 1; }));
    running = nullptr;

    UserSingleInstance next (folder, "velmarr-test");
    EXPECT_EQ (next.start ("", 0), Outcome::running);
    EXPECT_TRUE (next.holdsLock());
}

TEST_F (WindowsSingleInstance, WithNoAnswerTheLaterStartGivesUpAfterItsTimeOrWhenAskedTo)
{
    // The lock is held by someone who never listens (an instance that hangs).
    folder.getChildFile ("velmarr-test.lock").create();
    const auto held = ::CreateFileW (folder.getChildFile ("velmarr-test.lock").getFullPathName().toWideCharPointer(),
                                     GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (held, INVALID_HANDLE_VALUE);

    UserSingleInstance later (folder, "velmarr-test");
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (later.start ("", 300), Outcome::noAnswer);
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 300u);

    UserSingleInstance stopped (folder, "velmarr-test");
    int asked = 0;
    EXPECT_EQ (stopped.start ("", 5000, [&] { return ++asked > 3; }), Outcome::stopped);

    ::CloseHandle (held);
}

} // namespace

#endif
