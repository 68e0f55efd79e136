/*
 * Tests the text form of timed MIDI and the virtual device layer built on it. Each line holds a
 * time in milliseconds followed by hex bytes. parseTimedMidiText and parseTimedMidiFile return the
 * entries, or an error naming the source and line, and formatTimedMidiLine writes the same form.
 * VirtualMidiDeviceLayer::createFromFolder makes each .replay file in a folder an input and offers
 * one output that logs what it sends to output.log; any bad file refuses the whole folder with a
 * reason. The folder comes from a command-line option or an environment variable, and the option
 * wins.
 */
#include "ChildProcessSupport.h"
#include "DeviceTestSupport.h"
#include "devices/MidiDeviceLayer.h"
#include "devices/virtual/VirtualMidiDevices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Comments run from '#' to the line end, blank lines are skipped, times may be fractional and
// equal to the previous one, separators may be spaces or tabs, and hex is read in either case.
TEST (TimedMidiText, ParsesTimesBytesCommentsAndBlankLines)
{
    const auto parsed = parseTimedMidiText ("# a keyboard\n"
                                            "\n"
                                            "0 90 3c 64   # note on\n"
                                            "  20.5\tF8\n"
                                            "20.5 F0 43 12\n"
                                            "1000 0 f7\n",
                                            "keys.replay");
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    ASSERT_EQ (parsed.entries.size(), 4u);
    EXPECT_EQ (parsed.entries[0].bytes, (Bytes { 0x90, 0x3C, 0x64 }));
    EXPECT_DOUBLE_EQ (parsed.entries[1].timeMs, 20.5);
    EXPECT_EQ (parsed.entries[1].bytes, (Bytes { 0xF8 }));
    // A one-digit token is a whole byte: "0" gives 0x00.
    EXPECT_EQ (parsed.entries[3].bytes, (Bytes { 0x00, 0xF7 }));
}

// Times must be non-negative decimals with no exponent and must never go back. Each byte must be
// hex no greater than FF, and a line with only a time is an error. Every error carries
// source:line, and no entries come back.
TEST (TimedMidiText, MalformedLineNamesSourceLineAndProblem)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        { "0 90 3C 64\nabc 90\n", "keys.replay:2: expected a time" },
        { "-5 90 3C 64\n", "keys.replay:1: expected a time" },
        { "1e3 F8\n", "keys.replay:1: expected a time" },
        { "0 F8\n\n10 GG\n", "keys.replay:3: expected a byte" },
        { "0 100\n", "keys.replay:1: expected a byte" },
        { "# only a time\n5\n", "keys.replay:2: no bytes" },
        { "10 F8\n5 F8\n", "keys.replay:2: time 5 is earlier" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseTimedMidiText (c.text, "keys.replay");
        EXPECT_FALSE (parsed.ok()) << c.text;
        EXPECT_THAT (parsed.error.toStdString(), HasSubstr (c.expected)) << c.text;
        EXPECT_TRUE (parsed.entries.empty());
    }
}

// Control bytes, DEL, and high bytes outside a comment make a line malformed, and the message
// gives the byte in hex and its column counted from 1. A control byte inside a comment is still
// refused: "0 90 3C 64 # held" is 17 characters long, so the 0x01 after it sits in column 18.
TEST (TimedMidiText, ByteOutsideTheTextFormatIsAMalformedLineWithItsCharacter)
{
    using namespace std::string_literals;

    struct Case
    {
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        { "0 90 3C 64\n\0\n10 80 3C 00\n20 90 3E 64\n"s, "Keys.replay:2: unexpected character 0x00 in column 1" },
        { "0 90 3C 64\n10 80\0junk 3C\n"s, "Keys.replay:2: unexpected character 0x00 in column 6" },
        { "0 90 3C 64 # held\x01\n"s, "Keys.replay:1: unexpected character 0x01 in column 18" },
        { "\n\n0 90\x7F 3C 64\n"s, "Keys.replay:3: unexpected character 0x7F in column 5" },
        { "0 90 3C \xc3\xa9\n"s, "Keys.replay:1: unexpected character 0xC3 in column 9" },
        { "\xff\xfe"
          "0\0 \0"
          "F\0"
          "8\0"s,
          "Keys.replay:1: unexpected character 0xFF in column 1" },
    };

    // Every case reuses Keys.replay in one folder, so the parse of the file and the set-up of the
    // folder see the same bytes.
    VirtualDeviceFolder devices;
    const auto file = devices.temporary.file ("Keys.replay");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto parsed = parseTimedMidiFile (file);
        EXPECT_THAT (parsed.error.toStdString(), HasSubstr (c.expected)) << parsed.entries.size();
        EXPECT_TRUE (parsed.entries.empty());

        juce::String error;
        // Setting up the folder must fail with the same message as parsing the file.
        EXPECT_EQ (VirtualMidiDeviceLayer::createFromFolder (devices.temporary.folder, error), nullptr);
        EXPECT_THAT (error.toStdString(), HasSubstr (c.expected));
    }

    // Text outside ASCII in a comment, a byte-order mark and every kind of line end are fine.
    const auto text = "\xef\xbb\xbf"
                      "0 90 3C 64 # Fl\xc3\xbcgel\r\n10 80 3C 00\r20 F8\n\t# \xe4\n"s;
    // A UTF-8 byte order mark, CRLF, lone CR and LF line ends, and high bytes inside comments
    // (even a lone one that is not valid UTF-8) all parse.
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    const auto parsed = parseTimedMidiFile (file);
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    ASSERT_EQ (parsed.entries.size(), 3u);
    EXPECT_EQ (parsed.entries[0].bytes, (Bytes { 0x90, 0x3C, 0x64 }));
    EXPECT_EQ (parsed.entries[2].bytes, (Bytes { 0xF8 }));
}

TEST (TimedMidiText, FormattedLineParsesBack)
{
    const juce::uint8 sysEx[] = { 0xF0, 0x7E, 0x01, 0xF7 };
    const auto line = formatTimedMidiLine (12.3456, sysEx, 4);
    // The time is rounded to three decimals, so 12.3456 becomes 12.346, and the bytes are written
    // as upper-case two-digit hex.
    EXPECT_EQ (line, "12.346 F0 7E 01 F7");

    const auto parsed = parseTimedMidiText (line, "log");
    ASSERT_TRUE (parsed.ok());
    EXPECT_EQ (parsed.entries[0].bytes, (Bytes { 0xF0, 0x7E, 0x01, 0xF7 }));
}

// Only .replay files become inputs, sorted by name so that Keys comes before Pads although it was
// added later. Each identifier is a fixed prefix followed by the file name. The one output logs to
// output.log in the same folder.
TEST (VirtualDeviceFolderSetup, InputsFromReplayFilesInNameOrderWithStableIdentifiers)
{
    VirtualDeviceFolder devices;
    devices.addReplay ("Pads", "0 99 24 7F\n");
    devices.addReplay ("Keys", "0 90 3C 64\n");
    devices.temporary.file ("notes.txt").replaceWithText ("not a replay file");

    const auto layer = devices.createLayer();
    ASSERT_NE (layer, nullptr);

    const auto inputs = layer->getAvailableInputs();
    ASSERT_EQ (inputs.size(), 2);
    EXPECT_EQ (inputs[0].name, "Keys");
    EXPECT_EQ (inputs[0].identifier, "velmarr-virtual-in:Keys");
    EXPECT_EQ (inputs[1].identifier, "velmarr-virtual-in:Pads");

    const auto outputs = layer->getAvailableOutputs();
    ASSERT_EQ (outputs.size(), 1);
    EXPECT_EQ (outputs[0].identifier, "velmarr-virtual-out");
    EXPECT_EQ (layer->getOutputLogFile(), devices.temporary.file ("output.log"));

    RecordingMidiCallback callback;
    // Unknown identifiers open nothing.
    EXPECT_EQ (layer->openInput ("velmarr-virtual-in:Drums", callback), nullptr);
    EXPECT_EQ (layer->openOutput ("another-output"), nullptr);
}

TEST (VirtualDeviceFolderSetup, MissingFolderOrMalformedFileIsRefusedWithReason)
{
    juce::String error;
    // The error names the missing folder.
    EXPECT_EQ (VirtualMidiDeviceLayer::createFromFolder (juce::File ("/nonexistent/velmarr-midi"), error), nullptr);
    EXPECT_THAT (error.toStdString(), HasSubstr ("/nonexistent/velmarr-midi"));

    VirtualDeviceFolder devices;
    devices.addReplay ("Keys", "0 90 3C 64\n10 90 3C\n20 9Z\n");
    error = {};
    EXPECT_EQ (VirtualMidiDeviceLayer::createFromFolder (devices.temporary.folder, error), nullptr);
    EXPECT_THAT (error.toStdString(), HasSubstr ("Keys.replay:3: expected a byte"));
}

// Each case puts a bad Keys.replay beside a good replay file, and set-up must fail with the full
// path and the reason.
TEST (VirtualDeviceFolderSetup, ReplayThatIsNoPlainFileOrTooLargeIsRefusedWithReason)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "devices, named pipes and links in a folder, and a child process to read them in, are POSIX's";
#else
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& replay)> make;
        const char* reason;
    };

    // Returns a maker that places a symbolic link to target at the replay path.
    const auto link = [] (const char* target) {
        return [target] (const juce::File& replay) { ASSERT_EQ (::symlink (target, replay.getFullPathName().toRawUTF8()), 0); };
    };

    const Case cases[] = {
        { "link to /dev/zero", link ("/dev/zero"), "A device, not a regular file" },
        { "link to /dev/urandom", link ("/dev/urandom"), "A device, not a regular file" },
        { "named pipe", [] (const juce::File& replay) { ASSERT_EQ (::mkfifo (replay.getFullPathName().toRawUTF8(), 0644), 0); },
          "A named pipe, not a regular file" },
        { "folder", [] (const juce::File& replay) { ASSERT_TRUE (replay.createDirectory()); }, "A folder, not a file" },
        { "dangling link", link ("/nonexistent/Keys.replay"), "No such file or directory" },
        { "one byte over the limit",
          [] (const juce::File& replay) {
              juce::FileOutputStream out (replay);
              out << "0 90 3C 64\n";
              // This makes the size maximumReplayFileBytes + 1, one byte over the limit that the
              // reason calls 16 MiB.
              out.setPosition (maximumReplayFileBytes); // the file is sparse: nothing is written in between
              out.writeByte ('\n');
          },
          "Larger than 16 MiB" },
    };

    for (const auto& c : cases)
    {
        VirtualDeviceFolder devices;
        devices.addReplay ("Good", "0 90 3C 64\n");
        const auto replay = devices.temporary.file ("Keys.replay");
        c.make (replay);

        // In a child process, which a read that never ends or runs out of memory takes down alone.
        const auto outcome = ChildProcess::run ([&] {
            juce::String error;
            const auto layer = VirtualMidiDeviceLayer::createFromFolder (devices.temporary.folder, error);
            return layer != nullptr ? juce::String ("set up") : error;
        },
                                                false);

        // The child's text is compared whole: the fixed prefix, the replay's full path and the
        // reason.
        EXPECT_EQ (outcome, "Unreadable replay file " + replay.getFullPathName() + ": " + c.reason) << c.what;
    }
#endif
}

// The variable is process-wide, so the test sets it and then clears it again.
TEST (VirtualDeviceFolderSetup, OptionWinsOverEnvironmentVariable)
{
#if JUCE_WINDOWS
    _putenv_s (virtualMidiVariable, "/from/env");
#else
    ::setenv (virtualMidiVariable, "/from/env", 1);
#endif
    EXPECT_EQ (findVirtualMidiFolder ("--virtual-midi=/from/option"), "/from/option");
    // As a separate argument the folder may be quoted and may contain a space; the quotes are
    // removed.
    EXPECT_EQ (findVirtualMidiFolder ("-x --virtual-midi \"/with space/midi\" -y"), "/with space/midi");
    // With no option given, the environment variable supplies the folder.
    EXPECT_EQ (findVirtualMidiFolder ("--other"), "/from/env");

#if JUCE_WINDOWS
    _putenv_s (virtualMidiVariable, "");
#else
    ::unsetenv (virtualMidiVariable);
#endif
    EXPECT_FALSE (findVirtualMidiFolder ("").has_value());
    // With neither option nor variable there is no folder, and chooseMidiDeviceLayer reports no
    // error, since its optional carries only error text.
    EXPECT_FALSE (chooseMidiDeviceLayer ("").has_value());

    // The option without a folder is an error, not a silent fall-back.
    for (const auto* commandLine : { "--virtual-midi", "--virtual-midi=", "--virtual-midi --other" })
    {
        const auto error = chooseMidiDeviceLayer (commandLine);
        ASSERT_TRUE (error.has_value()) << commandLine;
        EXPECT_THAT (error->toStdString(), HasSubstr ("needs a folder"));
    }

    // A named folder that does not exist is an error that names it.
    const auto error = chooseMidiDeviceLayer ("--virtual-midi=/nonexistent/velmarr-midi");
    ASSERT_TRUE (error.has_value());
    EXPECT_THAT (error->toStdString(), HasSubstr ("/nonexistent/velmarr-midi"));
}

TEST (VirtualDeviceFolderSetup, ArgumentsNameTheFolderWithWhateverQuotesAndSpacesItHas)
{
#if JUCE_WINDOWS
    _putenv_s (virtualMidiVariable, "");
#else
    ::unsetenv (virtualMidiVariable);
#endif
    const juce::TemporaryFile temporary;
    // The folder name holds a space, a double quote and a single quote, and sits beside a
    // temporary file so it is unique on each run.
    const auto folder = temporary.getFile().getSiblingFile (temporary.getFile().getFileName() + " \"Stage 'B");
    ASSERT_TRUE (folder.createDirectory());
    const auto name = folder.getFullPathName();

    // In a StringArray each argument is taken whole with no unquoting, whether the folder follows
    // '=' or comes as the next argument.
    for (const auto& arguments : { juce::StringArray { "--virtual-midi=" + name }, juce::StringArray { "-x", "--virtual-midi", name } })
    {
        EXPECT_EQ (findVirtualMidiFolder (arguments), std::optional<juce::String> (name)) << arguments.joinIntoString (" ");
        // nullopt means the layer was chosen without error.
        EXPECT_EQ (chooseMidiDeviceLayer (arguments), std::nullopt) << arguments.joinIntoString (" ");
    }

    setMidiDeviceLayer (nullptr);
    // An option with a blank folder, or one followed by another option, yields an empty string
    // rather than nullopt, so the option is still seen as present.
    EXPECT_EQ (findVirtualMidiFolder (juce::StringArray { "--virtual-midi= " }), std::optional<juce::String> (juce::String()));
    EXPECT_EQ (findVirtualMidiFolder (juce::StringArray { "--virtual-midi", "--other" }), std::optional<juce::String> (juce::String()));
    EXPECT_FALSE (findVirtualMidiFolder (juce::StringArray { "--other" }).has_value());
    folder.deleteRecursively();
}

TEST (VirtualMidiInput, DeliversBytesAsJuceDriversAssembleThem)
{
    // Running status, a clock inside a note, a SysEx in pieces with a clock in
    // it, stray data bytes, a truncated message and a lone End of Exclusive.
    VirtualDeviceFolder devices;
    devices.addReplay ("Keys", "0 90 3C 64\n"
                               "1 3E 64\n"
                               "2 90 F8 40 64\n"
                               "3 F0 43 12\n"
                               "4 00 F8 01\n"
                               "5 F7\n"
                               "6 3C 64\n"
                               "7 B0 07\n"
                               "8 F7 C0 05\n");
    const auto layer = devices.createLayer();

    RecordingMidiCallback callback;
    auto input = layer->openInput ("velmarr-virtual-in:Keys", callback);
    ASSERT_NE (input, nullptr);
    input->start();

    // waitFor (10) collects ten deliveries. A line starting with "P" is an unfinished SysEx piece
    // and one starting with "C" a complete message, followed by its bytes in hex.
    const auto received = callback.waitFor (10);
    input->stop();

    EXPECT_THAT (received, ElementsAre ("C 90 3c 64",
                                        "C 90 3e 64",
                                        "C f8",
                                        "C 90 40 64",
                                        "P f0 43 12",
                                        "C f8",
                                        "P f0 43 12 00 01",
                                        "C f0 43 12 00 01 f7",
                                        // running status does not survive the SysEx
                                        "C b0 07 f7",
                                        "C c0 05"));
}

TEST (VirtualMidiInput, StopEndsTheReplayAndStartReplaysFromTheBeginning)
{
    VirtualDeviceFolder devices;
    // The second message is a minute away, so stop must cut the wait short, and a new start plays
    // again from time 0, which is why FA arrives twice.
    devices.addReplay ("Keys", "0 FA\n60000 FC\n");
    const auto layer = devices.createLayer();

    RecordingMidiCallback callback;
    auto input = layer->openInput ("velmarr-virtual-in:Keys", callback);
    input->start();
    EXPECT_EQ (callback.waitFor (1).size(), 1u);

    // Stop must not wait for the minute-late second message.
    const auto before = juce::Time::getMillisecondCounter();
    input->stop();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 5000u);

    input->start();
    EXPECT_THAT (callback.waitFor (2), ElementsAre ("C fa", "C fa"));
}

// An existing log is replaced when the layer is created, which is why only the three new entries
// are read back.
TEST (VirtualMidiOutput, LogsEverySentMessageWithItsTimeAndStartsAfreshPerSetUp)
{
    VirtualDeviceFolder devices;
    devices.temporary.file ("output.log").replaceWithText ("0 90 3C 64\n");

    const auto layer = devices.createLayer();
    auto output = layer->openOutput (VirtualMidiDeviceLayer::outputIdentifier);
    ASSERT_NE (output, nullptr);

    // Log times count from the layer's epoch, so the send window is measured the same way.
    const auto sentFrom = juce::Time::getMillisecondCounterHiRes() - layer->getEpochMs();
    output->sendMessageNow (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    output->sendMessageNow (juce::MidiMessage::createSysExMessage (std::vector<juce::uint8> (300, 0x11).data(), 300));
    output->sendMessageNow (juce::MidiMessage::controllerEvent (10, 127, 67));
    const auto sentUntil = juce::Time::getMillisecondCounterHiRes() - layer->getEpochMs();
    // The output is destroyed before its log is read.
    output.reset();

    const auto parsed = parseTimedMidiFile (layer->getOutputLogFile());
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    ASSERT_EQ (parsed.entries.size(), 3u);
    // Channel 2 gives the note-on status 0x91, and channel 10 gives the controller status 0xB9.
    EXPECT_EQ (parsed.entries[0].bytes, (Bytes { 0x91, 60, 100 }));
    // 300 data bytes plus F0 and F7 make 302.
    EXPECT_EQ (parsed.entries[1].bytes.size(), 302u);
    EXPECT_EQ (parsed.entries[1].bytes.back(), 0xF7);
    EXPECT_EQ (parsed.entries[2].bytes, (Bytes { 0xB9, 127, 67 }));
    EXPECT_GE (parsed.entries[0].timeMs, sentFrom - 0.001);
    EXPECT_LE (parsed.entries[2].timeMs, sentUntil + 0.001);
}

// Failure is set per identifier, and clearing it lets the same output open again.
TEST (VirtualMidiOutput, FailingDeviceDoesNotOpen)
{
    VirtualDeviceFolder devices;
    const auto layer = devices.createLayer();
    layer->setDeviceFailsToOpen (VirtualMidiDeviceLayer::outputIdentifier, true);
    EXPECT_EQ (layer->openOutput (VirtualMidiDeviceLayer::outputIdentifier), nullptr);

    layer->setDeviceFailsToOpen (VirtualMidiDeviceLayer::outputIdentifier, false);
    EXPECT_NE (layer->openOutput (VirtualMidiDeviceLayer::outputIdentifier), nullptr);
}
