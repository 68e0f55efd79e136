#pragma once

#include <atomic>

namespace velmarr
{

/** Tells a reader thread that blocks in poll() to stop, at once and without
    polling: the thread adds readDescriptor() to what it waits for, and request()
    makes it readable. Any thread may request; the flag stays set until reset().
    On Linux an eventfd, elsewhere a pipe.
*/
class StopSignal final
{
public:
    StopSignal();
    ~StopSignal();

    /** Sets the flag and wakes whoever waits. Never blocks; safe to repeat. */
    void request() noexcept;

    bool isRequested() const noexcept { return requested.load (std::memory_order_acquire); }

    /** Clears the flag and what request() left to read, for a thread about to start again. */
    void reset() noexcept;

    /** Readable once a stop is requested; -1 where no descriptor could be made. */
    int readDescriptor() const noexcept { return fds[0]; }

    /** Waits until a stop is requested or the time has passed; true if requested. */
    bool waitFor (int milliseconds) const noexcept;

private:
    std::atomic<bool> requested { false };
    int fds[2] { -1, -1 };

    StopSignal (const StopSignal&) = delete;
    StopSignal& operator= (const StopSignal&) = delete;
};

} // namespace velmarr
