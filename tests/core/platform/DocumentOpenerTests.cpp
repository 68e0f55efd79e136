/*
 * Checks velmarr::openDocument on Linux and BSD by giving it small shell scripts in place of the
 * system opener. It returns the child's pid when it started one and later calls back with whether
 * the opener succeeded. Each case waits for that answer on the message loop and then uses kill
 * (pid, 0) to check that the child was reaped.
 */
#include "platform/DocumentOpener.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <csignal>

namespace
{

struct Answer
{
    // given is set once the callback has run; opened holds what it reported.
    bool given = false;
    bool opened = false;
};

// Runs the message loop until the opener has answered, for at most ten seconds.
Answer openAndWait (const juce::File& document, const juce::String& opener, int& pid)
{
    // The callback holds its own reference, so it can store the answer even if it runs after this
    // function returns.
    auto answer = std::make_shared<Answer>();
    pid = velmarr::openDocument (
        document, [answer] (bool opened) { *answer = { true, opened }; }, opener);

    // 1000 turns of 10 ms make the ten-second limit; the loop stops early once an answer is given.
    for (int i = 0; i < 1000 && ! answer->given; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return *answer;
}

struct TemporaryFolder
{
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File script (const juce::String& name, const juce::String& body) const
    {
        const auto file = folder.getChildFile (name);
        // Unix line ends are written because a carriage return after the shebang line would break
        // it.
        file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.setExecutePermission (true);
        return file;
    }

    // A child name not yet taken in the temporary directory, so the folder starts empty.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmarr-opener", {}, false) };
};

TEST (DocumentOpener, AnswersWhetherTheOpenerTookTheDocumentAndLeavesNoChildBehind)
{
    TemporaryFolder temp;
    const auto document = temp.folder.getChildFile ("User Manual.pdf");
    ASSERT_TRUE (document.replaceWithText ("%PDF-1.4"));
    const auto received = temp.folder.getChildFile ("received");

    struct Case
    {
        const char* what;
        juce::String opener;
        bool started, opened;
    };

    // The first script writes its first argument to received. Exit status 3 and a SIGKILL both
    // count as not opened. A path to no file starts nothing, so the pid is not positive, yet an
    // answer still comes.
    const Case cases[] {
        { "an opener that takes the document", temp.script ("opens", "printf '%s' \"$1\" > '" + received.getFullPathName() + "'").getFullPathName(), true, true },
        { "an opener that finds no program (xdg-open's status 3)", temp.script ("finds-none", "exit 3").getFullPathName(), true, false },
        { "an opener killed by a signal", temp.script ("killed", "kill -KILL $$").getFullPathName(), true, false },
        { "no opener installed", temp.folder.getChildFile ("not-installed").getFullPathName(), false, false },
    };

    for (const auto& c : cases)
    {
        int pid = 0;
        const auto answer = openAndWait (document, c.opener, pid);
        EXPECT_TRUE (answer.given) << c.what;
        EXPECT_EQ (answer.opened, c.opened) << c.what;
        EXPECT_EQ (pid > 0, c.started) << c.what;

        // Reaped: a process that ended but was not waited for still answers kill (pid, 0).
        if (pid > 0)
            EXPECT_TRUE (::kill (pid, 0) != 0 && errno == ESRCH) << c.what << ": pid " << pid << " is still there";
    }

    EXPECT_EQ (received.loadFileAsString(), document.getFullPathName()) << "the path reaches the opener as one argument";
}

TEST (DocumentOpener, AnOpenerThatKeepsRunningAnswersWhenItEnds)
{
    TemporaryFolder temp;
    const auto release = temp.folder.getChildFile ("release");
    const auto opener = temp.script ("waits", "while [ ! -e '" + release.getFullPathName() + "' ]; do sleep 0.02; done");

    auto answer = std::make_shared<Answer>();
    const auto pid = velmarr::openDocument (
        temp.folder, [answer] (bool opened) { *answer = { true, opened }; }, opener.getFullPathName());
    ASSERT_GT (pid, 0);

    // 100 ms with the opener still waiting must bring no answer, so the callback waits for the
    // child to end.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (answer->given);

    // Creating the release file lets the script's loop end with status 0, which counts as opened.
    ASSERT_TRUE (release.create());
    for (int i = 0; i < 1000 && ! answer->given; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_TRUE (answer->given);
    EXPECT_TRUE (answer->opened);
}

} // namespace
#endif
