#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velmarr
{

/** Whether a LatestValueWriter writes a value equal to the one submitted before it. */
enum class RepeatedValues
{
    write,
    skip // needs operator== for the values
};

/** Writes the newest of a stream of values on a thread of its own, so that the
    thread submitting them never waits for the disk.

    submit() only stores the value and wakes the writer. Values submitted while
    a write is under way replace each other: only the newest is written next,
    since it holds everything the others did. flush() waits until every value
    submitted so far is written; the destructor writes what is still waiting
    and then ends the thread.

    The write function runs on the writer's thread, one value at a time, in the
    order submitted. What it returns is not used: a failed write is simply
    followed by the next one.
*/
template <typename Value, RepeatedValues repeats = RepeatedValues::write>
class LatestValueWriter
{
public:
    using Write = std::function<bool (const Value&)>;

    explicit LatestValueWriter (Write writeToUse)
        : write (std::move (writeToUse)),
          thread ([this] { run(); })
    {
        jassert (write != nullptr);
    }

    ~LatestValueWriter()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            quitting = true;
        }

        wake.notify_one();
        thread.join();
    }

    /** Hands over the newest value. With RepeatedValues::skip, a value equal to
        the one submitted before it is dropped.
    */
    void submit (Value value)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);

            if constexpr (repeats == RepeatedValues::skip)
            {
                if (lastSubmitted == value)
                    return;

                lastSubmitted = value;
            }

            queued = std::move (value);
        }

        wake.notify_one();
    }

    /** Waits until every value submitted so far has been written. */
    void flush()
    {
        std::unique_lock<std::mutex> guard (mutex);
        idle.wait (guard, [this] { return ! queued.has_value() && ! writing; });
    }

    /** How many writes have finished. */
    int getWriteCount() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return writeCount;
    }

    LatestValueWriter (const LatestValueWriter&) = delete;
    LatestValueWriter& operator= (const LatestValueWriter&) = delete;

private:
    void run()
    {
        std::unique_lock<std::mutex> guard (mutex);

        for (;;)
        {
            // A value still queued is written before the thread ends.
            wake.wait (guard, [this] { return queued.has_value() || quitting; });

            if (! queued.has_value())
                return;

            auto value = std::move (*queued);
            queued.reset();
            writing = true;

            guard.unlock();
            write (value);
            guard.lock();

            writing = false;
            ++writeCount;
            idle.notify_all();
        }
    }

    const Write write;

    mutable std::mutex mutex;
    std::condition_variable wake, idle;
    std::optional<Value> queued, lastSubmitted;
    bool writing = false, quitting = false;
    int writeCount = 0;

    std::thread thread;
};

} // namespace velmarr
