#include "session/DeviceRig.h"

#include <algorithm>

namespace velmarr
{

namespace
{
    /** The chosen devices that are not in the list, added to it as missing. */
    std::vector<MidiDeviceEntry> withMissing (std::vector<MidiDeviceEntry> entries,
                                              const std::vector<juce::String>& chosen,
                                              const std::map<juce::String, juce::String>& names)
    {
        for (const auto& identifier : chosen)
        {
            if (identifier.isEmpty()
                || std::any_of (entries.begin(), entries.end(), [&] (const MidiDeviceEntry& e) { return e.identifier == identifier; }))
                continue;

            const auto name = names.find (identifier);
            entries.push_back ({ identifier, name != names.end() ? name->second : juce::String(), true, true });
        }

        return entries;
    }
}

DeviceRig::DeviceRig (std::shared_ptr<MidiDeviceLayer> layer, IncomingMidiInputMonitor& inputs,
                      MidiOutputDeviceConnection::Clock outputClock, std::unique_ptr<BatchTimer> timer)
    : devices (std::move (layer)),
      inputMonitor (inputs),
      outputConnection (devices, std::move (outputClock)),
      changeTimer (timer != nullptr ? std::move (timer) : std::make_unique<JuceBatchTimer>())
{
    changeTimer->onTimeout = [this] {
        changeTimer->stop();
        reconcile();
    };
}

DeviceRig::~DeviceRig()
{
    stopWatching();
}

void DeviceRig::restore (std::optional<std::vector<juce::String>> inputs, std::optional<juce::String> output)
{
    chosenInputs = std::move (inputs);
    chosenOutput = std::move (output);
    rememberDeviceNames();

    // The output opens before any input delivers.
    if (chosenOutput.has_value())
        outputConnection.setOutputDevice (*chosenOutput);

    if (chosenInputs.has_value())
        inputMonitor.setInputDevices (*chosenInputs);
}

void DeviceRig::chooseInputs (std::vector<juce::String> identifiers)
{
    chosenInputs = identifiers;
    inputMonitor.setInputDevices (std::move (identifiers));
}

void DeviceRig::chooseOutput (juce::String identifier)
{
    chosenOutput = identifier;
    outputConnection.setOutputDevice (std::move (identifier)); // releases what sounds on the old one first
}

void DeviceRig::startWatching()
{
    watch = devices->watchDeviceLists ([this] { deviceListChanged(); });
}

void DeviceRig::stopWatching()
{
    watch.reset();
    changeTimer->stop();
}

void DeviceRig::deviceListChanged()
{
    if (! changeTimer->isRunning())
        changeTimer->start (deviceChangeDelayMs);
}

void DeviceRig::reconcile()
{
    rememberDeviceNames();
    const auto moved = followMovedDevices();
    inputMonitor.refreshInputs();

    if (chosenOutput.has_value() && chosenOutput->isNotEmpty())
    {
        const auto outputs = devices->getAvailableOutputs();
        const auto present = std::any_of (outputs.begin(), outputs.end(), [this] (const juce::MidiDeviceInfo& info) {
            return info.identifier == *chosenOutput;
        });

        // Back: opened again. Gone: closed, so nothing is sent into the void.
        if (present != outputConnection.isDeviceOpen())
            outputConnection.reconnect();
    }

    if (onReconciled != nullptr)
        onReconciled (moved);
}

void DeviceRig::rememberDeviceNames()
{
    for (const auto& info : devices->getAvailableInputs())
        inputNames[info.identifier] = info.name;

    for (const auto& info : devices->getAvailableOutputs())
        outputNames[info.identifier] = info.name;
}

bool DeviceRig::followMovedDevices()
{
    bool moved = false;

    if (chosenInputs.has_value())
    {
        const auto present = devices->getAvailableInputs();
        auto inputs = *chosenInputs;
        bool inputMoved = false;

        for (auto& identifier : inputs)
        {
            if (const auto name = inputNames.find (identifier); name != inputNames.end())
            {
                if (const auto found = findMovedDevice (identifier, name->second, present, inputs))
                {
                    identifier = *found;
                    inputMoved = true;
                }
            }
        }

        if (inputMoved)
        {
            chosenInputs = inputs;
            inputMonitor.setInputDevices (inputs);
            moved = true;
        }
    }

    if (chosenOutput.has_value())
    {
        if (const auto name = outputNames.find (*chosenOutput); name != outputNames.end())
        {
            if (const auto found = findMovedDevice (*chosenOutput, name->second, devices->getAvailableOutputs(), {}))
            {
                chosenOutput = *found;
                outputConnection.setOutputDevice (*found);
                moved = true;
            }
        }
    }

    return moved;
}

std::vector<MidiDeviceEntry> DeviceRig::getInputDevices() const
{
    return withMissing (inputMonitor.getDeviceList(), chosenInputs.value_or (std::vector<juce::String>()), inputNames);
}

std::vector<MidiDeviceEntry> DeviceRig::getOutputDevices() const
{
    std::vector<juce::String> chosen;

    if (chosenOutput.has_value())
        chosen.push_back (*chosenOutput);

    return withMissing (outputConnection.getDeviceList(), chosen, outputNames);
}

} // namespace velmarr
