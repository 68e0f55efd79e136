/*
 * Tests IncomingMidiInputMonitor: which inputs it opens from the wanted identifiers, and how it
 * turns bytes from input threads into events, clock ticks and pass-through hook calls that are
 * posted to the message thread. It also covers SysEx assembly within a bounded buffer, what
 * happens to posted work when the monitor is destroyed, and a run from start to end through
 * MidiOutputDeviceConnection and NotePassthrough. Inputs are replay files in a
 * VirtualDeviceFolder. MonitorFixture records what arrives, and tests run the message loop until
 * the expected count is reached. The fixture stops the monitor and drains the loop before its
 * recorded state is destroyed.
 */
#include "DeviceTestSupport.h"
#include "devices/IncomingMidiInputMonitor.h"
#include "devices/MidiOutputDeviceConnection.h"
#include "translation/NotePassthrough.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

#include <atomic>
#include <iterator>
#include <random>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

namespace
{
// Identifiers of the two replay inputs that keysAndPads creates.
const juce::String keys = VirtualMidiDeviceLayer::inputIdentifier ("Keys");
const juce::String pads = VirtualMidiDeviceLayer::inputIdentifier ("Pads");

/** A monitor over a virtual folder, recording what reaches the message thread. */
struct MonitorFixture
{
    // layer is declared before monitor, so it is built first and is ready when monitor's
    // constructor receives it.
    explicit MonitorFixture (const VirtualDeviceFolder& devices)
        : layer (devices.createLayer()), monitor (layer)
    {
        // events and passedThroughFlags grow together, so the same index in each describes the
        // same message.
        monitor.onMessage = [this] (MidiMessageEvent event, bool passedThrough, int) {
            events.push_back (event);
            passedThroughFlags.push_back (passedThrough);
        };
        monitor.onClockTick = [this] (double timeMs) { clockTimes.push_back (timeMs); };
        // The hook counts every call and passes only Note On and Note Off. The count is atomic
        // because, as the end-to-end test shows, the hook runs on input threads.
        monitor.passThrough = [this] (const juce::MidiMessage& message, SoundingNotes&) {
            ++passThroughCalls;
            return message.isNoteOnOrOff();
        };
    }

    ~MonitorFixture()
    {
        // The posted calls capture this fixture: let them all arrive first.
        monitor.stop();
        // Stopping first means nothing new is posted, and draining lets calls that were already
        // posted arrive while this fixture still exists.
        drain();
    }

    bool waitForEvents (size_t count)
    {
        // Returns false if the count is never reached, so callers assert on the result.
        return runMessageLoopUntil ([&] { return events.size() >= count; });
    }

    /** Lets anything still posted arrive. */
    void drain() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    std::shared_ptr<VirtualMidiDeviceLayer> layer;
    IncomingMidiInputMonitor monitor;
    std::vector<MidiMessageEvent> events;
    std::vector<bool> passedThroughFlags;
    std::vector<double> clockTimes;
    std::atomic<int> passThroughCalls { 0 };
};

// By default each replay holds one byte at time 0, for tests that only need the devices to exist.
VirtualDeviceFolder keysAndPads (const juce::String& keysReplay = "0 FE\n", const juce::String& padsReplay = "0 FE\n")
{
    VirtualDeviceFolder devices;
    devices.addReplay ("Keys", keysReplay);
    devices.addReplay ("Pads", padsReplay);
    return devices;
}
}

TEST (InputMonitorDevices, WhichInputsOpenAtStart)
{
    const auto devices = keysAndPads();

    {
        MonitorFixture f (devices);
        f.monitor.start();
        EXPECT_TRUE (f.monitor.isStarted());
        // With no choice made, every present input is wanted and opened, in list order.
        EXPECT_THAT (f.monitor.getWantedIdentifiers(), ElementsAre (keys, pads));
        EXPECT_THAT (f.monitor.getOpenedIdentifiers(), ElementsAre (keys, pads));
    }

    {
        MonitorFixture f (devices);
        // An empty choice opens nothing.
        f.monitor.setInputDevices ({});
        f.monitor.start();
        EXPECT_TRUE (f.monitor.getOpenedIdentifiers().empty());
    }

    {
        MonitorFixture f (devices);
        // The empty identifier and the second pads are dropped, and the given order is kept: pads,
        // then keys.
        f.monitor.setInputDevices ({ pads, "", pads, keys });
        EXPECT_THAT (f.monitor.getWantedIdentifiers(), ElementsAre (pads, keys));
        EXPECT_TRUE (f.monitor.getOpenedIdentifiers().empty()); // not started yet

        f.monitor.start();
        EXPECT_THAT (f.monitor.getOpenedIdentifiers(), ElementsAre (pads, keys));

        // While started, a new choice takes effect at once.
        f.monitor.setInputDevices ({ keys });
        // While started, narrowing the choice closes pads at once.
        EXPECT_THAT (f.monitor.getOpenedIdentifiers(), ElementsAre (keys));

        f.monitor.stop();
        EXPECT_FALSE (f.monitor.isStarted());
        EXPECT_TRUE (f.monitor.getOpenedIdentifiers().empty());
        // Stopping closes every input but keeps the choice for the next start.
        EXPECT_THAT (f.monitor.getWantedIdentifiers(), ElementsAre (keys));
    }
}

TEST (InputMonitorDevices, DeviceListShowsPresentDevicesMarkedWhenWanted)
{
    const auto devices = keysAndPads();
    MonitorFixture f (devices);
    // Opening pads will fail until this is reset.
    f.layer->setDeviceFailsToOpen (pads, true);

    // The first identifier matches no present device.
    f.monitor.setInputDevices ({ "velmarr-virtual-in:Unplugged", pads });
    f.monitor.start();
    EXPECT_TRUE (f.monitor.getOpenedIdentifiers().empty());

    // Only present devices are listed. The unplugged identifier is not among them.
    const auto list = f.monitor.getDeviceList();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_EQ (list[0].identifier, keys);
    EXPECT_EQ (list[0].name, "Keys");
    EXPECT_FALSE (list[0].selected);
    EXPECT_EQ (list[1].identifier, pads);
    EXPECT_TRUE (list[1].selected); // wanted, though it failed to open

    // The failed device is tried again the next time the inputs are opened.
    f.layer->setDeviceFailsToOpen (pads, false);
    // Setting the same choice again reopens, and pads now succeeds.
    f.monitor.setInputDevices ({ "velmarr-virtual-in:Unplugged", pads });
    EXPECT_THAT (f.monitor.getOpenedIdentifiers(), ElementsAre (pads));
}

TEST (InputMonitorMessages, ClassifiesPassesThroughAndPostsInArrivalOrder)
{
    // Clock bytes become clock ticks only; Control Change 0 reaches the hook
    // but is no event; Start is an event; running status still counts.
    const auto devices = keysAndPads ("0 F8\n"
                                      "1 B0 00 05\n"
                                      "2 90 3C 64\n"
                                      "3 3E 64\n"
                                      "4 F8\n"
                                      "5 FA\n"
                                      "6 B1 07 7F\n");
    MonitorFixture f (devices);
    f.monitor.setInputDevices ({ keys });
    f.monitor.start();

    // Four events: note 0x3C, note 0x3E through running status, Start, and CC 7 on channel 2 from
    // status B1.
    ASSERT_TRUE (f.waitForEvents (4));
    f.drain();

    ASSERT_EQ (f.events.size(), 4u);
    EXPECT_EQ (f.events[0].type, MidiMessageType::Note);
    EXPECT_EQ (f.events[0].value, 60);
    EXPECT_EQ (f.events[1].value, 62);
    EXPECT_EQ (f.events[2].type, MidiMessageType::ClockStart);
    EXPECT_EQ (f.events[3].type, MidiMessageType::CC);
    EXPECT_EQ (f.events[3].channel, 2);
    // The hook returns true only for note messages, so only the two notes count as passed through.
    EXPECT_THAT (f.passedThroughFlags, ElementsAre (true, true, false, false));
    // All seven replay lines reached the hook, including the two clock bytes and CC 0, which
    // produced no event.
    EXPECT_EQ (f.passThroughCalls.load(), 7);

    ASSERT_EQ (f.clockTimes.size(), 2u);
    // Clock timestamps never go backwards and are never later than now.
    EXPECT_LE (f.clockTimes[0], f.clockTimes[1]);
    EXPECT_LE (f.clockTimes[1], juce::Time::getMillisecondCounterHiRes());
}

TEST (InputMonitorMessages, SysExFromTwoInputsNeverMixes)
{
    // Each SysEx arrives in three lines, and the two inputs' lines alternate in time.
    const auto devices = keysAndPads ("0 F0 41 10\n20 11 12\n40 13 F7\n",
                                      "10 F0 42 20\n30 21 22\n50 23 F7\n");
    MonitorFixture f (devices);
    f.monitor.start();

    ASSERT_TRUE (f.waitForEvents (2));
    f.drain();

    // Each input is a thread of its own, so which message ends first is up to
    // the scheduler; what matters is that neither holds bytes of the other.
    ASSERT_EQ (f.events.size(), 2u);
    std::vector<Bytes> received { bytesOf (f.events[0].message), bytesOf (f.events[1].message) };
    // Sorting makes the comparison independent of which input finished first.
    std::sort (received.begin(), received.end());
    EXPECT_EQ (received[0], (Bytes { 0xF0, 0x41, 0x10, 0x11, 0x12, 0x13, 0xF7 }));
    EXPECT_EQ (received[1], (Bytes { 0xF0, 0x42, 0x20, 0x21, 0x22, 0x23, 0xF7 }));
    EXPECT_EQ (f.events[0].type, MidiMessageType::SysEx);
    EXPECT_EQ (f.events[1].type, MidiMessageType::SysEx);
}

TEST (InputMonitorMessages, GarbageAndTruncatedBytesNeverCrashAndYieldOnlyValidEvents)
{
    // Only "90 40 7F" and "C0 05" are complete messages. Everything else is stray data, a
    // truncated note, an abandoned or orphaned SysEx fragment, or undefined status bytes.
    const auto devices = keysAndPads ("0 3C 64 F7 F7\n"
                                      "1 90 3C\n"
                                      "2 F0 01 02 03\n"
                                      "3 90 40 7F\n" // abandons the unterminated SysEx
                                      "4 04 05 F7\n"
                                      "5 FD F9 F4 F5\n"
                                      "6 C0 05\n");
    MonitorFixture f (devices);
    f.monitor.setInputDevices ({ keys });
    f.monitor.start();

    ASSERT_TRUE (f.waitForEvents (2));
    f.drain();

    ASSERT_EQ (f.events.size(), 2u);
    EXPECT_EQ (bytesOf (f.events[0].message), (Bytes { 0x90, 0x40, 0x7F }));
    EXPECT_EQ (f.events[1].type, MidiMessageType::PC);
}

TEST (InputMonitorMessages, RandomByteStreamsYieldOnlyNormalisedEventsAndBoundedBuffers)
{
    // Random bytes (fixed seed) in random chunks, assembled the way JUCE's
    // drivers do it, straight into the monitor.
    VirtualDeviceFolder devices;
    MonitorFixture f (devices);
    // The monitor itself is the concatenator's callback, so bytes reach it without a device or
    // thread.
    juce::MidiDataConcatenator concatenator (4096);
    // A fixed seed makes every run feed the same bytes.
    std::mt19937 random (7u);
    std::vector<juce::uint8> chunk;

    for (int round = 0; round < 3000; ++round)
    {
        chunk.resize ((size_t) (random() % 64 + 1));

        for (auto& byte : chunk)
            byte = (juce::uint8) ((random() % 4 == 0) ? 0x80 + random() % 0x80 : random() % 0x80);

        concatenator.pushMidiData (chunk.data(), (int) chunk.size(), 0.0, static_cast<juce::MidiInput*> (nullptr), f.monitor);
        // The SysEx buffer stays within its bound after every chunk, not only at the end.
        ASSERT_LE (f.monitor.getPartialSysExSize(), IncomingMidiInputMonitor::maximumPartialSysExBytes);
    }

    f.drain();
    ASSERT_FALSE (f.events.empty());

    for (const auto& event : f.events)
    {
        // Every event has its value within its type's range, a channel from 1 to 16, and a data
        // value from 0 to 127.
        EXPECT_GE (event.value, minimumValue (event.type));
        EXPECT_LE (event.value, maximumValue (event.type));
        EXPECT_GE (event.channel, 1);
        EXPECT_LE (event.channel, 16);
        EXPECT_GE (event.dataValue, 0);
        EXPECT_LE (event.dataValue, 127);
    }
}

TEST (InputMonitorPartialSysEx, CompleteSysExThroughThePartialPathIsOneEventNotPassedThrough)
{
    VirtualDeviceFolder devices;
    MonitorFixture f (devices);

    const juce::uint8 start[] = { 0xF0, 0x43, 0x12 };
    const juce::uint8 whole[] = { 0xF0, 0x43, 0x12, 0x00, 0xF7 };

    f.monitor.handlePartialSysexMessage (nullptr, start, 3, 1.0);
    EXPECT_EQ (f.monitor.getPartialSysExSize(), 3u);
    // A null pointer or a zero size leaves the stored 3 bytes untouched.
    f.monitor.handlePartialSysexMessage (nullptr, nullptr, 3, 1.0);
    f.monitor.handlePartialSysexMessage (nullptr, start, 0, 1.0);
    EXPECT_EQ (f.monitor.getPartialSysExSize(), 3u);

    // A terminated message arriving through the partial path clears the buffer and posts one SysEx
    // event.
    f.monitor.handlePartialSysexMessage (nullptr, whole, 5, 1.0);
    EXPECT_EQ (f.monitor.getPartialSysExSize(), 0u);

    ASSERT_TRUE (f.waitForEvents (1));
    f.drain();
    ASSERT_EQ (f.events.size(), 1u);
    EXPECT_EQ (f.events[0].type, MidiMessageType::SysEx);
    EXPECT_EQ (bytesOf (f.events[0].message), Bytes (whole, whole + 5));
    // SysEx skips the pass-through hook entirely, so it is never passed through.
    EXPECT_FALSE (f.passedThroughFlags[0]);
    EXPECT_EQ (f.passThroughCalls.load(), 0);
}

TEST (InputMonitorPartialSysEx, BufferIsBoundedAndFreedByACompleteSysEx)
{
    VirtualDeviceFolder devices;
    MonitorFixture f (devices);

    // One byte over the limit, starting with F0 and followed by data bytes.
    std::vector<juce::uint8> endless (IncomingMidiInputMonitor::maximumPartialSysExBytes + 1, 0x01);
    endless[0] = 0xF0;
    f.monitor.handlePartialSysexMessage (nullptr, endless.data(), (int) endless.size(), 0.0);
    // A partial message over the bound is dropped, not cut down to size.
    EXPECT_EQ (f.monitor.getPartialSysExSize(), 0u);

    f.monitor.handlePartialSysexMessage (nullptr, endless.data(), 100, 0.0);
    EXPECT_EQ (f.monitor.getPartialSysExSize(), 100u);

    // A complete SysEx arriving through the ordinary path also empties the partial buffer.
    f.monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::createSysExMessage (endless.data() + 1, 4));
    EXPECT_EQ (f.monitor.getPartialSysExSize(), 0u);
}

TEST (InputMonitorPartialSysEx, BufferHoldsExactlyTheUnterminatedMessageJuceHasAssembled)
{
    // JUCE's byte assembly passes its whole pending SysEx with every chunk. The
    // monitor keeps its own copy of it; random streams rich in SysEx (fixed
    // seed) must leave the two identical after every chunk: interrupted
    // messages, new ones started without a word by a chunk that begins with
    // F0, real-time bytes inside.
    struct Recorder final : juce::MidiInputCallback
    {
        explicit Recorder (IncomingMidiInputMonitor& m) : monitor (m) {}

        void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
        {
            // Any complete message below F8 ends what the assembly held. Real-time bytes, F8 and
            // above, can arrive in the middle of a SysEx without ending it.
            if (message.getRawData()[0] < 0xF8)
                pending.clear(); // the assembly has dropped what it held
            monitor.handleIncomingMidiMessage (source, message);
        }

        void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int size, double time) override
        {
            // Mirrors exactly what the assembly reports as pending.
            pending.assign (data, data + size);
            monitor.handlePartialSysexMessage (source, data, size, time);
        }

        IncomingMidiInputMonitor& monitor;
        Bytes pending;
    };

    VirtualDeviceFolder devices;
    MonitorFixture f (devices);
    // This test compares buffers only, so no events are recorded.
    f.monitor.onMessage = nullptr;
    Recorder recorder (f.monitor);
    juce::MidiDataConcatenator concatenator (16);
    std::mt19937 random (11u);
    // F0 appears three times, so SysEx starts are drawn more often than other status bytes.
    const juce::uint8 statusBytes[] = { 0xF0, 0xF0, 0xF0, 0xF7, 0xF8, 0xFE, 0x90, 0xB3, 0xF2 };
    Bytes chunk;
    int partialChunks = 0;

    for (int round = 0; round < 20000; ++round)
    {
        chunk.resize ((size_t) (random() % 12 + 1));

        // About one byte in sixteen is a status byte drawn from the table.
        for (auto& byte : chunk)
            byte = (juce::uint8) (random() % 16 == 0 ? statusBytes[random() % std::size (statusBytes)] : random() % 0x80);

        concatenator.pushMidiData (chunk.data(), (int) chunk.size(), 0.0, static_cast<juce::MidiInput*> (nullptr), recorder);
        // After each chunk, the monitor's copy must equal what the assembly last reported, or be
        // empty if the assembly dropped it.
        ASSERT_EQ (f.monitor.getPartialSysEx(), recorder.pending) << "round " << round;
        partialChunks += recorder.pending.empty() ? 0 : 1;
    }

    // More than 5000 of the 20000 rounds end with a SysEx pending, which shows the partial path
    // was exercised heavily.
    EXPECT_GT (partialChunks, 5000);
}

TEST (InputMonitorCallbacks, WhatIsOnItsWayWhenTheMonitorGoesIsDropped)
{
    // Events posted just before the monitor goes never reach its callbacks
    // afterwards (nor anything the monitor owned).
    VirtualDeviceFolder devices;
    int delivered = 0;

    {
        auto layer = devices.createLayer();
        IncomingMidiInputMonitor monitor (layer);
        monitor.onMessage = [&delivered] (MidiMessageEvent, bool, int) { ++delivered; };
        monitor.onClockTick = [&delivered] (double) { ++delivered; };
        // Called on the test thread, as an input thread would call it, so these messages are
        // posted while the monitor exists.
        monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
        monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
    }

    // By the time the loop runs, the monitor has been destroyed, and nothing it posted may reach
    // the callbacks.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (delivered, 0);
}

TEST (InputMonitorCallbacks, ABurstOfDiscreteMessagesWithinTheBoundArrivesWholeAndInOrder)
{
    // Two inputs, each on a thread of its own, send at once while the message
    // thread is busy elsewhere: notes and clock ticks mixed, many turns' worth
    // but within what may wait. Everything arrives, each input's messages in
    // order.
    constexpr int perInput = IncomingMidiInputMonitor::maximumWaitingDiscrete * 3 / 8;
    // Guarantees the burst needs more than four delivery turns.
    static_assert (perInput > IncomingMidiInputMonitor::deliveriesPerTurn * 4);
    // For message i, the note is (i / 127) % 128 and the velocity is i % 127 + 1, which is never
    // 0, so every message is a Note On. A clock tick follows every tenth note. For example, i =
    // 130 gives note 1, velocity 4.
    const auto burst = [] (int channel) {
        juce::String replay;

        for (int i = 0; i < perInput; ++i)
        {
            replay << "0 " << juce::String::toHexString (0x90 + channel - 1) << " "
                   << juce::String::toHexString ((i / 127) % 128) << " " << juce::String::toHexString (i % 127 + 1) << "\n";

            if (i % 10 == 0)
                replay << "0 F8\n";
        }

        return replay;
    };

    const auto devices = keysAndPads (burst (1), burst (2));
    const auto layer = devices.createLayer();
    IncomingMidiInputMonitor monitor (layer);

    std::atomic<int> arrived { 0 };
    std::vector<int> notesOf[2];
    int clockTicks = 0;

    // The hook counts each arrival on the input threads and passes nothing.
    monitor.passThrough = [&arrived] (const juce::MidiMessage&, SoundingNotes&) { ++arrived; return false; };
    monitor.onMessage = [&] (MidiMessageEvent event, bool, int) {
        // Packs note and velocity as note * 128 + velocity for each channel. For i = 130 that is 1
        // * 128 + 4 = 132.
        notesOf[event.channel - 1].push_back (event.value * 128 + event.dataValue);
    };
    monitor.onClockTick = [&] (double) { ++clockTicks; };

    // Rounds up, because i = 0 also gets a tick. For example, perInput = 25 gives ticks at 0, 10
    // and 20, and (25 + 9) / 10 = 3.
    const auto ticksPerInput = (perInput + 9) / 10;
    monitor.start();

    // The message loop does not run until both inputs have sent everything.
    const auto giveUp = juce::Time::getMillisecondCounter() + 20000;
    // The thread sleeps instead of running the loop, so everything has to wait until both inputs
    // have finished sending.
    while (arrived < 2 * (perInput + ticksPerInput) && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (2);

    ASSERT_EQ (arrived.load(), 2 * (perInput + ticksPerInput));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return notesOf[0].size() + notesOf[1].size() == 2u * perInput; }));
    monitor.stop();

    for (const auto& notes : notesOf)
    {
        ASSERT_EQ (notes.size(), (size_t) perInput);

        // Each channel's notes must arrive complete and in the order they were sent.
        for (int i = 0; i < perInput; ++i)
            ASSERT_EQ (notes[(size_t) i], ((i / 127) % 128) * 128 + i % 127 + 1) << "message " << i;
    }

    EXPECT_EQ (clockTicks, 2 * ticksPerInput);
}

TEST (VirtualDevicesEndToEnd, KeyboardNoteIsPassedThroughAndFollowedByItsNoteOff)
{
    // Input thread: the Note On is copied to channels 1 and 3 at once, Volume is
    // not. Message thread: the Note On also goes out with its automatic Note Off.
    VirtualDeviceFolder devices;
    // 0x95 is a Note On and B5 07 is Volume, both on the same channel.
    devices.addReplay ("Keys", "0 95 3C 64\n5 B5 07 64\n");
    const auto layer = devices.createLayer();

    MidiOutputDeviceConnection connection (layer);
    connection.setOutputDevice (VirtualMidiDeviceLayer::outputIdentifier);

    NotePassthrough passthrough;
    passthrough.send = [&connection] (const juce::MidiMessage& m) { connection.sendNow (m); };
    std::array<bool, 16> channels {};
    // Indices 0 and 2 select channels 1 and 3 for the copies.
    channels[0] = channels[2] = true;
    passthrough.setChannels (channels);

    IncomingMidiInputMonitor monitor (layer);
    int events = 0;
    monitor.passThrough = [&passthrough] (const juce::MidiMessage& m, SoundingNotes& notes) { return passthrough.forwardToPassthroughChannels (m, notes); };
    monitor.onMessage = [&] (MidiMessageEvent event, bool passedThrough, int) {
        ++events;
        // Only the note reports being passed through. Volume does not.
        EXPECT_EQ (passedThrough, event.type == MidiMessageType::Note);

        // On the message thread, the original Note On is sent with an automatic Note Off.
        if (event.message.isNoteOn())
            connection.sendWithAutoNoteOff (event.message);
    };

    monitor.start();
    // Also waits until the connection's queue is empty, so the automatic Note Off has been sent.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return events == 2 && ! connection.hasQueuedMessages(); }));
    monitor.stop();

    // The two copies, sent from the input thread, come first. The original Note On follows, and
    // last comes its Note Off with velocity 0.
    EXPECT_THAT (VirtualDeviceFolder::loggedMessages (*layer),
                 ElementsAre ((Bytes { 0x90, 0x3C, 0x64 }),
                              (Bytes { 0x92, 0x3C, 0x64 }),
                              (Bytes { 0x95, 0x3C, 0x64 }),
                              (Bytes { 0x85, 0x3C, 0x00 })));
}
