#include "devices/virtual/VirtualOutputLog.h"

#include <cstdio>
#include <utility>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace velmarr
{
namespace
{
    /** Which file is at the path now (device and inode); none when nothing is there. On Windows an
    open file cannot be removed, so there is nothing to tell apart and this says nothing.
*/
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf ([[maybe_unused]] const juce::File& file)
    {
#if JUCE_WINDOWS
        return std::nullopt;
#else
        struct stat info
        {};

        if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return std::nullopt;

        return std::make_pair ((std::uint64_t) info.st_dev, (std::uint64_t) info.st_ino);
#endif
    }
} // namespace

VirtualOutputLog::VirtualOutputLog (juce::File fileToUse, juce::String deviceNameToUse, double epochMsToUse, bool appendsToFile)
    : file (std::move (fileToUse)), deviceName (std::move (deviceNameToUse)), epochMs (epochMsToUse), appends (appendsToFile)
{
    pending.reserve (pendingCapacity);
    writing.reserve (pendingCapacity);
}

VirtualOutputLog::~VirtualOutputLog()
{
    {
        const std::lock_guard<std::mutex> guard (mutex);
        stopFlusher = true;
    }

    flusherWakeUp.notify_all();

    if (flusher.joinable())
        flusher.join();

    flush();
}

bool VirtualOutputLog::open()
{
    // Only the first successful call opens the file, and the message thread makes it.
    const std::lock_guard<std::mutex> fileGuard (fileMutex);

    if (stream != nullptr)
        return true;

    // Each set-up starts a fresh log, so that its times always count from one
    // epoch and the log reads back like a replay file.
    auto newStream = openStream (! appends);

    if (newStream == nullptr)
        return false;

    stream = std::move (newStream);

    {
        const std::lock_guard<std::mutex> guard (mutex);
        isOpen = true;
    }

    if (! flusher.joinable())
        flusher = std::thread ([this] { runFlusher(); });

    return true;
}

std::unique_ptr<juce::FileOutputStream> VirtualOutputLog::openStream (bool truncate)
{
    auto newStream = std::make_unique<juce::FileOutputStream> (file);

    if (newStream->openedOk() && truncate)
    {
        newStream->setPosition (0);
        newStream->truncate();
    }

    if (newStream->failedToOpen())
        return nullptr;

    *newStream << "# " << deviceName << ", times in ms from "
               << juce::Time::getCurrentTime().toISO8601 (true) << "\n";
    newStream->flush();
    openIdentity = identityOf (file);
    return newStream;
}

void VirtualOutputLog::followReplacedFile()
{
    // Nothing at the path: the file was removed and the folder's scan pulls the output out;
    // until then the lines go where they went. Another file there: it replaced ours.
    const auto now = identityOf (file);

    if (stream == nullptr || ! now.has_value() || now == openIdentity)
        return;

    if (auto newStream = openStream (false))
        stream = std::move (newStream);
}

void VirtualOutputLog::write (const juce::MidiMessage& message)
{
    // Formatted into a stack buffer: this runs on the MIDI thread for note
    // pass-through, so it must not allocate for ordinary messages.
    const auto timeMs = juce::Time::getMillisecondCounterHiRes() - epochMs;
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();

    char text[256];
    auto length = std::snprintf (text, sizeof (text), "%.3f", timeMs);

    const std::lock_guard<std::mutex> guard (mutex);

    if (! isOpen)
        return;

    for (int i = 0; i < size; ++i)
    {
        if (length > (int) sizeof (text) - 4)
        {
            pending.insert (pending.end(), text, text + length);
            length = 0;
        }

        length += std::snprintf (text + length, sizeof (text) - (size_t) length, " %02X", (unsigned) data[i]);
    }

    text[length++] = '\n';
    pending.insert (pending.end(), text, text + length);

    // The flusher sleeps until there is something to write out; it is woken by
    // the first line after a flush only, not by every message.
    if (! std::exchange (hasUnflushedLines, true))
        flusherWakeUp.notify_all();
}

void VirtualOutputLog::flush()
{
    // The file's lock first, so that lines taken from the buffer are written in
    // the order they were taken; the buffer's lock only while they are taken,
    // so that a sender never waits for the disk.
    const std::lock_guard<std::mutex> fileGuard (fileMutex);

    {
        const std::lock_guard<std::mutex> guard (mutex);
        std::swap (pending, writing);
        hasUnflushedLines = false;
    }

    if (stream != nullptr && ! writing.empty())
    {
        followReplacedFile();
        stream->write (writing.data(), writing.size());
        stream->flush();
    }

    writing.clear();
}

void VirtualOutputLog::runFlusher()
{
    // Keeps the log on disk current while the program runs, so that a test or a
    // user can watch it, without a disk write on the MIDI thread for each message.
    std::unique_lock<std::mutex> guard (mutex);

    while (! stopFlusher)
    {
        // Asleep while nothing is sent; then the lines of the next 50 ms go out together.
        flusherWakeUp.wait (guard, [this] { return stopFlusher || hasUnflushedLines; });
        flusherWakeUp.wait_for (guard, std::chrono::milliseconds (50), [this] { return stopFlusher; });

        if (hasUnflushedLines && ! stopFlusher)
        {
            guard.unlock();
            flush();
            guard.lock();
        }
    }
}

} // namespace velmarr
