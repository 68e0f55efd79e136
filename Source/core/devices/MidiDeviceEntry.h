#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <optional>
#include <vector>

namespace velmarr
{

/** One line of a device list, as the device selector buttons show it. */
struct MidiDeviceEntry
{
    juce::String identifier;
    juce::String name;
    bool selected = false;

    /** Chosen, but not plugged in now: the name is the one it had when last seen. */
    bool missing = false;
};

/** The device to use for a chosen one that is gone: when the chosen identifier
    is absent and exactly one present device that is not chosen has the name the
    chosen device had, that one (a device moved to another port may come back
    under another identifier). Otherwise nothing; nothing either when the name
    carries the number JUCE gives devices of one name ("Launchpad-2") and two
    present devices are numbered so, since the numbers follow the system's
    order and may have changed places.
*/
std::optional<juce::String> findMovedDevice (const juce::String& chosenIdentifier,
                                             const juce::String& chosenName,
                                             const juce::Array<juce::MidiDeviceInfo>& present,
                                             const std::vector<juce::String>& otherChosen);

} // namespace velmarr
