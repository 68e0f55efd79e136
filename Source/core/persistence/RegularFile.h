#pragma once

#include <juce_core/juce_core.h>

namespace velmarr
{

/** Reads a whole file into data, but only a regular file (also one reached
    through symbolic links) of at most maximumBytes.

    Anything else fails at once with the reason: an empty path, a missing file,
    a folder, a named pipe (which would wait for a writer), a device (which may
    never end), a file larger than maximumBytes (also one that grows beyond it
    while being read) or a read error. Never waits for anything but the disk
    and never changes the file. On failure data is left empty.
*/
juce::Result readRegularFile (const juce::File&, juce::int64 maximumBytes, juce::MemoryBlock& data);

/** "N MiB" for a size limit, as the readers' messages give it. */
juce::String describeByteLimit (juce::int64 bytes);

} // namespace velmarr
