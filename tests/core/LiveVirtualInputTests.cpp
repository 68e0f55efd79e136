/*
 * Tests the virtual device layer's live inputs and its output log. The first test covers the
 * parser that turns a text line of hex bytes into one message. On non-Windows systems, the pipe
 * tests create named pipes with mkfifo in the device folder, where they are listed as inputs
 * beside the replay files. These tests write to the pipes as separate writers and watch both the
 * callback's deliveries and the problems passed to reportLiveInputProblem. The output log test
 * checks the file on disk while the output stays open.
 */
#include "DeviceTestSupport.h"
#include "midi/LiveVirtualInput.h"
#include "midi/VirtualMidiDevices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
        // Each case starts from a buffer holding 0xAA, so the expected bytes also show that the
        // parser replaces the buffer and that a failed or blank line leaves it empty. HasSubstr
        // with an empty expected error matches any error text. Single hex digits such as "0" and
        // "7" are accepted as bytes, while "100" is refused.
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
    // Opening a pipe for writing blocks until a reader has it open, so this returns only once the
    // input is reading. Closing it ends this writer's stream.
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
    // The pipe must exist before createLayer, which is when the folder is scanned.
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
    // "A Keys" sorts before "Pad", so the pipe is second.
    ASSERT_EQ (inputs.size(), 2);
    EXPECT_EQ (inputs[1].name, "Pad");
    EXPECT_EQ (inputs[1].identifier, "velmarr-virtual-in:Pad");

    RecordingMidiCallback callback;
    auto input = layer->openInput ("velmarr-virtual-in:Pad", callback);
    ASSERT_NE (input, nullptr);
    input->start();

    // Polls every 5 ms for up to 3 s and returns whatever was reported, so a missing problem fails
    // the size assertion instead of hanging the test.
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
    // "not midi" gives the first problem. "90 3C" has no newline when the writer closes, which
    // gives the second, while the two good lines are still delivered.
    const auto reported = waitForProblems (2);
    ASSERT_EQ (reported.size(), 2u);
    EXPECT_THAT (reported[0].toStdString(), HasSubstr ("Live input Pad: line dropped: expected a byte"));
    EXPECT_THAT (reported[1].toStdString(), HasSubstr ("Live input Pad: the writer left an unfinished line"));

    // A new writer: the input goes on, and running status works as from a driver.
    writeToPipe (pipe, "90 3E 64\n40 00\n");
    // "40 00" has no status byte, so it reuses the earlier 0x90 and arrives as a full note-on.
    // toHexString writes lowercase digits.
    EXPECT_THAT (callback.waitFor (4), ElementsAre ("C 99 24 64", "C b0 10 7f", "C 90 3e 64", "C 90 40 00"));

    // Stopping never waits for a writer.
    const auto before = juce::Time::getMillisecondCounter();
    // Stop is called while no writer has the pipe open, and it must return within 2 s.
    input->stop();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2000u);
}

// The layer refuses two folders: one with a regular file under a .pipe name, and one where a pipe
// and a replay file give the same input name.
TEST (LiveVirtualInput, FolderSetUpRefusesAPipeThatIsNotOneAndDuplicateNames)
{
    {
        VirtualDeviceFolder devices;
        devices.temporary.file ("Pad.pipe").replaceWithText ("90 3C 64\n");
        juce::String error;
        // A refused folder yields nullptr and explains why in error.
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

    // A note-on on channel 1, note 60, velocity 100 is logged as " 90 3C 64". The check reads the
    // file directly and runs the message loop for up to 2 s while waiting.
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    // Read straight from the file, without asking for a flush.
    EXPECT_TRUE (runMessageLoopUntil ([&] {
        return layer->getOutputLogFile().loadFileAsString().contains (" 90 3C 64\n");
    },
                                      2000));
}

#if ! JUCE_WINDOWS
// On this path, openInput still succeeds without the pipe.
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
    // The pipe is deleted after opening but before start, so the first attempt to open it fails.
    ASSERT_TRUE (pipe.deleteFile());
    input->start();

    // Retried every second while gone, said once.
    juce::Thread::sleep (1300);
    {
        // 1300 ms covers the first attempt and one retry a second later, yet only one problem may
        // be reported.
        const std::lock_guard<std::mutex> guard (problemsMutex);
        ASSERT_EQ (problems.size(), 1u);
        EXPECT_THAT (problems[0].toStdString(), HasSubstr ("Live input Pad: cannot open"));
    }

    // Once the pipe is recreated, writeToPipe blocks until a retry opens it for reading, and then
    // the line is delivered.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    writeToPipe (pipe, "90 3C 64\n");
    EXPECT_THAT (callback.waitFor (1), ElementsAre ("C 90 3c 64"));
    input->stop();
}
#endif
