/*
 * Stands in for the MIDI device layer with named controllers, each listed as an input with the
 * identifier "in:" plus its name and an output with "out:" plus its name. Opening an input keeps
 * its callback so that play can deliver bytes to it later. Opening an output returns a port that
 * appends each sent message to a list under the controller's name, and takeReceived drains that
 * list. setPresent removes a controller from both lists and makes openOutput refuse it. One mutex
 * guards the unplugged names, the callbacks and the received messages.
 */
#pragma once

#include "DeviceTestSupport.h"
#include "devices/MidiDeviceLayer.h"

#include <map>
#include <memory>
#include <mutex>

namespace velmarr::testing
{

/** Controllers that come as an input and an output of the same name, as real
    ones do: the test plays their inputs (as their drivers' threads would) and
    reads what their outputs received; a controller can be pulled out and
    plugged in again.
*/
class ControllerLayer final : public MidiDeviceLayer
{
public:
    explicit ControllerLayer (juce::StringArray namesToUse) : names (std::move (namesToUse)) {}

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return list ("in:"); }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return list ("out:"); }

    // Opening the same identifier again replaces the kept callback. Presence is not checked here,
    // so an unplugged controller's input still opens.
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        callbacks[identifier] = &callback;
        // The device name is the text after the first colon, so "in:Pads" gives the name "Pads"
        // with the identifier kept whole.
        return std::make_unique<InPort> (juce::MidiDeviceInfo (identifier.fromFirstOccurrenceOf (":", false, false), identifier));
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        const auto name = identifier.fromFirstOccurrenceOf (":", false, false);

        // An unplugged controller's output cannot be opened, and the caller gets nullptr.
        if (! isPresent (name))
            return nullptr;

        return std::make_unique<OutPort> (*this, juce::MidiDeviceInfo (name, identifier));
    }

    /** The controller's input sends the bytes. */
    void play (const juce::String& name, const Bytes& bytes)
    {
        // at throws std::out_of_range when no input of that name has been opened, so a test must
        // open the input before playing it.
        juce::MidiInputCallback* callback = nullptr;

        {
            const std::lock_guard<std::mutex> guard (mutex);
            callback = callbacks.at ("in:" + name);
        }

        // The callback is called after the lock is released, so it may call isPresent or send to
        // an output without deadlocking on the non-recursive mutex. No MidiInput is passed, and
        // the timestamp is 0.
        callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0));
    }

    /** What the controller's output received since the last call. */
    std::vector<Bytes> takeReceived (const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // exchange hands back the list and leaves an empty one, so messages come back only once.
        // An unknown name gives an empty list and creates its entry.
        return std::exchange (received[name], {});
    }

    void setPresent (const juce::String& name, bool present)
    {
        const std::lock_guard<std::mutex> guard (mutex);

        // Plugging in a present controller, or unplugging one already out, changes nothing.
        if (present)
            unplugged.removeString (name);
        else
            unplugged.addIfNotAlreadyThere (name);
    }

    bool isPresent (const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return ! unplugged.contains (name);
    }

private:
    // Keeps the order of names. isPresent takes the mutex for each name, so list must not be
    // called while the mutex is held.
    juce::Array<juce::MidiDeviceInfo> list (const juce::String& prefix)
    {
        juce::Array<juce::MidiDeviceInfo> result;

        for (const auto& name : names)
            if (isPresent (name))
                result.add (juce::MidiDeviceInfo (name, prefix + name));

        return result;
    }

    // start and stop do nothing because deliveries come only from play.
    struct InPort final : MidiInputPort
    {
        explicit InPort (juce::MidiDeviceInfo infoToUse) : info (std::move (infoToUse)) {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
        void start() override {}
        void stop() override {}
        juce::MidiDeviceInfo info;
    };

    struct OutPort final : MidiOutputPort
    {
        OutPort (ControllerLayer& ownerToUse, juce::MidiDeviceInfo infoToUse) : owner (ownerToUse), info (std::move (infoToUse)) {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            // The owner's mutex serialises sends from any thread with takeReceived. Entries are
            // keyed by the bare device name, which is the key takeReceived looks up.
            const std::lock_guard<std::mutex> guard (owner.mutex);
            owner.received[info.name].push_back (bytesOf (message));
        }

        // The port holds a reference to the layer, so it must not outlive it.
        ControllerLayer& owner;
        juce::MidiDeviceInfo info;
    };

    juce::StringArray names, unplugged;
    std::mutex mutex;
    // Keyed by the full "in:" identifier. The callbacks are not owned.
    std::map<juce::String, juce::MidiInputCallback*> callbacks;
    std::map<juce::String, std::vector<Bytes>> received;
};

} // namespace velmarr::testing
