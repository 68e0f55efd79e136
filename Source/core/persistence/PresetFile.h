#pragma once

#include "midi/MidiMapping.h"

#include <juce_core/juce_core.h>

#include <pugixml.hpp>

#include <memory>

namespace velmarr
{

/** The extension every preset file carries. */
inline constexpr const char* presetFileExtension = ".velmarr.xml";

/** The "VelmarrPreset" element for a state: the listening channels and at most
    the first 127 rows, each written as normalised.
*/
std::unique_ptr<juce::XmlElement> createPresetXml (const PresetState&);

/** Fills a state from a "VelmarrPreset" element (the name compared ignoring
    case). Anything inside is read leniently: values out of range are limited,
    unknown type names read as Note, unusable elements are skipped, and the
    result is always a complete state of 127 normalised rows. Returns false and
    leaves the state untouched only when the element has another name.
*/
bool readPresetXml (const pugi::xml_node&, PresetState&);

/** The same for an element held as a juce::XmlElement: its text is parsed
    again and read by the function above, so that there is one reader.
*/
bool readPresetXml (const juce::XmlElement&, PresetState&);

/** Parses a preset file and reads it with readPresetXml. False, with the state
    untouched, for an empty path, a missing file, a folder, text that does not
    parse or a wrong root element. Never changes the file.
*/
bool readPresetFile (const juce::File&, PresetState&);

/** Writes a state to withPresetExtension (file), creating its folder when
    needed. The file is replaced only once the new content is complete, so a
    failed write returns false and leaves any previous file as it was. By the
    rules of writeFileSafely, a preset the user may not write to is refused and
    a symbolic link is written through, keeping the file's permissions.
*/
bool writePresetFile (const PresetState&, const juce::File&);

/** The user's desktop folder if it exists, otherwise the home folder. */
juce::File getDefaultPresetFolder();

/** "Velmarr Preset.velmarr.xml" in getDefaultPresetFolder(). */
juce::File getDefaultPresetFile();

/** The file a preset is really written to: the path unchanged when its name
    ends with ".velmarr.xml" or ".xml" (ignoring case), otherwise with its
    extension replaced by, or extended with, ".velmarr.xml".
*/
juce::File withPresetExtension (const juce::File&);

/** The same rule on a path text whose folders are divided by separator; the
    file version uses the platform's own separator.
*/
juce::String withPresetExtension (const juce::String& path, juce::juce_wchar separator);

} // namespace velmarr
