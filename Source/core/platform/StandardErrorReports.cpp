#include "platform/StandardErrorReports.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <poll.h>
 #include <unistd.h>
#endif

namespace velmarr
{
namespace
{
    // What every system writes into a pipe at once, whole or not at all (POSIX's least PIPE_BUF).
    constexpr int atomicPipeWrite = 512;

    double nowMs() noexcept
    {
        return juce::Time::getMillisecondCounterHiRes();
    }
} // namespace

StandardErrorReports::StandardErrorReports (int fileDescriptor) : descriptor (fileDescriptor)
{
    writer = std::thread ([this] { run(); });
}

StandardErrorReports::~StandardErrorReports()
{
    stop();
}

StandardErrorReports& StandardErrorReports::shared()
{
    // Never destroyed, so that whatever reports while the program's statics are torn down only
    // has its line dropped; stopped (what is queued written) when the program ends.
    static auto* reports = [] {
        auto* made = new StandardErrorReports();
        std::atexit ([] { shared().stop(); });
        return made;
    }();

    return *reports;
}

bool StandardErrorReports::post (const juce::String& line) noexcept
{
    return post (line.toRawUTF8());
}

bool StandardErrorReports::post (const char* line) noexcept
{
    if (line == nullptr)
        return false;

    const auto length = (int) std::min (std::strlen (line), (size_t) lineBytes - 1);

    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (stopping || count == slotCount)
        {
            ++dropped;
            return false;
        }

        auto& slot = slots[(size_t) ((first + count) % slotCount)];
        std::memcpy (slot.text.data(), line, (size_t) length);
        slot.text[(size_t) length] = '\n';
        slot.length = length + 1;
        ++count;
    }

    wakeUp.notify_one();
    return true;
}

void StandardErrorReports::stop (int waitMilliseconds)
{
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (! stopping)
        {
            stopping = true;
            stopDeadline = nowMs() + waitMilliseconds;
            stopAt = stopDeadline;
        }
    }

    wakeUp.notify_one();

    if (writer.joinable())
        writer.join();
}

bool StandardErrorReports::writeAll (const char* data, int length)
{
    while (length > 0)
    {
        if (const auto deadline = stopAt.load(); deadline > 0.0 && nowMs() > deadline)
            return false;

#if JUCE_WINDOWS
        const auto written = ::_write (descriptor, data, (unsigned int) length);
#else
        // Waits a little at a time for room, so that a stop is seen while nobody reads.
        pollfd room { descriptor, POLLOUT, 0 };
        const auto ready = ::poll (&room, 1, 50);

        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;

        if (ready < 0 || (room.revents & (POLLERR | POLLNVAL)) != 0)
        {
            readerGone = true;
            return false;
        }

        // No more than a pipe takes at once without blocking once it has room.
        const auto written = ::write (descriptor, data, (size_t) std::min (length, atomicPipeWrite));
#endif

        if (written < 0)
        {
            if (errno == EINTR || errno == EAGAIN)
                continue;

            readerGone = true; // EPIPE (SIGPIPE is ignored), or a closed descriptor
            return false;
        }

        data += written;
        length -= (int) written;
    }

    return true;
}

void StandardErrorReports::run()
{
    Slot line;

    for (;;)
    {
        {
            std::unique_lock<std::mutex> guard (mutex);
            wakeUp.wait (guard, [this] { return stopping || count > 0; });

            // The reader gone, or the stop's wait over: what is queued is dropped.
            if (readerGone || (stopping && (count == 0 || nowMs() > stopDeadline)))
            {
                dropped += (std::uint64_t) count;
                count = 0;

                if (stopping)
                    return;

                continue;
            }

            line = slots[(size_t) first];
            first = (first + 1) % slotCount;
            --count;
        }

        // What had to be dropped is said before the next line that gets through.
        if (const auto lost = dropped.load(); lost > droppedTold)
        {
            char note[128];
            const auto length = std::snprintf (note, sizeof (note),
                                               "(%llu earlier reports were dropped: standard error was not read in time)\n",
                                               (unsigned long long) (lost - droppedTold));

            if (! writeAll (note, length))
            {
                ++dropped;
                continue;
            }

            droppedTold = lost;
        }

        if (! writeAll (line.text.data(), line.length))
            ++dropped;
    }
}

void reportToStandardError (const juce::String& line) noexcept
{
    StandardErrorReports::shared().post (line);
}

} // namespace velmarr
