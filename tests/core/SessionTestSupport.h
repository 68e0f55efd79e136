#pragma once

#include "DeviceTestSupport.h"
#include "ManualBatchTimer.h"
#include "midi/MidiMapping.h"
#include "persistence/PresetFile.h"
#include "session/TranslatorSession.h"

#include <atomic>
#include <memory>

#include <gtest/gtest.h>

namespace velmarr::testing
{

/** The event that classification makes of the bytes. */
inline MidiMessageEvent classified (const Bytes& bytes)
{
    auto event = classifyMidiMessage (juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0));
    EXPECT_TRUE (event.has_value());
    return event.value_or (MidiMessageEvent {});
}

inline MidiMessageKey noteKey (int n, int channel = 1) { return { MidiMessageType::Note, n, channel, {} }; }
inline MidiMessageKey ccKey (int n, int channel = 1) { return { MidiMessageType::CC, n, channel, {} }; }

/** A preset with rows 0 (Note 36 to Note 60) and 1 (CC 7 to CC 20 from the input value). */
inline PresetState twoRowPreset()
{
    PresetState state;
    state.rows[0].input = noteKey (36);
    state.rows[0].output = noteKey (60);
    state.rows[1].input = ccKey (7);
    state.rows[1].output = ccKey (20);
    state.rows[1].valueMode = OutputValueMode::InputValue;
    return state;
}

inline const juce::String virtualOutput = VirtualMidiDeviceLayer::outputIdentifier;

/** Counts what the session reports. */
struct RecordingListener final : TranslatorSession::Listener
{
    void sessionStateChanged() override { ++stateChanges; }
    void sessionDevicesChanged() override { ++deviceChanges; }
    void detectedTempoChanged (std::optional<int> t) override { tempos.push_back (t); }

    int stateChanges = 0, deviceChanges = 0;
    std::vector<std::optional<int>> tempos;
};

/** A session on virtual devices and a settings folder of its own, with the
    batch timer and both clocks under the test's control.
*/
struct SessionFixture
{
    SessionFixture()
    {
        // Inputs that stay silent for the length of a test.
        devices.addReplay ("Keys", "100000 90 3C 64\n");
        devices.addReplay ("Pads", "100000 99 24 64\n");
        layer = devices.createLayer();
    }

    ~SessionFixture() { stop(); }

    void start()
    {
        TranslatorSession::Options options;
        auto batch = std::make_unique<ManualBatchTimer>();
        batchTimer = batch.get();
        options.batchTimer = std::move (batch);
        options.clock = [this] { return now; };
        options.outputClock = [this] { return outputNow.load(); };
        options.devices = layer;
        auto devicesTimer = std::make_unique<ManualBatchTimer>();
        deviceTimer = devicesTimer.get();
        options.deviceTimer = std::move (devicesTimer);
        session = std::make_unique<TranslatorSession> (std::move (options));
        session->addListener (&listener);
    }

    void stop()
    {
        if (session != nullptr)
            session->removeListener (&listener);

        session.reset();
    }

    /** Quits and starts again on the same settings folder and devices. */
    void restart()
    {
        stop();
        start();
    }

    /** Starts with the virtual output chosen. */
    void startWithOutput()
    {
        AppSettings settings;
        settings.midiOutputIdentifier = virtualOutput;
        ASSERT_TRUE (saveAppSettings (settings));
        start();
    }

    void receive (const Bytes& bytes, bool alreadyPassedThrough = false)
    {
        session->handleIncomingEvent (classified (bytes), alreadyPassedThrough);
    }

    void advance (int milliseconds)
    {
        now += (juce::uint32) milliseconds;
        batchTimer->elapse (milliseconds);
    }

    std::vector<Bytes> sent() { return VirtualDeviceFolder::loggedMessages (*layer); }

    /** What the settings file says once everything is written. */
    AppSettings settingsOnDisk()
    {
        session->flushSettings();
        return loadAppSettings();
    }

    juce::File writePreset (const PresetState& state, const juce::String& name)
    {
        const auto file = presets.file (name);
        EXPECT_TRUE (writePresetFile (state, file));
        return file;
    }

    const std::vector<Mapping>& rows() const { return session->getModel().rows; }

    TemporaryAppDataFolder appData;
    TemporaryFolder presets;
    VirtualDeviceFolder devices;
    std::shared_ptr<VirtualMidiDeviceLayer> layer;
    juce::uint32 now = 100000;
    std::atomic<double> outputNow { 0.0 }; // read by the output's own thread
    ManualBatchTimer* batchTimer = nullptr;
    ManualBatchTimer* deviceTimer = nullptr;
    RecordingListener listener;
    std::unique_ptr<TranslatorSession> session;
};

} // namespace velmarr::testing
