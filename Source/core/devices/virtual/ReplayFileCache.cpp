/*
 * Keeps what parsing each replay file gave, by file name, with the size and modification time seen
 * before the parse, all behind one mutex. read() parses on any thread and stores the result only
 * if the stamp did not move meanwhile. take() hands out a successful parse once and erases it, but
 * leaves a failure in place, so an unchanged malformed file is not parsed again. An entry whose
 * stamp no longer matches counts as unread, and keepOnly() drops the names that left the folder.
 */
#include "devices/virtual/ReplayFileCache.h"

namespace velmarr
{

ReplayFileCache::Stamp ReplayFileCache::stampOf (const juce::File& file)
{
    return { file.getSize(), file.getLastModificationTime().toMilliseconds() };
}

std::optional<ReplayParseResult> ReplayFileCache::take (const juce::File& file)
{
    // The stamp comes from the file system before the lock is taken, so other threads are not held
    // up by that query.
    const auto stamp = stampOf (file);
    const std::lock_guard<std::mutex> guard (mutex);
    const auto found = entries.find (file.getFileName());

    // An entry with another stamp (stored size 120, file now 130) is treated as absent and stays
    // until read(), readNow() or keepOnly() replaces or drops it.
    if (found == entries.end() || ! (found->second.stamp == stamp))
        return std::nullopt;

    // A failure is returned as a copy and stays stored.
    if (! found->second.result.ok())
        return found->second.result;

    auto parsed = std::move (found->second.result);
    entries.erase (found);
    return parsed;
}

bool ReplayFileCache::has (const juce::File& file) const
{
    const auto stamp = stampOf (file);
    const std::lock_guard<std::mutex> guard (mutex);
    const auto found = entries.find (file.getFileName());
    return found != entries.end() && found->second.stamp == stamp;
}

void ReplayFileCache::read (const juce::File& file)
{
    const auto stamp = stampOf (file);
    auto result = parseTimedMidiFile (file);

    // Changed while it was read: what was read is not what is there.
    if (! (stampOf (file) == stamp))
        return;

    const std::lock_guard<std::mutex> guard (mutex);
    entries[file.getFileName()] = { stamp, std::move (result) };
}

ReplayParseResult ReplayFileCache::readNow (const juce::File& file)
{
    const auto stamp = stampOf (file);
    auto result = parseTimedMidiFile (file);

    // Only a failure is stored here, so has() and take() see it until the file changes.
    if (! result.ok())
    {
        const std::lock_guard<std::mutex> guard (mutex);
        entries[file.getFileName()] = { stamp, result };
    }

    return result;
}

void ReplayFileCache::keepOnly (const juce::StringArray& fileNames)
{
    const std::lock_guard<std::mutex> guard (mutex);

    // erase() returns the following iterator, so the loop never steps from an erased element.
    for (auto it = entries.begin(); it != entries.end();)
        it = fileNames.contains (it->first) ? std::next (it) : entries.erase (it);
}

} // namespace velmarr
