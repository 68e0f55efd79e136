#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace velmarr
{

/** The program's reports (one line each) on its standard error, or any other
    file descriptor, written by a thread of their own so that nobody who reports
    ever waits for the reader.

    A report is copied into one of a fixed number of slots and the writer is
    woken: posting never allocates, never writes and holds a lock only for the
    copy, so any thread may report, a device's reading thread among them. While
    the slots are full (the reader is slow, or reads nothing) a report is
    dropped and counted; once the writer can write again it says how many were
    dropped. A reader that has gone (a closed pipe) ends the writing: reports
    are dropped from then on. The writer sleeps while nothing is reported, and
    waits for a descriptor that cannot take more for a short while at a time,
    so that stop() ends it promptly however stuck the reader is.
*/
class StandardErrorReports
{
public:
    static constexpr int slotCount = 128;
    static constexpr int lineBytes = 512; // a longer report is cut to this

    /** Writes to that descriptor (standard error by default). */
    explicit StandardErrorReports (int fileDescriptor = 2);

    /** stop() with its default wait. */
    ~StandardErrorReports();

    /** The one the programs share: the standard error. Made on first use (the
        programs make it at start, before any other thread reports), stopped at
        exit and never destroyed: a report made after that is dropped.
    */
    static StandardErrorReports& shared();

    /** Queues one line (a line end is added); false when it was dropped. Any thread; never
        waits for the writer.
    */
    bool post (const juce::String& line) noexcept;
    bool post (const char* line) noexcept;

    /** Writes what is queued, for at most waitMilliseconds, and ends the writer;
        what could not be written by then is dropped. Later reports are dropped.
    */
    void stop (int waitMilliseconds = 300);

    /** How many reports were dropped so far. */
    std::uint64_t getDropped() const noexcept { return dropped.load(); }

private:
    struct Slot
    {
        std::array<char, lineBytes> text {};
        int length = 0;
    };

    void run();

    /** Writes it all, or returns false once the reader is gone or the stop's wait is over. */
    bool writeAll (const char* data, int length);

    const int descriptor;
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::array<Slot, (size_t) slotCount> slots {};
    int first = 0, count = 0;
    bool stopping = false;
    double stopDeadline = 0.0;
    std::atomic<double> stopAt { 0.0 }; // the stop's deadline, for the writer in the middle of a line
    std::atomic<std::uint64_t> dropped { 0 };
    std::uint64_t droppedTold = 0; // the writer's
    bool readerGone = false;       // the writer's
    std::thread writer;

    JUCE_DECLARE_NON_COPYABLE (StandardErrorReports)
};

/** One line to the shared standard error's reports. */
void reportToStandardError (const juce::String& line) noexcept;

} // namespace velmarr
