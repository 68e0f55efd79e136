#pragma once

#include "devices/IncomingMidiInputMonitor.h"
#include "devices/MidiDeviceEntry.h"
#include "devices/MidiDeviceLayer.h"
#include "devices/MidiOutputDeviceConnection.h"
#include "timing/BatchTimer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmarr
{

/** The MIDI devices Velmarr plays through: the chosen inputs and outputs, the
    lists the device buttons show (with chosen devices that are gone marked
    missing), and keeping the open devices in step with what is plugged in.

    The inputs are opened through the session's input monitor, which it does
    not own. Each chosen output has a connection of its own (its own pending
    Note Offs and repeats, and the releases owed to it while it is gone); they
    share one send lock, so that whoever sends to several of them holds one lock
    for all. There is always at least one connection, the first chosen output's
    (or a closed one when none is chosen).

    Each connection keeps its output's note ledger, so that an output that
    goes (unticked, pulled out) or comes (ticked, plugged in) disturbs no
    other: what sounds on an unticked output is released there at once, what
    sounds on one pulled out is released there when it comes back.

    A device keeps the name it had when last seen for as long as Velmarr runs,
    so that a chosen device that is pulled out is still listed by name, and one
    that comes back under another identifier (another USB port) is followed.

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

    /** One chosen output: its identifier, the name it had when last seen, its connection. */
    struct Output
    {
        juce::String identifier;
        juce::String name;
        std::unique_ptr<MidiOutputDeviceConnection> connection;
    };

    /** Takes the choices of the settings file and opens them, the outputs before any input. */
    void restore (std::optional<std::vector<juce::String>> inputs, std::optional<std::vector<juce::String>> outputs);

    /** The inputs to open (the MIDI In choice); they are opened at once. */
    void chooseInputs (std::vector<juce::String> identifiers);

    /** The outputs to use (none: empty). An output that stays keeps its
        connection; what sounds on one that goes is released there first.
    */
    void chooseOutputs (std::vector<juce::String> identifiers);

    /** One output, or none when empty. */
    void chooseOutput (juce::String identifier);

    /** Nothing chosen (a first start) is not the same as choosing none. */
    const std::optional<std::vector<juce::String>>& getChosenInputs() const noexcept { return chosenInputs; }
    const std::optional<std::vector<juce::String>>& getChosenOutputs() const noexcept { return chosenOutputs; }

    /** The first chosen output, empty when none is chosen. */
    std::optional<juce::String> getChosenOutput() const;

    /** Starts and stops listening to the device layer's list changes. */
    void startWatching();
    void stopWatching();

    /** A device was plugged in or pulled out: looked at deviceChangeDelayMs
        later (the outputs are told at once that their device may be gone).
    */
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

    /** The chosen outputs in the order they were chosen (one closed connection when none is). */
    const std::vector<std::unique_ptr<Output>>& getOutputs() const noexcept { return outputs; }

    /** The first output's connection. */
    MidiOutputDeviceConnection& getOutputConnection() noexcept { return *outputs.front()->connection; }
    const MidiOutputDeviceConnection& getOutputConnection() const noexcept { return *outputs.front()->connection; }

    /** The lock every output's sends and device replacements share. */
    const juce::CriticalSection& getSendLock() const noexcept { return *sendLock; }

    /** Whether a chosen output of this name is open. */
    bool isOutputPresent (const juce::String& name) const;

    /** Called under the send lock when the outputs or their names changed, so that
        what the MIDI thread sends to is brought up to date before it sends again.
    */
    std::function<void()> onOutputsChanged;

private:
    void rememberDeviceNames();

    /** True when a chosen device was followed. */
    bool followMovedDevices();

    /** Builds the outputs for chosenOutputs, keeping the connections of those that stay. */
    void applyOutputChoice();
    std::unique_ptr<Output> makeOutput (const juce::String& identifier);
    void outputsChanged();

    std::shared_ptr<MidiDeviceLayer> devices;
    IncomingMidiInputMonitor& inputMonitor;
    MidiOutputDeviceConnection::Clock outputClock;
    std::shared_ptr<juce::CriticalSection> sendLock = std::make_shared<juce::CriticalSection>();
    std::vector<std::unique_ptr<Output>> outputs;

    std::optional<std::vector<juce::String>> chosenInputs;
    std::optional<std::vector<juce::String>> chosenOutputs;

    /** The names devices had when last seen, by identifier. */
    std::map<juce::String, juce::String> inputNames, outputNames;

    std::unique_ptr<BatchTimer> changeTimer;
    std::unique_ptr<MidiDeviceLayer::DeviceListWatch> watch;

    JUCE_DECLARE_NON_COPYABLE (DeviceRig)
};

} // namespace velmarr
