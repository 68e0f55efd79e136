#pragma once

#include "devices/virtual/TimedMidiText.h"

#include <map>
#include <mutex>
#include <optional>

namespace velmarr
{

/** What reading each replay file of a folder gave, kept by file name with the
    file's size and modification time, so that a file is parsed once however
    often the folder is looked at: a malformed one is not parsed again until it
    changes, and one parsed off the message thread is picked up there. Any thread.
*/
class ReplayFileCache final
{
public:
    /** What was read of the file as it is now (same size and modification
        time), if it was read. A parsed file's entries go to the caller and are
        forgotten here; a failure stays, so that the file is not parsed again.
    */
    std::optional<ReplayParseResult> take (const juce::File&);

    /** Whether the file as it is now was read already. */
    bool has (const juce::File&) const;

    /** Parses the file and keeps what it gave until take(); nothing is kept if
        the file changed while it was read.
    */
    void read (const juce::File&);

    /** Parses the file for a caller that uses it at once: a failure is kept. */
    ReplayParseResult readNow (const juce::File&);

    /** Forgets every file not named here. */
    void keepOnly (const juce::StringArray& fileNames);

private:
    struct Stamp
    {
        juce::int64 size = -1, modifiedMs = 0;
        bool operator== (const Stamp& other) const { return size == other.size && modifiedMs == other.modifiedMs; }
    };

    struct Entry
    {
        Stamp stamp;
        ReplayParseResult result;
    };

    static Stamp stampOf (const juce::File&);

    mutable std::mutex mutex;
    std::map<juce::String, Entry> entries;
};

} // namespace velmarr
