#include "DeviceTestSupport.h"
#include "devices/virtual/LiveVirtualInput.h"
#include "devices/virtual/VirtualMidiDevices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <set>
#include <string>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST (LiveVirtualInputLine, ParsesHexBytesAndNamesWhatIsWrong)
{
    struct Case
    {
        const char* line;
        bool ok;
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        { "90 3C 64", true, { 0x90, 0x3C, 0x64 }, "" },
        { "\tf8  0 7\r", true, { 0xF8, 0x00, 0x07 }, "" },
        { "", true, {}, "" },
        { "# a comment", true, {}, "" },
        { "b0 07 64 # volume", true, { 0xB0, 0x07, 0x64 }, "" },
        { "90 3G 64", false, {}, "found \"3G\"" },
        { "100", false, {}, "found \"100\"" },
        { "90 \x01\x02", false, {}, "found \"\\x01\\x02\"" },
        { "0 90 3C 64 x", false, {}, "found \"x\"" },
    };

    for (const auto& c : cases)
    {
        std::vector<juce::uint8> bytes { 0xAA };
        juce::String error;
        EXPECT_EQ (parseLiveInputLine (c.line, std::strlen (c.line), bytes, error), c.ok) << c.line;
        EXPECT_EQ (Bytes (bytes.begin(), bytes.end()), c.bytes) << c.line;
        EXPECT_THAT (error.toStdString(), HasSubstr (c.error)) << c.line;
    }
}

#if ! JUCE_WINDOWS

namespace
{
/** Writes text into a named pipe as one writer, then leaves. */
void writeToPipe (const juce::File& pipe, const std::string& text)
{
    const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (fd, 0);
    ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
    ::close (fd);
}
} // namespace

TEST (LiveVirtualInput, SendsLinesAsTheyArriveDropsBadOnesAndOutlivesItsWriters)
{
    VirtualDeviceFolder devices;
    devices.addReplay ("A Keys", "0 FA\n");
    const auto pipe = devices.temporary.file ("Pad.pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const auto layer = devices.createLayer();
    ASSERT_NE (layer, nullptr);

    std::mutex problemsMutex;
    std::vector<juce::String> problems;
    layer->reportLiveInputProblem = [&] (const juce::String& problem) {
        const std::lock_guard<std::mutex> guard (problemsMutex);
        problems.push_back (problem);
    };

    // Listed beside the replay inputs, in name order.
    const auto inputs = layer->getAvailableInputs();
    ASSERT_EQ (inputs.size(), 2);
    EXPECT_EQ (inputs[1].name, "Pad");
    EXPECT_EQ (inputs[1].identifier, "velmarr-virtual-in:Pad");

    RecordingMidiCallback callback;
    auto input = layer->openInput ("velmarr-virtual-in:Pad", callback);
    ASSERT_NE (input, nullptr);
    input->start();

    const auto waitForProblems = [&] (size_t count) {
        const auto deadline = juce::Time::getMillisecondCounter() + 3000;

        for (;;)
        {
            {
                const std::lock_guard<std::mutex> guard (problemsMutex);

                if (problems.size() >= count || juce::Time::getMillisecondCounter() > deadline)
                    return problems;
            }

            juce::Thread::sleep (5);
        }
    };

    // A pad's stroke, garbage, and a writer leaving half a line behind.
    writeToPipe (pipe, "99 24 64\nB0 10 7F\nnot midi\n90 3C");
    const auto reported = waitForProblems (2);
    ASSERT_EQ (reported.size(), 2u);
    EXPECT_THAT (reported[0].toStdString(), HasSubstr ("Live input Pad: line dropped: expected a byte"));
    EXPECT_THAT (reported[1].toStdString(), HasSubstr ("Live input Pad: the writer left an unfinished line"));

    // A new writer: the input goes on, and running status works as from a driver.
    writeToPipe (pipe, "90 3E 64\n40 00\n");
    EXPECT_THAT (callback.waitFor (4), ElementsAre ("C 99 24 64", "C b0 10 7f", "C 90 3e 64", "C 90 40 00"));

    // Stopping never waits for a writer.
    const auto before = juce::Time::getMillisecondCounter();
    input->stop();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2000u);
}

TEST (LiveVirtualInput, WritersThatComeAndGoNeverFindThePipeWithoutAReader)
{
    // A shell running `echo ... > Pad.pipe` in a loop: each writer opens,
    // writes one line and closes. No writer may find the pipe without a reader
    // (ENXIO here; a failed write or SIGPIPE for a shell), and no line may be
    // lost with a reader that closed under it.
    TemporaryFolder folder;
    const auto pipe = folder.file ("Pad.pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    struct CountingCallback final : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++received; }
        std::atomic<int> received { 0 };
    } callback;

    // The moment right after a writer has gone is when the input reports the
    // half line that writer left: a writer that comes then, from the report
    // itself, must find the pipe open and its line must arrive.
    std::atomic<int> reports { 0 }, writersInTheGap { 0 };
    auto input = openLiveVirtualInput (juce::MidiDeviceInfo ("Pad", "velmarr-virtual-in:Pad"), pipe, callback,
                                       [&] (const juce::String& problem) {
                                           if (! problem.contains ("unfinished line"))
                                               return;

                                           const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

                                           if (fd >= 0)
                                           {
                                               ++writersInTheGap;
                                               [[maybe_unused]] const auto written = ::write (fd, "90 3E 64\n", 9);
                                               ::close (fd);
                                           }

                                           ++reports;
                                       });
    ASSERT_NE (input, nullptr);
    input->start();

    for (int i = 0; i < 3; ++i)
    {
        writeToPipe (pipe, "90 3C");
        const auto deadline = juce::Time::getMillisecondCounter() + 3000;

        while (reports <= i && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
    }

    EXPECT_EQ (reports.load(), 3);
    EXPECT_EQ (writersInTheGap.load(), 3);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return callback.received == 3; }, 3000)) << callback.received.load();
    callback.received = 0;

    // A write into a pipe without a reader fails with EPIPE instead of ending the test.
    const auto previousSigPipe = ::signal (SIGPIPE, SIG_IGN);
    constexpr int lines = 5000;
    const std::string line = "90 3C 64\n";
    int failedOpens = 0, failedWrites = 0;

    for (int i = 0; i < lines; ++i)
    {
        // After the first (which waits for the input to open the pipe at
        // all) opened without waiting, so that a moment without a reader shows
        // instead of being waited out; then written as a shell would.
        const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC | (i > 0 ? O_NONBLOCK : 0));

        if (fd < 0)
        {
            ++failedOpens;
            continue;
        }

        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);

        if (::write (fd, line.data(), line.size()) != (ssize_t) line.size())
            ++failedWrites;

        ::close (fd);
    }

    ::signal (SIGPIPE, previousSigPipe);
    EXPECT_EQ (failedOpens, 0) << "writers that found no reader";
    EXPECT_EQ (failedWrites, 0) << "writers whose reader went while they wrote";

    // Every line written arrives, none lost with a reader that closed under it.
    const auto written = lines - failedOpens - failedWrites;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (callback.received < written && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    EXPECT_EQ (callback.received.load(), written);

    // A writer that keeps the pipe open does not keep the input from stopping.
    const auto lingering = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE (lingering, 0);
    const auto before = juce::Time::getMillisecondCounter();
    input->stop();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 1000u);
    ::close (lingering);
}

TEST (LiveVirtualInput, FolderSetUpRefusesAPipeThatIsNotOneAndDuplicateNames)
{
    {
        VirtualDeviceFolder devices;
        devices.temporary.file ("Pad.pipe").replaceWithText ("90 3C 64\n");
        juce::String error;
        EXPECT_EQ (VirtualMidiDeviceLayer::createFromFolder (devices.temporary.folder, error), nullptr);
        EXPECT_THAT (error.toStdString(), HasSubstr ("Not a named pipe"));
    }
    {
        VirtualDeviceFolder devices;
        devices.addReplay ("Pad", "0 FA\n");
        ASSERT_EQ (::mkfifo (devices.temporary.file ("Pad.pipe").getFullPathName().toRawUTF8(), 0600), 0);
        juce::String error;
        EXPECT_EQ (VirtualMidiDeviceLayer::createFromFolder (devices.temporary.folder, error), nullptr);
        EXPECT_THAT (error.toStdString(), HasSubstr ("Two virtual inputs are named Pad"));
    }
}

#endif

TEST (VirtualMidiOutput, LogReachesTheDiskWhileTheOutputStaysOpen)
{
    VirtualDeviceFolder devices;
    const auto layer = devices.createLayer();
    auto output = layer->openOutput (VirtualMidiDeviceLayer::outputIdentifier);
    ASSERT_NE (output, nullptr);

    output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    // Read straight from the file, without asking for a flush.
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        return layer->getOutputLogFile().loadFileAsString().contains (" 90 3C 64\n");
    },
                                      2000));
}

#if ! JUCE_WINDOWS
TEST (LiveVirtualInput, AVanishedPipeIsReportedOnceAndTheInputComesBackWithIt)
{
    VirtualDeviceFolder devices;
    const auto pipe = devices.temporary.file ("Pad.pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto layer = devices.createLayer();

    std::mutex problemsMutex;
    std::vector<juce::String> problems;
    layer->reportLiveInputProblem = [&] (const juce::String& problem) {
        const std::lock_guard<std::mutex> guard (problemsMutex);
        problems.push_back (problem);
    };

    RecordingMidiCallback callback;
    auto input = layer->openInput ("velmarr-virtual-in:Pad", callback);
    ASSERT_NE (input, nullptr);
    ASSERT_TRUE (pipe.deleteFile());
    input->start();

    // Retried every second while gone, said once.
    juce::Thread::sleep (1300);
    {
        const std::lock_guard<std::mutex> guard (problemsMutex);
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_THAT (problems[0].toStdString(), HasSubstr ("Live input Pad: cannot open"));
    }

    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    writeToPipe (pipe, "90 3C 64\n");
    EXPECT_THAT (callback.waitFor (1), ElementsAre ("C 90 3c 64"));
    input->stop();
}

TEST (LiveVirtualInput, APipeReplacedByAPlainFileIsNeverRead)
{
    VirtualDeviceFolder devices;
    const auto pipe = devices.temporary.file ("Pads.pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto layer = devices.createLayer();

    std::mutex problemsMutex;
    std::vector<juce::String> problems;
    layer->reportLiveInputProblem = [&] (const juce::String& problem) {
        const std::lock_guard<std::mutex> guard (problemsMutex);
        problems.push_back (problem);
    };

    RecordingMidiCallback callback;
    auto input = layer->openInput ("velmarr-virtual-in:Pads", callback);
    ASSERT_NE (input, nullptr);
    input->start();

    // A writer holds the pipe; meanwhile the pipe is replaced by a plain file
    // holding a message; then the writer leaves. The input opens its path again
    // and finds no pipe there: it reads nothing of it, however often it looks.
    const auto writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (writer, 0);
    ASSERT_EQ (::write (writer, "90 3C 64\n", 9), 9);
    EXPECT_THAT (callback.waitFor (1), ElementsAre ("C 90 3c 64"));
    ASSERT_TRUE (pipe.deleteFile());
    ASSERT_TRUE (pipe.replaceWithText ("95 41 60\n"));
    ::close (writer);

    const auto deadline = juce::Time::getMillisecondCounter() + 3000;

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        {
            const std::lock_guard<std::mutex> guard (problemsMutex);

            if (! problems.empty())
                break;
        }

        juce::Thread::sleep (5);
    }

    {
        const std::lock_guard<std::mutex> guard (problemsMutex);
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_THAT (problems[0].toStdString(), HasSubstr ("is no longer a named pipe; left out"));
    }

    EXPECT_THAT (callback.waitFor (2, 200), ElementsAre ("C 90 3c 64"));
    input->stop();
}

TEST (LiveVirtualInput, ReadersOfPipesPulledOutEndAtTheRescanAllTogether)
{
    VirtualDeviceFolder devices;
    constexpr int count = 40;
    std::vector<juce::File> keptLinks;

    for (int i = 0; i < count; ++i)
    {
        const auto pipe = devices.temporary.file ("In" + juce::String (i) + ".pipe");
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

        // A second name outside the folder, to see whether a reader still holds the pipe.
        keptLinks.push_back (devices.temporary.file ("kept-" + juce::String (i)));
        ASSERT_EQ (::link (pipe.getFullPathName().toRawUTF8(), keptLinks.back().getFullPathName().toRawUTF8()), 0);
    }

    const auto layer = devices.createLayer();
    RecordingMidiCallback callback;
    std::vector<std::unique_ptr<MidiInputPort>> inputs;

    for (int i = 0; i < count; ++i)
    {
        inputs.push_back (layer->openInput (VirtualMidiDeviceLayer::inputIdentifier ("In" + juce::String (i)), callback));
        ASSERT_NE (inputs.back(), nullptr);
        inputs.back()->start();
    }

    // The pipes this process holds open, found by their inodes; opening one to
    // see whether it has a reader would make its reader open it again.
    std::set<ino_t> pipeInodes;

    for (const auto& link : keptLinks)
    {
        struct stat info
        {};
        ASSERT_EQ (::stat (link.getFullPathName().toRawUTF8(), &info), 0);
        pipeInodes.insert (info.st_ino);
    }

    const auto readersLeft = [&] {
        int open = 0;

        for (const auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
        {
            struct stat info
            {};

            if (::stat (fd.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode)
                && pipeInodes.count (info.st_ino) > 0)
                ++open;
        }

        return open;
    };

    const auto waitForReaders = [&] (int expected) {
        for (int attempt = 0; attempt < 300 && readersLeft() != expected; ++attempt)
            juce::Thread::sleep (10);

        return readersLeft();
    };

    ASSERT_EQ (waitForReaders (count), count);

    // Pulled out together: the rescan itself wakes every reader, which ends at
    // once, before anyone stops or closes the inputs.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE (devices.temporary.file ("In" + juce::String (i) + ".pipe").deleteFile());

    ASSERT_TRUE (layer->rescan());
    EXPECT_EQ (waitForReaders (0), 0);

    inputs.clear();
}
#endif
