/*
 * Sends messages to the rig's outputs chosen by name, where an empty name means every output that
 * has an identifier. Most sends walk the rig's outputs on each call. The Master Keyboard instead
 * uses passthroughRoute, a list of pointers to those outputs' connections that rebuild fills and
 * that needs rebuilding whenever the rig's outputs change.
 */
#include "session/OutputRouting.h"

namespace velmarr
{

OutputRouting::OutputRouting (DeviceRig& rigToUse) : rig (rigToUse)
{
    // Rebuilt in place from then on: a rig rarely has more outputs than this.
    passthroughRoute.reserve (16);
}

bool OutputRouting::routesTo (const DeviceRig::Output& output, const juce::String& device) noexcept
{
    // An output without an identifier receives nothing, whatever the name.
    return output.identifier.isNotEmpty() && (device.isEmpty() || output.name == device);
}

void OutputRouting::setPassthroughDevice (const juce::String& device)
{
    passthroughDevice = device;
    rebuild();
}

void OutputRouting::rebuild()
{
    // clear keeps the capacity, so a rebuild with up to 16 connections allocates nothing.
    passthroughRoute.clear();
    forEachConnection (passthroughDevice, [this] (MidiOutputDeviceConnection& c) { passthroughRoute.push_back (&c); });
}

void OutputRouting::sendPassthrough (const juce::MidiMessage& message) const
{
    for (auto* connection : passthroughRoute)
        connection->sendNow (message);
}

void OutputRouting::sendNow (const juce::String& device, const juce::MidiMessage& message) const
{
    forEachConnection (device, [&message] (MidiOutputDeviceConnection& c) { c.sendNow (message); });
}

void OutputRouting::sendWithAutoNoteOff (const juce::String& device, const juce::MidiMessage& message) const
{
    forEachConnection (device, [&message] (MidiOutputDeviceConnection& c) { c.sendWithAutoNoteOff (message); });
}

void OutputRouting::sendUntilReleased (const juce::String& device, const juce::MidiMessage& message) const
{
    forEachConnection (device, [&message] (MidiOutputDeviceConnection& c) { c.sendUntilReleased (message); });
}

void OutputRouting::sendRepeated (const juce::String& device, const juce::MidiMessage& message) const
{
    forEachConnection (device, [&message] (MidiOutputDeviceConnection& c) { c.sendRepeated (message); });
}

} // namespace velmarr
