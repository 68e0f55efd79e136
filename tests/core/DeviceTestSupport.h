#pragma once

#include "CallbackInputLayer.h"
#include "PersistenceTestSupport.h"
#include "devices/MidiDeviceEntry.h"
#include "devices/virtual/VirtualMidiDevices.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace velmarr::testing
{

using Bytes = std::vector<juce::uint8>;

inline Bytes bytesOf (const juce::MidiMessage& message)
{
    return Bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
}

/** The identifiers of the entries marked as chosen. */
/** Whether a message is among those sent. */
inline bool contains (const std::vector<Bytes>& sent, const Bytes& message)
{
    return std::find (sent.begin(), sent.end(), message) != sent.end();
}

inline std::vector<juce::String> selectedIdentifiers (const std::vector<MidiDeviceEntry>& entries)
{
    std::vector<juce::String> selected;

    for (const auto& entry : entries)
        if (entry.selected)
            selected.push_back (entry.identifier);

    return selected;
}

/** Runs the message loop until the condition holds or the time is up. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

/** A virtual device folder of its own: replay files written by the test, the
    output log read back.
*/
struct VirtualDeviceFolder
{
    void addReplay (const juce::String& name, const juce::String& text) const
    {
        temporary.file (name + VirtualMidiDeviceLayer::replayExtension).replaceWithText (text);
    }

    std::shared_ptr<VirtualMidiDeviceLayer> createLayer() const
    {
        juce::String error;
        auto layer = VirtualMidiDeviceLayer::createFromFolder (temporary.folder, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return layer;
    }

    /** Every message logged by the output so far, as bytes. */
    static std::vector<Bytes> loggedMessages (VirtualMidiDeviceLayer& layer)
    {
        layer.flushOutputLog();
        const auto parsed = parseTimedMidiFile (layer.getOutputLogFile());
        EXPECT_TRUE (parsed.ok()) << parsed.error;

        std::vector<Bytes> result;

        for (const auto& entry : parsed.entries)
            result.push_back (entry.bytes);

        return result;
    }

    TemporaryFolder temporary;
};

/** Records what an input delivers, from whatever thread it delivers on. */
class RecordingMidiCallback final : public juce::MidiInputCallback
{
public:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        received.push_back ("C " + juce::String::toHexString (message.getRawData(), message.getRawDataSize()));
        changed.notify_all();
    }

    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8* data, int size, double) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        received.push_back ("P " + juce::String::toHexString (data, size));
        changed.notify_all();
    }

    /** Waits for at least count deliveries; returns what was delivered. */
    std::vector<juce::String> waitFor (size_t count, int timeoutMs = 3000)
    {
        std::unique_lock<std::mutex> guard (mutex);
        changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return received.size() >= count; });
        return received;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<juce::String> received;
};

} // namespace velmarr::testing
