#pragma once

#include "midi/MidiDeviceLayer.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmarr
{

/** One line of a replay file or of the output log: a time in milliseconds and
    the bytes that arrive (or were sent) at that time.
*/
struct TimedMidiBytes
{
    double timeMs = 0.0;
    std::vector<juce::uint8> bytes;
};

struct ReplayParseResult
{
    std::vector<TimedMidiBytes> entries;
    juce::String error;     // "<source>:<line>: <what is wrong>"; empty when parsed

    bool ok() const { return error.isEmpty(); }
};

/** Parses the text of a replay file or output log: one "<time ms> <hex byte>..."
    per line, times never decreasing; blank lines and '#' comments are skipped.
    The first malformed line stops parsing with an error naming the source and line;
    a control character (other than the tab) anywhere, or a byte beyond ASCII
    outside a comment, makes its line malformed. The file is read whole, as bytes.
*/
ReplayParseResult parseTimedMidiText (const juce::String& text, const juce::String& sourceName);
ReplayParseResult parseTimedMidiFile (const juce::File&);

/** Formats one line in the same format, without the line break. */
juce::String formatTimedMidiLine (double timeMs, const juce::uint8* data, int size);

/** MIDI devices without hardware: inputs that replay files of timed bytes on a
    thread of their own, as a driver would, and one output that appends every
    message it is sent to a log file.

    Replayed bytes go through the same byte-stream assembly that JUCE's drivers
    use, so running status, stray real-time bytes and partial System Exclusive
    data reach the callback exactly as a real device would deliver them.
*/
class VirtualMidiDeviceLayer final : public MidiDeviceLayer,
                                     public std::enable_shared_from_this<VirtualMidiDeviceLayer>
{
public:
    struct InputDefinition
    {
        juce::String name;
        std::vector<TimedMidiBytes> replay;
        juce::File livePipe;    // set for a live input, which reads this named pipe instead of replaying
    };

    static constexpr const char* outputName = "Velmarr Virtual Output";
    static constexpr const char* outputIdentifier = "velmarr-virtual-out";
    static constexpr const char* outputLogName = "output.log";
    static constexpr const char* replayExtension = ".replay";
    static constexpr const char* livePipeExtension = ".pipe";

    static juce::String inputIdentifier (const juce::String& name);

    /** The output's log starts afresh when the output is first opened. */
    VirtualMidiDeviceLayer (std::vector<InputDefinition> inputs, juce::File outputLog);
    ~VirtualMidiDeviceLayer() override;

    /** One input per "*.replay" file and per "*.pipe" named pipe of the folder
        (named after the file, in name order), the output logging to "output.log"
        there. Null, with the reason in errorMessage, if the folder is missing, a
        replay file is malformed, a "*.pipe" is not a named pipe (or live inputs
        are not supported here) or two inputs share a name.
    */
    static std::shared_ptr<VirtualMidiDeviceLayer> createFromFolder (const juce::File& folder,
                                                                      juce::String& errorMessage);

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    /** The log's times count from here (juce::Time::getMillisecondCounterHiRes). */
    double getEpochMs() const noexcept { return epochMs; }
    juce::File getOutputLogFile() const { return outputLogFile; }

    /** Writes out what the output has logged so far. While the output is open,
        this also happens by itself at least every 50 ms after a message.
    */
    void flushOutputLog();

    /** Where live inputs report lines they drop; standard error by default. */
    std::function<void (const juce::String&)> reportLiveInputProblem;

    /** Whether the next openInput/openOutput of that identifier should fail, as
        a busy or broken device would.
    */
    void setDeviceFailsToOpen (const juce::String& identifier, bool shouldFail);

private:
    class ReplayInput;
    class LoggingOutput;

    void logSentMessage (const juce::MidiMessage&);
    void runLogFlusher();

    std::vector<InputDefinition> inputs;
    juce::File outputLogFile;
    double epochMs;

    std::mutex logMutex;
    std::unique_ptr<juce::FileOutputStream> log;
    bool logHasUnflushedLines = false;
    bool stopLogFlusher = false;
    std::condition_variable logFlusherWakeUp;
    std::thread logFlusher;

    std::mutex failingMutex;
    juce::StringArray failingIdentifiers;
};

} // namespace velmarr
