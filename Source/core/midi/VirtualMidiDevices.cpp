#include "midi/VirtualMidiDevices.h"

#include "midi/LiveVirtualInput.h"

#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <thread>

namespace velmarr
{

namespace
{
    bool isTime (const juce::String& token)
    {
        int digits = 0, points = 0;

        for (auto c : token)
        {
            if (c >= '0' && c <= '9')
                ++digits;
            else if (c == '.')
                ++points;
            else
                return false;
        }

        return digits > 0 && points <= 1;
    }

    std::optional<juce::uint8> parseHexByte (const juce::String& token)
    {
        if (token.length() < 1 || token.length() > 2 || ! token.containsOnly ("0123456789abcdefABCDEF"))
            return std::nullopt;

        return (juce::uint8) token.getHexValue32();
    }
}

namespace
{
    /** Bytes that can never appear in the text: control characters other than
        the tab, and, outside comments, anything beyond ASCII.
    */
    bool isForeignByte (juce::uint8 byte, bool inComment)
    {
        return (byte < 0x20 && byte != '\t') || byte == 0x7F || (byte >= 0x80 && ! inComment);
    }

    ReplayParseResult parseTimedMidiData (const char* data, size_t size, const juce::String& sourceName)
    {
        ReplayParseResult result;

        auto fail = [&] (int lineIndex, const juce::String& what)
        {
            result.entries.clear();
            result.error = sourceName + ":" + juce::String (lineIndex + 1) + ": " + what;
            return result;
        };

        size_t position = 0;

        if (size >= 3 && (juce::uint8) data[0] == 0xEF && (juce::uint8) data[1] == 0xBB && (juce::uint8) data[2] == 0xBF)
            position = 3; // a UTF-8 byte-order mark, as editors on Windows write it

        for (int i = 0; position < size; ++i)
        {
            // A line ends at "\n", "\r\n" or a lone "\r".
            const auto lineStart = position;

            while (position < size && data[position] != '\n' && data[position] != '\r')
                ++position;

            const auto lineEnd = position;

            if (position < size && data[position++] == '\r' && position < size && data[position] == '\n')
                ++position;

            // Every byte is checked, comments included, so that nothing the
            // format does not know (a NUL above all) can hide in a line.
            auto contentEnd = lineEnd;

            for (auto p = lineStart; p < lineEnd; ++p)
            {
                const auto byte = (juce::uint8) data[p];
                const auto inComment = contentEnd != lineEnd;

                if (byte == '#' && ! inComment)
                    contentEnd = p;
                else if (isForeignByte (byte, inComment))
                    return fail (i, "unexpected character 0x" + juce::String::toHexString (byte).paddedLeft ('0', 2).toUpperCase()
                                      + " in column " + juce::String ((int) (p - lineStart) + 1));
            }

            const auto line = juce::String (data + lineStart, contentEnd - lineStart).trim(); // ASCII, as checked

            if (line.isEmpty())
                continue;

            const auto tokens = juce::StringArray::fromTokens (line, " \t", "");

            if (! isTime (tokens[0]))
                return fail (i, "expected a time in milliseconds, found \"" + tokens[0] + "\"");

            TimedMidiBytes entry;
            entry.timeMs = tokens[0].getDoubleValue();

            if (! result.entries.empty() && entry.timeMs < result.entries.back().timeMs)
                return fail (i, "time " + tokens[0] + " is earlier than the line before");

            for (int t = 1; t < tokens.size(); ++t)
            {
                if (tokens[t].isEmpty())
                    continue;

                const auto byte = parseHexByte (tokens[t]);

                if (! byte.has_value())
                    return fail (i, "expected a byte as hex digits 00 to FF, found \"" + tokens[t] + "\"");

                entry.bytes.push_back (*byte);
            }

            if (entry.bytes.empty())
                return fail (i, "no bytes after the time");

            result.entries.push_back (std::move (entry));
        }

        return result;
    }
}

ReplayParseResult parseTimedMidiText (const juce::String& text, const juce::String& sourceName)
{
    return parseTimedMidiData (text.toRawUTF8(), text.getNumBytesAsUTF8(), sourceName);
}

ReplayParseResult parseTimedMidiFile (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.existsAsFile() || ! file.loadFileAsData (data))
    {
        ReplayParseResult result;
        result.error = file.getFullPathName() + (file.existsAsFile() ? ": file not readable" : ": file not found");
        return result;
    }

    // The bytes themselves, not a string made of them: a string would end at
    // the first NUL and silently drop the rest of the file.
    return parseTimedMidiData (static_cast<const char*> (data.getData()), data.getSize(), file.getFullPathName());
}

juce::String formatTimedMidiLine (double timeMs, const juce::uint8* data, int size)
{
    juce::String line (timeMs, 3);

    for (int i = 0; i < size; ++i)
        line << ' ' << juce::String::toHexString (data[i]).paddedLeft ('0', 2).toUpperCase();

    return line;
}

//==============================================================================
/** Replays its timed bytes on a thread of its own, from the moment it starts. */
class VirtualMidiDeviceLayer::ReplayInput final : public MidiInputPort
{
public:
    ReplayInput (juce::MidiDeviceInfo infoToUse,
                 std::shared_ptr<const std::vector<TimedMidiBytes>> replayToUse,
                 juce::MidiInputCallback& callbackToUse)
        : info (std::move (infoToUse)), replay (std::move (replayToUse)), callback (callbackToUse)
    {
    }

    ~ReplayInput() override
    {
        stop();
    }

    juce::MidiDeviceInfo getDeviceInfo() const override  { return info; }

    void start() override
    {
        if (thread.joinable())
            return;

        {
            const std::lock_guard<std::mutex> guard (mutex);
            stopRequested = false;
        }

        thread = std::thread ([this] { run(); });
    }

    void stop() override
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            stopRequested = true;
        }

        wakeUp.notify_all();

        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        // Each start replays from the beginning, with the byte assembly of a
        // freshly opened driver.
        juce::MidiDataConcatenator concatenator (4096);
        const auto startMs = juce::Time::getMillisecondCounterHiRes();

        for (const auto& entry : *replay)
        {
            if (! waitUntil (startMs + entry.timeMs))
                return;

            const auto nowMs = juce::Time::getMillisecondCounterHiRes();
            concatenator.pushMidiData (entry.bytes.data(), (int) entry.bytes.size(), nowMs * 0.001,
                                       static_cast<juce::MidiInput*> (nullptr), callback);
        }
    }

    /** False if stopped before the time came. */
    bool waitUntil (double dueMs)
    {
        std::unique_lock<std::mutex> guard (mutex);

        for (;;)
        {
            if (stopRequested)
                return false;

            const auto remainingMs = dueMs - juce::Time::getMillisecondCounterHiRes();

            if (remainingMs <= 0.0)
                return true;

            wakeUp.wait_for (guard, std::chrono::microseconds ((juce::int64) (remainingMs * 1000.0) + 1));
        }
    }

    const juce::MidiDeviceInfo info;
    const std::shared_ptr<const std::vector<TimedMidiBytes>> replay;
    juce::MidiInputCallback& callback;

    std::mutex mutex;
    std::condition_variable wakeUp;
    bool stopRequested = false;
    std::thread thread;
};

//==============================================================================
class VirtualMidiDeviceLayer::LoggingOutput final : public MidiOutputPort
{
public:
    explicit LoggingOutput (std::shared_ptr<VirtualMidiDeviceLayer> ownerToUse)
        : owner (std::move (ownerToUse))
    {
    }

    ~LoggingOutput() override
    {
        owner->flushOutputLog();
    }

    juce::MidiDeviceInfo getDeviceInfo() const override
    {
        return { outputName, outputIdentifier };
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        owner->logSentMessage (message);
    }

private:
    std::shared_ptr<VirtualMidiDeviceLayer> owner;
};

//==============================================================================
juce::String VirtualMidiDeviceLayer::inputIdentifier (const juce::String& name)
{
    return "velmarr-virtual-in:" + name;
}

VirtualMidiDeviceLayer::VirtualMidiDeviceLayer (std::vector<InputDefinition> inputsToUse, juce::File outputLog)
    : outputLogFile (std::move (outputLog)),
      epochMs (juce::Time::getMillisecondCounterHiRes())
{
    reportLiveInputProblem = [] (const juce::String& problem) { std::fprintf (stderr, "%s\n", problem.toRawUTF8()); };

    juce::StringArray names;

    for (auto& input : inputsToUse)
        if (input.name.isNotEmpty() && names.addIfNotAlreadyThere (input.name))
            inputs.push_back (std::move (input));
}

VirtualMidiDeviceLayer::~VirtualMidiDeviceLayer()
{
    {
        const std::lock_guard<std::mutex> guard (logMutex);
        stopLogFlusher = true;
    }

    logFlusherWakeUp.notify_all();

    if (logFlusher.joinable())
        logFlusher.join();

    flushOutputLog();
}

std::shared_ptr<VirtualMidiDeviceLayer> VirtualMidiDeviceLayer::createFromFolder (const juce::File& folder,
                                                                                  juce::String& errorMessage)
{
    if (! folder.isDirectory())
    {
        errorMessage = "Virtual MIDI folder not found: " + folder.getFullPathName();
        return {};
    }

    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + replayExtension);
    files.addArray (folder.findChildFiles (juce::File::findFilesAndDirectories, false, juce::String ("*") + livePipeExtension));
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFileName() < b.getFileName();
    });

    std::vector<InputDefinition> definitions;
    juce::StringArray names;

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();

        if (names.contains (name))
        {
            errorMessage = "Two virtual inputs are named " + name + " in " + folder.getFullPathName();
            return {};
        }

        names.add (name);

        if (file.hasFileExtension (livePipeExtension))
        {
            if (! liveVirtualInputsSupported())
            {
                errorMessage = "Live virtual inputs (" + file.getFileName() + ") need named pipes, which this system does not offer";
                return {};
            }

            if (! isNamedPipe (file))
            {
                errorMessage = "Not a named pipe: " + file.getFullPathName() + " (create it with mkfifo)";
                return {};
            }

            definitions.push_back ({ name, {}, file });
            continue;
        }

        auto parsed = parseTimedMidiFile (file);

        if (! parsed.ok())
        {
            errorMessage = "Malformed replay file " + parsed.error;
            return {};
        }

        definitions.push_back ({ name, std::move (parsed.entries), {} });
    }

    return std::make_shared<VirtualMidiDeviceLayer> (std::move (definitions), folder.getChildFile (outputLogName));
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiDeviceLayer::getAvailableInputs()
{
    juce::Array<juce::MidiDeviceInfo> result;

    for (const auto& input : inputs)
        result.add ({ input.name, inputIdentifier (input.name) });

    return result;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiDeviceLayer::getAvailableOutputs()
{
    return { juce::MidiDeviceInfo (outputName, outputIdentifier) };
}

std::unique_ptr<MidiInputPort> VirtualMidiDeviceLayer::openInput (const juce::String& identifier,
                                                                  juce::MidiInputCallback& callback)
{
    {
        const std::lock_guard<std::mutex> guard (failingMutex);

        if (failingIdentifiers.contains (identifier))
            return {};
    }

    for (const auto& input : inputs)
    {
        if (inputIdentifier (input.name) != identifier)
            continue;

        if (input.livePipe != juce::File())
            return openLiveVirtualInput (juce::MidiDeviceInfo (input.name, identifier), input.livePipe, callback,
                                         [this] (const juce::String& problem)
                                         {
                                             if (reportLiveInputProblem != nullptr)
                                                 reportLiveInputProblem (problem);
                                         });

        return std::make_unique<ReplayInput> (juce::MidiDeviceInfo (input.name, identifier),
                                                  std::make_shared<const std::vector<TimedMidiBytes>> (input.replay),
                                                  callback);
    }

    return {};
}

std::unique_ptr<MidiOutputPort> VirtualMidiDeviceLayer::openOutput (const juce::String& identifier)
{
    if (identifier != outputIdentifier)
        return {};

    {
        const std::lock_guard<std::mutex> guard (failingMutex);

        if (failingIdentifiers.contains (identifier))
            return {};
    }

    {
        const std::lock_guard<std::mutex> guard (logMutex);

        if (log == nullptr)
        {
            // Each set-up starts a fresh log, so that its times always count
            // from one epoch and the log reads back like a replay file.
            auto stream = std::make_unique<juce::FileOutputStream> (outputLogFile);

            if (stream->openedOk())
            {
                stream->setPosition (0);
                stream->truncate();
            }

            if (stream->failedToOpen())
                return {};

            *stream << "# " << outputName << ", times in ms from "
                    << juce::Time::getCurrentTime().toISO8601 (true) << "\n";
            stream->flush();
            log = std::move (stream);

            if (! logFlusher.joinable())
                logFlusher = std::thread ([this] { runLogFlusher(); });
        }
    }

    return std::make_unique<LoggingOutput> (shared_from_this());
}

void VirtualMidiDeviceLayer::flushOutputLog()
{
    const std::lock_guard<std::mutex> guard (logMutex);

    if (log != nullptr)
        log->flush();
}

void VirtualMidiDeviceLayer::setDeviceFailsToOpen (const juce::String& identifier, bool shouldFail)
{
    const std::lock_guard<std::mutex> guard (failingMutex);

    if (shouldFail)
        failingIdentifiers.addIfNotAlreadyThere (identifier);
    else
        failingIdentifiers.removeString (identifier);
}

void VirtualMidiDeviceLayer::logSentMessage (const juce::MidiMessage& message)
{
    // Formatted into a stack buffer: this runs on the MIDI thread for note
    // pass-through, so it must not allocate for ordinary messages.
    const auto timeMs = juce::Time::getMillisecondCounterHiRes() - epochMs;
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    char text[256];
    auto length = std::snprintf (text, sizeof (text), "%.3f", timeMs);

    const std::lock_guard<std::mutex> guard (logMutex);

    if (log == nullptr)
        return;

    for (int i = 0; i < size; ++i)
    {
        if (length > (int) sizeof (text) - 4)
        {
            log->write (text, (size_t) length);
            length = 0;
        }

        length += std::snprintf (text + length, sizeof (text) - (size_t) length, " %02X", (unsigned) data[i]);
    }

    text[length++] = '\n';
    log->write (text, (size_t) length);
    logHasUnflushedLines = true;
}

void VirtualMidiDeviceLayer::runLogFlusher()
{
    // Keeps the log on disk current while the program runs, so that a test or a
    // user can watch it, without a disk write on the MIDI thread for each message.
    std::unique_lock<std::mutex> guard (logMutex);

    while (! stopLogFlusher)
    {
        logFlusherWakeUp.wait_for (guard, std::chrono::milliseconds (50));

        if (logHasUnflushedLines && log != nullptr)
        {
            log->flush();
            logHasUnflushedLines = false;
        }
    }
}

} // namespace velmarr
