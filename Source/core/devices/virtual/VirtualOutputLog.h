#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <cstdint>
#include <thread>
#include <vector>

namespace velmarr
{

/** The virtual output's log file: one line per message sent, its time in
    milliseconds since the epoch it was made with and its bytes in hex, in the
    format of TimedMidiText.h.

    Lines are added by the sending thread to a buffer in memory; a thread of
    the log's own writes them out 50 ms after the first unwritten one, so the
    file on disk stays current without a disk write per message, and sleeps
    while nothing is sent. A sender never waits for the disk: the buffer is
    handed over under its lock and written outside it. flush() and the
    destructor write out everything at once.

    A file removed and made again under the same name (another inode) is
    noticed before the next lines are written out: the log opens the new file
    and goes on there, with a header comment of its own, rather than writing
    into the deleted one.
*/
class VirtualOutputLog
{
public:
    /** `deviceName` goes into the header comment. Nothing is written before open().
        A log that appends keeps what the file held and adds its header and lines after it.
    */
    VirtualOutputLog (juce::File file, juce::String deviceName, double epochMs, bool appends = false);

    /** Ends the flushing thread and writes out what is left. */
    ~VirtualOutputLog();

    /** The first successful call starts the file afresh (or, appending, goes on at its end) with its header comment
        and starts the flushing thread; later calls do nothing. False while the
        file cannot be opened.
    */
    bool open();

    /** Appends one line; does nothing before open(). Safe on any thread, and
        without allocation for ordinary messages, so it may run on a MIDI thread.
    */
    void write (const juce::MidiMessage&);

    /** Writes out what has been appended so far. */
    void flush();

    const juce::File& getFile() const noexcept { return file; }

private:
    void runFlusher();

    /** With the file's lock held: the stream onto whatever file is at the path now, with its header. */
    std::unique_ptr<juce::FileOutputStream> openStream (bool truncate);

    /** With the file's lock held: reopens the file if the one at the path is no longer the one open. */
    void followReplacedFile();

    const juce::File file;
    const juce::String deviceName;
    const double epochMs;
    const bool appends;

    /** Enough for some 16,000 lines between two writes of the file; a flood
        beyond that grows it.
    */
    static constexpr size_t pendingCapacity = 256 * 1024;

    std::mutex mutex; // the lines not yet written and the flusher's state
    std::vector<char> pending;
    bool isOpen = false;
    bool hasUnflushedLines = false;

    std::mutex fileMutex; // held while lines are written to the file
    std::unique_ptr<juce::FileOutputStream> stream;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> openIdentity; // device and inode of the file open
    std::vector<char> writing;

    bool stopFlusher = false;
    std::condition_variable flusherWakeUp;
    std::thread flusher;

    JUCE_DECLARE_NON_COPYABLE (VirtualOutputLog)
};

} // namespace velmarr
