/*
 * Takes snapshots of the devices a translator session uses and turns two snapshots into readable
 * lines. takeDeviceSnapshot collects the selected inputs and any input the monitor opened, then
 * the selected outputs. Each device gets the state open, missing or not opened. On the first call
 * describeDeviceChanges states each device. Later calls match devices by direction and identifier.
 * A vanished device that reappears under a new identifier with the same name is treated as moved.
 * All other differences are reported as closings, arrivals or state changes.
 */
#include "runner/DeviceReport.h"

#include "session/TranslatorSession.h"

#include <algorithm>

namespace velmarr
{

bool UsedDevice::operator== (const UsedDevice& other) const
{
    // All four fields must match, so a device whose name or state changed compares unequal.
    return isInput == other.isInput && identifier == other.identifier && name == other.name && state == other.state;
}

namespace
{
    DeviceState stateOf (const MidiDeviceEntry& entry, bool isOpen)
    {
        // Missing takes precedence: a device flagged missing is reported missing even if its
        // identifier is among the opened ones.
        if (entry.missing)
            return DeviceState::missing;

        return isOpen ? DeviceState::open : DeviceState::notOpened;
    }
}

std::vector<UsedDevice> takeDeviceSnapshot (TranslatorSession& session)
{
    std::vector<UsedDevice> devices;
    const auto& opened = session.getInputMonitor().getOpenedIdentifiers();

    for (const auto& entry : session.getInputDevices())
    {
        // An input counts as open when the monitor lists its identifier, so an unselected input
        // that the monitor opened is still included.
        const auto isOpen = std::find (opened.begin(), opened.end(), entry.identifier) != opened.end();

        if (entry.selected || isOpen)
            devices.push_back ({ true, entry.identifier, entry.name, stateOf (entry, isOpen) });
    }

    for (const auto& entry : session.getOutputDevices())
        if (entry.selected)
            devices.push_back ({ false, entry.identifier, entry.name, stateOf (entry, session.getOutputConnection().isDeviceOpen()) });

    return devices;
}

namespace
{
    juce::String describe (const UsedDevice& device)
    {
        // A chosen device that was never seen has no name yet.
        const juce::String kind = device.isInput ? "input " : "output ";
        // For example, name "Keys" with identifier "id1" gives "input Keys (id1)", while an empty
        // name gives "input id1".
        return device.name.isEmpty() ? kind + device.identifier : kind + device.name + " (" + device.identifier + ")";
    }

    juce::String describeState (const UsedDevice& device)
    {
        switch (device.state)
        {
            case DeviceState::open:
                return describe (device) + " opened";
            case DeviceState::missing:
                return describe (device) + " missing: not plugged in, waiting for it";
            case DeviceState::notOpened:
                return describe (device) + " could not be opened";
        }

        // Reached only for a value outside the three named states, which the switch covers.
        return {};
    }

    const UsedDevice* find (const std::vector<UsedDevice>& devices, const UsedDevice& like)
    {
        const auto found = std::find_if (devices.begin(), devices.end(), [&] (const UsedDevice& d) {
            // Matches on direction and identifier only, so a device whose name or state changed is
            // still found.
            return d.isInput == like.isInput && d.identifier == like.identifier;
        });

        return found != devices.end() ? &*found : nullptr;
    }

    /** A device of `gone` that came back under another identifier: one of that kind and name that is new in `now`. */
    const UsedDevice* findMoved (const std::vector<UsedDevice>& before, const std::vector<UsedDevice>& now, const UsedDevice& gone)
    {
        for (const auto& device : now)
            if (device.isInput == gone.isInput && device.name == gone.name && gone.name.isNotEmpty() && find (before, device) == nullptr)
                return &device;

        return nullptr;
    }
}

std::vector<juce::String> describeDeviceChanges (const std::optional<std::vector<UsedDevice>>& before,
                                                 const std::vector<UsedDevice>& now)
{
    std::vector<juce::String> lines;

    if (! before.has_value())
    {
        for (const auto& device : now)
            lines.push_back (describeState (device));

        // On the first look, a snapshot with no output in it adds a warning line.
        if (std::none_of (now.begin(), now.end(), [] (const UsedDevice& d) { return ! d.isInput; }))
            lines.push_back ("no MIDI output chosen: nothing is sent anywhere");

        return lines;
    }

    // Devices of now already reported as moved, so the second loop does not also report them as
    // new.
    std::vector<const UsedDevice*> moved;

    for (const auto& old : *before)
    {
        // Still present under the same identifier: any change of state is reported by the second
        // loop.
        if (find (now, old) != nullptr)
            continue;

        if (const auto* device = findMoved (*before, now, old))
        {
            moved.push_back (device);
            lines.push_back (describe (*device) + (device->state == DeviceState::open ? " back on another port (was " : " moved to another port (was ")
                             + old.identifier + ")" + (device->state == DeviceState::notOpened ? ", but it could not be opened" : ""));
        }
        else
            lines.push_back (describe (old) + " closed");
    }

    for (const auto& device : now)
    {
        if (std::find (moved.begin(), moved.end(), &device) != moved.end())
            continue;

        const auto* old = find (*before, device);

        if (old == nullptr)
            lines.push_back (describeState (device));
        else if (old->state != device.state)
            lines.push_back (old->state == DeviceState::missing && device.state == DeviceState::open ? describe (device) + " back"
                                                                                                     : describeState (device));
    }

    return lines;
}

} // namespace velmarr
