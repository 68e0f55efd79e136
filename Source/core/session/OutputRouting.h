#pragma once

#include "session/DeviceRig.h"

#include <vector>

namespace velmarr
{

/** Where what Velmarr sends goes among the rig's outputs: a message meant for
    every chosen output goes to each of them, one meant for a named output goes
    to the chosen outputs of that name (none when it is not chosen).

    The Master Keyboard's route is kept ready for the MIDI thread: a plain list
    of connections, rebuilt on the message thread under the rig's send lock and
    read under it, so that passing a message through to several outputs neither
    allocates nor waits for anything but the send itself.
*/
class OutputRouting final
{
public:
    explicit OutputRouting (DeviceRig&);

    /** Whether an output receives what is meant for `device` (empty: every chosen output). */
    static bool routesTo (const DeviceRig::Output&, const juce::String& device) noexcept;

    /** The output the Master Keyboard plays on (empty: every chosen output).
        Call under the rig's send lock, after releasing what it has sounding.
    */
    void setPassthroughDevice (const juce::String& device);
    const juce::String& getPassthroughDevice() const noexcept { return passthroughDevice; }

    /** Brings the Master Keyboard's route up to date with the rig's outputs; under the send lock. */
    void rebuild();

    /** To the Master Keyboard's outputs; under the send lock (MIDI thread or message thread). */
    void sendPassthrough (const juce::MidiMessage&) const;

    /** Message thread. */
    void sendNow (const juce::String& device, const juce::MidiMessage&) const;
    void sendWithAutoNoteOff (const juce::String& device, const juce::MidiMessage&) const;

    /** A held or latched note's Note On or Note Off (see MidiOutputDeviceConnection::sendUntilReleased). */
    void sendUntilReleased (const juce::String& device, const juce::MidiMessage&) const;
    void sendRepeated (const juce::String& device, const juce::MidiMessage&) const;

    /** The connections that receive what is meant for `device`. */
    template <typename Function>
    void forEachConnection (const juce::String& device, Function&& function) const
    {
        for (const auto& output : rig.getOutputs())
            if (routesTo (*output, device))
                function (*output->connection);
    }

    /** How many connections the Master Keyboard plays on now. */
    size_t getPassthroughRouteSize() const noexcept { return passthroughRoute.size(); }

private:
    DeviceRig& rig;
    juce::String passthroughDevice;
    std::vector<MidiOutputDeviceConnection*> passthroughRoute;

    JUCE_DECLARE_NON_COPYABLE (OutputRouting)
};

} // namespace velmarr
