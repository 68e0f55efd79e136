#pragma once

// The virtual devices of a folder, for tests and machines without MIDI ports:
// replay files and live pipes as inputs, NAME.out files as outputs, the folder watch.

#include "devices/MidiDeviceLayer.h"
#include "devices/virtual/ReplayFileCache.h"
#include "devices/virtual/StopSignal.h"
#include "devices/virtual/TimedMidiText.h"
#include "devices/virtual/VirtualNamedOutputs.h"
#include "devices/virtual/VirtualOutputLog.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace velmarr
{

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
        juce::File livePipe; // set for a live input, which reads this named pipe instead of replaying
    };

    static constexpr const char* outputName = "Velmarr Virtual Output";
    static constexpr const char* outputIdentifier = "velmarr-virtual-out";
    static constexpr const char* outputLogName = "output.log";
    static constexpr const char* replayExtension = ".replay";
    static constexpr const char* livePipeExtension = ".pipe";
    static constexpr const char* outputUnpluggedName = "output.unplugged";

    static juce::String inputIdentifier (const juce::String& name);

    /** The output's log starts afresh when the output is first opened. */
    VirtualMidiDeviceLayer (std::vector<InputDefinition> inputs, juce::File outputLog);
    ~VirtualMidiDeviceLayer() override;

    /** One input per "*.replay" file and per "*.pipe" named pipe of the folder
        (named after the file, in name order), the output logging to "output.log"
        there, and one more output per "*.out" file (see VirtualNamedOutputs). Null, with the reason in errorMessage, if the folder is missing, a
        replay file is malformed or unreadable (not a regular file, or larger
        than maximumReplayFileBytes), a "*.pipe" is not a named pipe (or live
        inputs are not supported here) or two inputs share a name.
    */
    static std::shared_ptr<VirtualMidiDeviceLayer> createFromFolder (const juce::File& folder,
                                                                     juce::String& errorMessage);

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier,
                                              juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    /** Watches the folder (see FolderChangeWaiter: told by the kernel on Linux,
        looked at every 40 ms elsewhere) and, when it changed, scans it on the
        message thread as rescan() does, calling back when a device list changed.
        New replay files are parsed on the watch's own thread, never on the
        message thread.
    */
    std::unique_ptr<DeviceListWatch> watchDeviceLists (std::function<void()> changed) override;

    /** Reads the folder again: a "*.replay" file or "*.pipe" named pipe that
        appeared is an input plugged in, one that went is an input pulled out,
        and "output.unplugged" there pulls the output out (an open output then
        drops what it is sent). A file that cannot be used, or a folder that is
        gone, is reported once through reportLiveInputProblem and left out; a
        replay file that could not be read is not read again until its size or
        modification time changes. The readers of live inputs whose pipe went
        are ended at once. Returns whether a device list changed; the watches
        are told too. Does nothing for a layer not made from a folder.
    */
    bool rescan();

    /** Whether the output is plugged in. */
    bool isOutputPresent() const noexcept { return outputPresent.load(); }

    /** The log's times count from here (juce::Time::getMillisecondCounterHiRes). */
    double getEpochMs() const noexcept { return epochMs; }
    juce::File getOutputLogFile() const { return outputLog.getFile(); }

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
    class LoggingOutput;
    class FolderWatch;

    std::vector<std::pair<juce::String, juce::File>> getInputNames() const;

    /** rescan(); a replay file not read yet is parsed here if parseHere, else left for later. */
    bool scan (bool parseHere);

    /** On the watch's thread: parses the replay files that are new, and returns
        a summary of what a scan would look at, so that unchanged folders are not
        scanned again.
    */
    juce::String prepareFolder();

    /** Asks the readers of live inputs on these pipes to end, without waiting. */
    void stopReadersOf (const std::vector<juce::File>& pipes);

    juce::File folder;
    mutable std::mutex inputsMutex; // the message thread rescans while tests may list from elsewhere
    std::vector<InputDefinition> inputs;
    std::atomic<bool> outputPresent { true };
    std::mutex scanMutex;
    std::map<juce::String, juce::String> reportedProblems; // file name -> the problem told about it
    ReplayFileCache replayCache;
    std::mutex readersMutex;
    std::vector<std::pair<juce::File, std::weak_ptr<StopSignal>>> liveReaders;
    std::vector<FolderWatch*> watches;
    const double epochMs;
    VirtualOutputLog outputLog;
    VirtualNamedOutputs namedOutputs { epochMs }; // the "*.out" files of the folder

    std::mutex failingMutex;
    juce::StringArray failingIdentifiers;
};

/** Installs the layer the command line or the environment asks for: the virtual
    devices of the named folder, or else nothing changes. Returns an error text if
    the virtual devices were asked for but could not be set up.
*/
std::optional<juce::String> chooseMidiDeviceLayer (const juce::String& commandLine);

/** The same from the program's arguments one by one (see findVirtualMidiFolder). */
std::optional<juce::String> chooseMidiDeviceLayer (const juce::StringArray& arguments);

} // namespace velmarr
