#pragma once

#include "persistence/PresetFile.h"

#include <juce_core/juce_core.h>

namespace velmarr
{

/** The current preset file: its path and name, reading and writing it, and the
    failures of doing so as the messages the user sees.

    It holds no state of the rows: the session hands it what to write and takes
    what it read.
*/
class PresetDocument final
{
public:
    static const juce::String openFailedMessage;
    static const juce::String saveFailedMessage;

    /** The current preset's full path, or empty. */
    const juce::String& getPath() const noexcept { return path; }
    void setPath (juce::String newPath) { path = std::move (newPath); }

    /** The current preset's file name without the preset extension, or empty. */
    juce::String getName() const;

    /** Reads the file into state; the current path does not change. */
    static juce::Result read (const juce::File&, PresetState&);

    /** Writes the state to the file, with the preset extension added when
        missing; on success that becomes the current preset.
    */
    juce::Result save (const PresetState&, const juce::File&);

    /** Whether the current preset file (none: what New leaves) holds this state,
        compared as the file would be written. False when the file cannot be read.
    */
    bool holds (const PresetState&) const;

private:
    juce::String path;
};

} // namespace velmarr
