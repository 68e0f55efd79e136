#include "devices/MidiDeviceEntry.h"

#include <algorithm>

namespace velmarr
{

namespace
{
    /** The name without a number that JUCE appends to the names of devices of
        one name on Windows ("Launchpad-2"), which follows the order the system
        lists them in: after a device moved, the numbers may have changed places.
    */
    juce::String withoutDuplicateNumber (const juce::String& name)
    {
        const auto dash = name.lastIndexOfChar ('-');

        if (dash > 0 && dash < name.length() - 1 && name.substring (dash + 1).containsOnly ("0123456789"))
            return name.substring (0, dash);

        return name;
    }
}

std::optional<juce::String> findMovedDevice (const juce::String& chosenIdentifier,
                                             const juce::String& chosenName,
                                             const juce::Array<juce::MidiDeviceInfo>& present,
                                             const std::vector<juce::String>& otherChosen)
{
    if (chosenIdentifier.isEmpty() || chosenName.isEmpty())
        return std::nullopt;

    const auto isChosen = [&] (const juce::String& identifier) {
        return identifier == chosenIdentifier
               || std::find (otherChosen.begin(), otherChosen.end(), identifier) != otherChosen.end();
    };

    std::optional<juce::String> candidate;
    const auto baseName = withoutDuplicateNumber (chosenName);
    int sameBaseName = 0;

    for (const auto& info : present)
    {
        if (baseName != chosenName && withoutDuplicateNumber (info.name) == baseName && ++sameBaseName > 1)
            return std::nullopt; // numbered alike: which is which is not known

        if (info.identifier == chosenIdentifier)
            return std::nullopt; // still there

        if (info.name != chosenName || isChosen (info.identifier))
            continue;

        if (candidate.has_value())
            return std::nullopt; // two of that name: no guessing

        candidate = info.identifier;
    }

    return candidate;
}

} // namespace velmarr
