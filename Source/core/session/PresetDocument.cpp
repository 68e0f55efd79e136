/*
 * Holds the current preset path and wraps reading and writing preset files, turning their result
 * into a juce::Result with a fixed message. getName strips the preset extension, and holds
 * compares a state with what the current file reads back as.
 */
#include "session/PresetDocument.h"

namespace velmarr
{

const juce::String PresetDocument::openFailedMessage { "Could not open the selected Velmarr preset." };
const juce::String PresetDocument::saveFailedMessage { "Could not save the Velmarr preset." };

juce::String PresetDocument::getName() const
{
    if (path.isEmpty())
        return {};

    // "Pads.velmarr.xml" and "Pads.xml" are both "Pads".
    auto name = juce::File (path).getFileName();

    // presetFileExtension is tried before ".xml". A name that is only the extension keeps it,
    // since the name must be longer than the extension.
    for (const juce::String extension : { presetFileExtension, ".xml" })
        if (name.endsWithIgnoreCase (extension) && name.length() > extension.length())
            return name.dropLastCharacters (extension.length());

    return name;
}

juce::Result PresetDocument::read (const juce::File& file, PresetState& state)
{
    if (file.getFullPathName().isEmpty() || ! readPresetFile (file, state))
        return juce::Result::fail (openFailedMessage);

    return juce::Result::ok();
}

juce::Result PresetDocument::save (const PresetState& state, const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || file.getFileName().isEmpty())
        return juce::Result::fail (saveFailedMessage);

    const auto target = withPresetExtension (file);

    if (! writePresetFile (state, target))
        return juce::Result::fail (saveFailedMessage);

    // The path moves only after a successful write, so a failed save keeps the previous preset
    // current.
    path = target.getFullPathName();
    return juce::Result::ok();
}

bool PresetDocument::holds (const PresetState& state) const
{
    PresetState reference;

    // With no path the reference stays a default PresetState, so the state is compared with an
    // empty preset.
    if (path.isNotEmpty() && ! readPresetFile (juce::File (path), reference))
        return false;

    const auto current = createPresetXml (state);
    const auto held = createPresetXml (reference);
    return current != nullptr && held != nullptr && current->isEquivalentTo (held.get(), true);
}

} // namespace velmarr
