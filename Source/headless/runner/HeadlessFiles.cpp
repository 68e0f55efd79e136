/*
 * Checks, before a headless run, that the settings file and the preset can be used, and returns a
 * sentence on the problem or nothing. Both checks first reject a folder or an absent file. The
 * settings must then parse as XML whose root tag is VelmarrSettings in any letter case, and the
 * preset must read through readPresetFile.
 */
#include "runner/HeadlessFiles.h"

#include "persistence/PresetFile.h"
#include "persistence/XmlFileHelpers.h"

namespace velmarr
{

namespace
{
    /** Why the file cannot be read at all, or nothing. */
    std::optional<juce::String> checkReadable (const juce::File& file, const juce::String& what)
    {
        if (file.isDirectory())
            return what + " " + file.getFullPathName() + " is a folder";

        if (! file.existsAsFile())
            return what + " " + file.getFullPathName() + " does not exist";

        return std::nullopt;
    }
}

std::optional<juce::String> checkSettingsFile (const juce::File& file, bool mayBeMissing)
{
    // An absent file is accepted only when allowed; a file that exists is still checked in full.
    if (mayBeMissing && ! file.exists())
        return std::nullopt;

    if (auto problem = checkReadable (file, "the settings file"))
        return problem;

    const auto document = parseXmlFile (file);

    if (document == nullptr || ! hasTagNameIgnoringCase (document->document_element(), "VelmarrSettings"))
        return "the settings file " + file.getFullPathName() + " cannot be read as Velmarr settings";

    return std::nullopt;
}

std::optional<juce::String> checkPresetFile (const juce::File& file)
{
    if (auto problem = checkReadable (file, "the preset"))
        return problem;

    PresetState state;

    if (! readPresetFile (file, state))
        return "the preset " + file.getFullPathName() + " cannot be read as a Velmarr preset";

    return std::nullopt;
}

} // namespace velmarr
