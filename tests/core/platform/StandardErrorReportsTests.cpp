/*
 * Tests StandardErrorReports, which posts text lines to a file descriptor without holding up the
 * caller and counts the lines it has to drop. The test gives it a pipe whose read end it drains or
 * closes. Flooding the pipe makes the writer fall behind, and each test checks that every posted
 * line was either read or counted as dropped.
 */
#include "platform/QuitSignals.h"
#include "platform/StandardErrorReports.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <fcntl.h>
 #include <poll.h>
 #include <unistd.h>

using velmarr::StandardErrorReports;

namespace
{
struct Pipe
{
    Pipe()
    {
        // Only the read end is made non-blocking, so readUntil can poll and read without hanging.
        EXPECT_EQ (::pipe (ends), 0);
        ::fcntl (ends[0], F_SETFL, O_NONBLOCK);
    }

    ~Pipe()
    {
        closeReader();
        ::close (ends[1]);
    }

    void closeReader()
    {
        if (ends[0] >= 0)
            ::close (std::exchange (ends[0], -1));
    }

    /** Reads until the text ends with `last`, for at most ten seconds; what is there after that otherwise. */
    std::string readUntil (const std::string& last)
    {
        std::string text;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000.0;

        // With an empty last, the loop drains whatever is ready and stops at the first empty poll.
        // Otherwise it polls for up to 50 ms at a time until the text ends with last or the
        // deadline passes.
        while (juce::Time::getMillisecondCounterHiRes() < deadline
               && (last.empty() || text.size() < last.size() || text.compare (text.size() - last.size(), last.size(), last) != 0))
        {
            pollfd readable { ends[0], POLLIN, 0 };

            if (::poll (&readable, 1, last.empty() ? 0 : 50) <= 0)
            {
                if (last.empty())
                    break;

                continue;
            }

            char buffer[4096];
            const auto got = ::read (ends[0], buffer, sizeof (buffer));

            if (got <= 0)
                break;

            text.append (buffer, (size_t) got);
        }

        return text;
    }

    int ends[2] { -1, -1 };
};

int countLines (const std::string& text, const std::string& start)
{
    int count = 0;

    // Each line's start is checked, including a final line with no newline.
    for (size_t at = 0; at < text.size();)
    {
        const auto end = text.find ('\n', at);

        if (text.compare (at, start.size(), start) == 0)
            ++count;

        at = end == std::string::npos ? text.size() : end + 1;
    }

    return count;
}

constexpr int floodLines = 5000;

void flood (StandardErrorReports& reports)
{
    // Each post returns at once however full the pipe is: this thread is never held up.
    for (int i = 0; i < floodLines; ++i)
        reports.post ("line " + juce::String (i) + juce::String::repeatedString ("-", 90));
}
} // namespace

TEST (StandardErrorReports, AReaderThatFallsBehindLosesLinesThatAreCountedAndToldWhenItReadsAgain)
{
    Pipe pipe;
    StandardErrorReports reports (pipe.ends[1]);

    flood (reports);
    EXPECT_GT (reports.getDropped(), 0u);

    // Read at last: every line got through or was counted, and the count is said.
    std::string text;
    int lastTries = 1;

    // Each post of "last" that returns false is dropped and counted, so the pipe is drained
    // between tries. The expected total adds those lastTries - 1 refused posts to the flood.
    for (; ! reports.post ("last"); ++lastTries)
        text += pipe.readUntil ({});

    text += pipe.readUntil ("last\n");
    EXPECT_EQ (countLines (text, "line ") + (int) reports.getDropped(), floodLines + lastTries - 1);
    EXPECT_NE (text.find ("earlier reports were dropped: standard error was not read in time"), std::string::npos);
}

TEST (StandardErrorReports, StopEndsTheWriterWhetherTheReaderIsGoneOrNeverReads)
{
    // Writing to a pipe whose reader has closed would otherwise raise SIGPIPE and end the test
    // process.
    velmarr::ignoreBrokenPipes();

    for (const bool readerGone : { true, false })
    {
        SCOPED_TRACE (readerGone ? "the reader has gone" : "nobody reads");
        Pipe pipe;
        StandardErrorReports reports (pipe.ends[1]);

        if (readerGone)
            pipe.closeReader();

        flood (reports);
        reports.stop (100); // returns, however stuck the reader
        reports.post ("after the stop");

        const auto text = readerGone ? std::string() : pipe.readUntil ({});
        // The post after stop is not written but counted, hence floodLines + 1. With the reader
        // gone the text is empty, so every line must show in the count.
        EXPECT_EQ (countLines (text, "line ") + (int) reports.getDropped(), floodLines + 1);
    }
}

#endif
