#pragma once

#include <juce_core/juce_core.h>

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
    juce::String error;      // "<source>:<line>: <what is wrong>"; empty when parsed
    bool unreadable = false; // the file itself could not be read: the error is "<file>: <why>"

    bool ok() const { return error.isEmpty(); }
};

/** The largest replay file parseTimedMidiFile reads. Parsing takes about a
    second and 80 MB of memory for each 16 MiB (a million and a half lines), so
    a larger file would hold up the start for long.
*/
inline constexpr juce::int64 maximumReplayFileBytes = 16 * 1024 * 1024;

/** Parses the text of a replay file or output log: one "<time ms> <hex byte>..."
    per line, times never decreasing; blank lines and '#' comments are skipped.
    The first malformed line stops parsing with an error naming the source and line;
    a control character (other than the tab) anywhere, or a byte beyond ASCII
    outside a comment, makes its line malformed. The file is read whole, as bytes,
    and only if it is a regular file of at most maximumReplayFileBytes: anything
    else (a folder, a named pipe, a device such as /dev/zero) is unreadable.
*/
ReplayParseResult parseTimedMidiText (const juce::String& text, const juce::String& sourceName);
ReplayParseResult parseTimedMidiFile (const juce::File&);

/** Formats one line in the same format, without the line break. */
juce::String formatTimedMidiLine (double timeMs, const juce::uint8* data, int size);

} // namespace velmarr
