#pragma once

#include "midi/MidiDeviceLayer.h"

#include <map>
#include <memory>

namespace velmarr::testing
{

/** Inputs "in-0", "in-1"... that deliver only what the test hands to the
    callbacks they were opened with, as their drivers' threads would.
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
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return {}; }

    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override
    {
        callbacks[identifier] = &callback;
        return std::make_unique<Port> (juce::MidiDeviceInfo (identifier, identifier));
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String&) override { return nullptr; }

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

    juce::Array<juce::MidiDeviceInfo> inputs;
    std::map<juce::String, juce::MidiInputCallback*> callbacks;
};

} // namespace velmarr::testing
