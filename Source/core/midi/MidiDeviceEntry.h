#pragma once

#include <juce_core/juce_core.h>

namespace velmarr
{

/** One line of a device list, as the device selector buttons show it. */
struct MidiDeviceEntry
{
    juce::String identifier;
    juce::String name;
    bool selected = false;
};

} // namespace velmarr
