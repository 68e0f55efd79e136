/*
 * Finds where a chosen MIDI device went after its identifier stopped being listed: a present
 * device with the same name that is not chosen elsewhere. It gives nothing while the old
 * identifier is still present, when either remembered string is empty, or when two or more devices
 * qualify.
 */
#include "midi/MidiDeviceEntry.h"

#include <algorithm>

namespace velmarr
{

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

    for (const auto& info : present)
    {
        if (info.identifier == chosenIdentifier)
            return std::nullopt; // still there

        // A same-named device already chosen for another slot is skipped, so one device is never
        // claimed twice.
        if (info.name != chosenName || isChosen (info.identifier))
            continue;

        if (candidate.has_value())
            return std::nullopt; // two of that name: no guessing

        candidate = info.identifier;
    }

    return candidate;
}

} // namespace velmarr
