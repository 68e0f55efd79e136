#pragma once

#include "midi/BatchTimer.h"
#include "midi/IncomingMidiInputMonitor.h"
#include "midi/MidiDeviceEntry.h"
#include "midi/MidiDeviceLayer.h"
#include "midi/MidiOutputDeviceConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmarr
{

/** The MIDI devices Velmarr plays through: the chosen inputs and output, the
    lists the device buttons show (with chosen devices that are gone marked
    missing), and keeping the open devices in step with what is plugged in.

    The inputs are opened through the session's input monitor, which it does
    not own; the output connection is its own. A device keeps the name it had
    when last seen for as long as Velmarr runs, so that a chosen device that is
    pulled out is still listed by name, and one that comes back under another
    identifier (another USB port) is followed.

    Device-list changes are gathered for deviceChangeDelayMs and then looked
    at once, so that a loose connector cannot keep the message thread busy.
*/
class DeviceRig final
{
public:
    static constexpr int deviceChangeDelayMs = 20;

    /** The monitor must outlive the rig's watching (see stopWatching()). */
    DeviceRig (std::shared_ptr<MidiDeviceLayer>, IncomingMidiInputMonitor& inputs,
               MidiOutputDeviceConnection::Clock outputClock, std::unique_ptr<BatchTimer> changeTimer);
    ~DeviceRig();

    /** After the devices were looked at again; true when a chosen device was
        followed to its new identifier (the choice changed and should be saved).
    */
    std::function<void (bool choicesMoved)> onReconciled;

    /** Takes the choices of the settings file and opens them, the output before any input. */
    void restore (std::optional<std::vector<juce::String>> inputs, std::optional<juce::String> output);

    /** The inputs to open (the MIDI In choice); they are opened at once. */
    void chooseInputs (std::vector<juce::String> identifiers);

    /** The output to use (empty: none); what sounds on the old one is released there first. */
    void chooseOutput (juce::String identifier);

    /** Nothing chosen (a first start) is not the same as choosing none. */
    const std::optional<std::vector<juce::String>>& getChosenInputs() const noexcept { return chosenInputs; }
    const std::optional<juce::String>& getChosenOutput() const noexcept { return chosenOutput; }

    /** Starts and stops listening to the device layer's list changes. */
    void startWatching();
    void stopWatching();

    /** A device was plugged in or pulled out: looked at deviceChangeDelayMs later. */
    void deviceListChanged();

    /** Follows chosen devices that came back under another identifier, opens
        the chosen devices that are present and not open, closes the open ones
        that are gone, then calls onReconciled.
    */
    void reconcile();

    /** Every device present, and every chosen one that is missing, marked so. */
    std::vector<MidiDeviceEntry> getInputDevices() const;
    std::vector<MidiDeviceEntry> getOutputDevices() const;

    const std::shared_ptr<MidiDeviceLayer>& getLayer() const noexcept { return devices; }
    MidiOutputDeviceConnection& getOutputConnection() noexcept { return outputConnection; }
    const MidiOutputDeviceConnection& getOutputConnection() const noexcept { return outputConnection; }

private:
    void rememberDeviceNames();

    /** True when a chosen device was followed. */
    bool followMovedDevices();

    std::shared_ptr<MidiDeviceLayer> devices;
    IncomingMidiInputMonitor& inputMonitor;
    MidiOutputDeviceConnection outputConnection;

    std::optional<std::vector<juce::String>> chosenInputs;
    std::optional<juce::String> chosenOutput;

    /** The names devices had when last seen, by identifier. */
    std::map<juce::String, juce::String> inputNames, outputNames;

    std::unique_ptr<BatchTimer> changeTimer;
    std::unique_ptr<MidiDeviceLayer::DeviceListWatch> watch;

    JUCE_DECLARE_NON_COPYABLE (DeviceRig)
};

} // namespace velmarr
