/*
 * Keeps the chosen MIDI inputs and outputs open and in step with what is plugged in. Inputs are
 * handed to the input monitor. Each chosen output gets its own connection: applyOutputChoice
 * rebuilds the list in chosen order and keeps the connections of outputs that stay. Device-list
 * changes start a one-shot timer whose timeout runs reconcile. reconcile refreshes the remembered
 * names, follows moved devices, reopens or closes outputs, then reports. The shared send lock
 * guards every change the MIDI thread can see: the outputs vector, each output's name and
 * identifier, and the onOutputsChanged call.
 */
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
        // Skips empty identifiers and those already listed, so each chosen one appears once.
        // Example: entries {A}, chosen {A, B}, names {B: "Synth"} gives {A, (B, "Synth", true,
        // true)}. A never-seen identifier gets an empty name.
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
                      MidiOutputDeviceConnection::Clock clock, std::unique_ptr<BatchTimer> timer)
    : devices (std::move (layer)),
      inputMonitor (inputs),
      outputClock (std::move (clock)),
      changeTimer (timer != nullptr ? std::move (timer) : std::make_unique<JuceBatchTimer>())
{
    // Starts with one closed connection with an empty identifier, so outputs is never empty and
    // getOutputConnection's front() is valid before any choice.
    outputs.push_back (makeOutput ({}));

    // Stops itself first, so one batch of list changes leads to exactly one reconcile.
    changeTimer->onTimeout = [this] {
        changeTimer->stop();
        reconcile();
    };
}

DeviceRig::~DeviceRig()
{
    // Ends callbacks before members are destroyed, so neither deviceListChanged nor reconcile runs
    // on a rig being torn down.
    stopWatching();
}

void DeviceRig::restore (std::optional<std::vector<juce::String>> inputs, std::optional<std::vector<juce::String>> chosen)
{
    // Names are remembered before the outputs are built, so makeOutput can give each new output
    // its name.
    chosenInputs = std::move (inputs);
    rememberDeviceNames();

    // The outputs open before any input delivers.
    if (chosen.has_value())
        chooseOutputs (std::move (*chosen));

    // nullopt leaves the monitor as it is; an empty vector opens no input.
    if (chosenInputs.has_value())
        inputMonitor.setInputDevices (*chosenInputs);
}

void DeviceRig::chooseInputs (std::vector<juce::String> identifiers)
{
    // Copied, because the argument is moved into the monitor next.
    chosenInputs = identifiers;
    inputMonitor.setInputDevices (std::move (identifiers));
}

void DeviceRig::chooseOutputs (std::vector<juce::String> identifiers)
{
    std::vector<juce::String> chosen;

    // Drops empty and duplicate identifiers and keeps first-seen order: {"a", "", "b", "a"}
    // becomes {"a", "b"}.
    for (auto& identifier : identifiers)
        if (identifier.isNotEmpty() && std::find (chosen.begin(), chosen.end(), identifier) == chosen.end())
            chosen.push_back (std::move (identifier));

    chosenOutputs = std::move (chosen);
    applyOutputChoice();
}

void DeviceRig::chooseOutput (juce::String identifier)
{
    // An empty identifier chooses none (an empty vector, not nullopt), so getChosenOutput then
    // returns an empty string.
    chooseOutputs (identifier.isEmpty() ? std::vector<juce::String>() : std::vector<juce::String> { identifier });
}

std::optional<juce::String> DeviceRig::getChosenOutput() const
{
    if (! chosenOutputs.has_value())
        return std::nullopt;

    // nullopt means nothing was ever chosen; an empty string means none was chosen.
    return chosenOutputs->empty() ? juce::String() : chosenOutputs->front();
}

std::unique_ptr<DeviceRig::Output> DeviceRig::makeOutput (const juce::String& identifier)
{
    auto output = std::make_unique<Output>();
    output->identifier = identifier;
    // Every connection gets the one shared sendLock, so sending to several outputs takes a single
    // lock.
    output->connection = std::make_unique<MidiOutputDeviceConnection> (devices, outputClock, sendLock, true);

    if (const auto name = outputNames.find (identifier); name != outputNames.end())
        output->name = name->second;

    return output;
}

void DeviceRig::applyOutputChoice()
{
    const auto chosen = chosenOutputs.value_or (std::vector<juce::String>());
    const auto findIn = [] (std::vector<std::unique_ptr<Output>>& list, const juce::String& identifier) {
        return std::find_if (list.begin(), list.end(), [&] (const std::unique_ptr<Output>& o) {
            return o != nullptr && o->identifier == identifier;
        });
    };

    // A new output opens before it is sent to; what the others play goes on,
    // and their notes' releases are not sent to it, as it never heard them.
    std::vector<std::unique_ptr<Output>> joining;

    for (const auto& identifier : chosen)
    {
        if (findIn (outputs, identifier) != outputs.end())
            continue;

        auto output = makeOutput (identifier);

        for (const auto& other : outputs)
            if (other != nullptr && other->identifier.isNotEmpty())
                output->connection->withholdReleasesSoundingOn (*other->connection);

        // Opened here, before the swap under the lock, so the MIDI thread never sees it unopened.
        output->connection->setOutputDevice (identifier);
        joining.push_back (std::move (output));
    }

    // What sounds on an output that goes is released there, and there only,
    // while it still hears.
    for (const auto& output : outputs)
        if (output != nullptr && output->identifier.isNotEmpty()
            && std::find (chosen.begin(), chosen.end(), output->identifier) == chosen.end())
            output->connection->setOutputDevice ({});

    // Built in chosen order. Moving out of outputs and joining leaves nullptr slots behind.
    // Example: outputs {A, B} and chosen {B, C} give next {B kept, C new}, and A ends up in
    // leaving.
    std::vector<std::unique_ptr<Output>> next;

    for (const auto& identifier : chosen)
    {
        if (const auto kept = findIn (outputs, identifier); kept != outputs.end())
            next.push_back (std::move (*kept));
        else if (const auto made = findIn (joining, identifier); made != joining.end())
            next.push_back (std::move (*made));
    }

    std::vector<std::unique_ptr<Output>> leaving;

    // Whatever outputs still holds was not chosen, including any closed placeholder.
    for (auto& output : outputs)
        if (output != nullptr)
            leaving.push_back (std::move (output));

    // With none chosen, one closed connection stays, so that there is always a first one.
    if (next.empty())
    {
        // Reuses the empty-identifier placeholder if one is leaving, otherwise makes a new one.
        auto reused = std::find_if (leaving.begin(), leaving.end(), [] (const std::unique_ptr<Output>& o) {
            return o->identifier.isEmpty();
        });

        next.push_back (reused != leaving.end() ? std::move (*reused) : makeOutput ({}));
        // Removes the nullptr left by moving the reused placeholder out.
        leaving.erase (std::remove (leaving.begin(), leaving.end(), nullptr), leaving.end());
    }

    {
        // Swapped under the send lock, so the MIDI thread sees either the whole old list or the
        // whole new one, and onOutputsChanged runs before it sends again.
        const juce::ScopedLock sl (*sendLock);
        outputs = std::move (next);
        outputsChanged();
    }

    // Nobody sends to them now; they close outside the lock.
    leaving.clear();
}

void DeviceRig::outputsChanged()
{
    if (onOutputsChanged != nullptr)
        onOutputsChanged();
}

bool DeviceRig::isOutputPresent (const juce::String& name) const
{
    return std::any_of (outputs.begin(), outputs.end(), [&name] (const std::unique_ptr<Output>& o) {
        // Only outputs with an identifier count, so the closed placeholder never matches.
        return o->identifier.isNotEmpty() && o->name == name && o->connection->isDeviceOpen();
    });
}

void DeviceRig::startWatching()
{
    // stopWatching resets this handle.
    watch = devices->watchDeviceLists ([this] { deviceListChanged(); });
}

void DeviceRig::stopWatching()
{
    watch.reset();
    changeTimer->stop();
}

void DeviceRig::deviceListChanged()
{
    // The timer is not restarted while it runs, so a burst of changes is looked at once,
    // deviceChangeDelayMs after the first change, not the last.
    for (const auto& output : outputs)
        output->connection->noteDeviceListChanged();

    if (! changeTimer->isRunning())
        changeTimer->start (deviceChangeDelayMs);
}

void DeviceRig::reconcile()
{
    // Names are refreshed first, so followMovedDevices can use them. Moved outputs are retargeted
    // before the present-or-gone check below.
    rememberDeviceNames();
    const auto moved = followMovedDevices();
    inputMonitor.refreshInputs();

    if (chosenOutputs.has_value())
    {
        const auto present = devices->getAvailableOutputs();

        for (const auto& output : outputs)
        {
            if (output->identifier.isEmpty())
                continue;

            const auto isPresent = std::any_of (present.begin(), present.end(), [&output] (const juce::MidiDeviceInfo& info) {
                return info.identifier == output->identifier;
            });

            // Back (or back already after it vanished): opened again. Gone:
            // closed, so nothing is sent into the void.
            auto& connection = *output->connection;

            // Reconnects on either mismatch: present but not open, or gone but still held. When
            // the state already agrees, the connection only settles the list change.
            if (isPresent ? ! connection.isDeviceOpen() : connection.holdsDevice())
                connection.reconnect();
            else
                connection.settleDeviceListChange();
        }
    }

    {
        // Names may have become known; the routes by name follow.
        const juce::ScopedLock sl (*sendLock);
        // Called even when no output changed, since a name may have.
        outputsChanged();
    }

    if (onReconciled != nullptr)
        onReconciled (moved);
}

void DeviceRig::rememberDeviceNames()
{
    // Entries are only added or overwritten, never removed, so a device that is gone keeps its
    // last name.
    for (const auto& info : devices->getAvailableInputs())
        inputNames[info.identifier] = info.name;

    for (const auto& info : devices->getAvailableOutputs())
        outputNames[info.identifier] = info.name;

    // A MIDI thread that answers a row looks up its outputs by name, under the send lock.
    for (auto& output : outputs)
        if (const auto name = outputNames.find (output->identifier); name != outputNames.end() && output->name != name->second)
        {
            const juce::ScopedLock sl (*sendLock);
            output->name = name->second;
        }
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
                // A found identifier replaces the old one in place, so the choice keeps its order.
                if (const auto found = findMovedDevice (identifier, name->second, present, inputs))
                {
                    identifier = *found;
                    inputMoved = true;
                }
            }
        }

        // The monitor is reset only when an input actually moved.
        if (inputMoved)
        {
            chosenInputs = inputs;
            inputMonitor.setInputDevices (inputs);
            moved = true;
        }
    }

    if (chosenOutputs.has_value())
    {
        const auto present = devices->getAvailableOutputs();
        auto chosen = *chosenOutputs;
        bool outputMoved = false;

        for (auto& identifier : chosen)
        {
            if (const auto name = outputNames.find (identifier); name != outputNames.end())
            {
                if (const auto found = findMovedDevice (identifier, name->second, present, chosen))
                {
                    // Its connection follows it, so that what it played is released where it now is.
                    for (auto& output : outputs)
                        if (output->identifier == identifier)
                        {
                            {
                                // The identifier changes under the lock because the MIDI thread
                                // reads it. The device switch happens outside the lock.
                                const juce::ScopedLock sl (*sendLock);
                                output->identifier = *found;
                            }

                            output->connection->setOutputDevice (*found);
                        }

                    identifier = *found;
                    outputMoved = true;
                }
            }
        }

        if (outputMoved)
        {
            chosenOutputs = chosen;
            moved = true;
        }
    }

    return moved;
}

std::vector<MidiDeviceEntry> DeviceRig::getInputDevices() const
{
    // The monitor's list, plus chosen inputs that are missing from it.
    return withMissing (inputMonitor.getDeviceList(), chosenInputs.value_or (std::vector<juce::String>()), inputNames);
}

std::vector<MidiDeviceEntry> DeviceRig::getOutputDevices() const
{
    const auto chosen = chosenOutputs.value_or (std::vector<juce::String>());
    std::vector<MidiDeviceEntry> entries;

    // One entry per present output, with its third field true when it is chosen. Chosen outputs
    // that are missing are appended afterwards.
    for (const auto& info : devices->getAvailableOutputs())
        entries.push_back ({ info.identifier, info.name,
                             std::find (chosen.begin(), chosen.end(), info.identifier) != chosen.end() });

    return withMissing (std::move (entries), chosen, outputNames);
}

} // namespace velmarr
