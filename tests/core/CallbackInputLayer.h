#pragma once

#include "devices/MidiDeviceLayer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velmarr::testing
{

/** Inputs "in-0", "in-1"... that deliver only what the test hands to the
    callbacks they were opened with, as their drivers' threads would, and an
    output "out" that records what reaches it, from whichever thread.
*/
class CallbackInputLayer final : public MidiDeviceLayer
{
public:
    explicit CallbackInputLayer (int count)
    {
        for (int i = 0; i < count; ++i)
            inputs.add (juce::MidiDeviceInfo ("In " + juce::String (i), "in-" + juce::String (i)));
    }

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return inputs; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return { juce::MidiDeviceInfo ("Out", "out") }; }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        callbacks[identifier] = &callback;
        return std::make_unique<Port> (juce::MidiDeviceInfo (identifier, identifier));
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        return identifier == "out" ? std::make_unique<Output> (*this) : nullptr;
    }

    /** Off: "out" counts what reaches it and keeps nothing (benchmarks). */
    std::atomic<bool> keepsSent { true };
    std::atomic<int> sentCount { 0 };

    /** What reached "out" so far, in order. */
    std::vector<juce::MidiMessage> sent() const
    {
        const std::lock_guard<std::mutex> guard (sentMutex);
        return sentMessages;
    }

    /** The callback of input number index, once the monitor opened it. */
    juce::MidiInputCallback& callbackOf (int index) { return *callbacks.at ("in-" + juce::String (index)); }

    /** Delivers a message as input number index. */
    void send (int index, const juce::MidiMessage& message) { callbackOf (index).handleIncomingMidiMessage (nullptr, message); }

private:
    struct Port final : MidiInputPort
    {
        explicit Port (juce::MidiDeviceInfo infoToUse) : info (std::move (infoToUse)) {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
        void start() override {}
        void stop() override {}
        juce::MidiDeviceInfo info;
    };

    struct Output final : MidiOutputPort
    {
        explicit Output (CallbackInputLayer& l) : layer (l) {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return juce::MidiDeviceInfo ("Out", "out"); }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            ++layer.sentCount;

            if (! layer.keepsSent)
                return;

            const std::lock_guard<std::mutex> guard (layer.sentMutex);
            layer.sentMessages.push_back (message);
        }

        CallbackInputLayer& layer;
    };

    mutable std::mutex sentMutex;
    std::vector<juce::MidiMessage> sentMessages;
    juce::Array<juce::MidiDeviceInfo> inputs;
    std::map<juce::String, juce::MidiInputCallback*> callbacks;
};

} // namespace velmarr::testing
