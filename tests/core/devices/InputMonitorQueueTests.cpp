#include "DeviceTestSupport.h"
#include "devices/IncomingMidiInputMonitor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <unistd.h>
#endif

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

namespace
{
/** A monitor fed directly, as a MIDI thread would, and drained by the test. */
struct DrivenMonitor
{
    DrivenMonitor() : monitor (devices.createLayer())
    {
        monitor.onMessage = [this] (MidiMessageEvent event, bool, int) { received.push_back (bytesOf (event.message)); };
        monitor.onClockTick = [this] (double) { received.push_back ({ 0xF8 }); };
    }

    void send (const juce::MidiMessage& message) { monitor.handleIncomingMidiMessage (nullptr, message); }

    /** Turns until nothing waits; returns how many turns that took. */
    int drain()
    {
        int turns = 1;

        while (monitor.deliverWaiting())
            ++turns;

        return turns;
    }

    VirtualDeviceFolder devices;
    IncomingMidiInputMonitor monitor;
    std::vector<Bytes> received;
};

juce::MidiMessage cc (int channel, int number, int value)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}
} // namespace

TEST (InputMonitorQueue, ABehindMessageThreadGetsTheNewestValueOfEachControlAndEveryDiscreteMessage)
{
    DrivenMonitor f;
    constexpr int backlog = IncomingMidiInputMonitor::coalescingBacklog;

    // Below the backlog nothing is superseded: a fader's every value waits.
    for (int i = 0; i < backlog; ++i)
        f.send (cc (1, 7, i % 128));

    EXPECT_EQ (f.monitor.getSupersededCount(), 0u);

    // Behind now: a newer value replaces the waiting one of the same control,
    // in its place, and only of that control.
    const std::vector<juce::MidiMessage> sent {
        cc (1, 7, 100),
        cc (1, 7, 101), // replaces the last fader value twice
        cc (2, 7, 5),   // another channel: another control
        juce::MidiMessage::pitchWheel (1, 100),
        juce::MidiMessage::pitchWheel (1, 9000), // replaces
        juce::MidiMessage::channelPressureChange (1, 10),
        juce::MidiMessage::channelPressureChange (1, 20), // replaces
        juce::MidiMessage::aftertouchChange (1, 60, 30),
        juce::MidiMessage::aftertouchChange (1, 61, 31), // another key
        juce::MidiMessage::aftertouchChange (1, 60, 40), // replaces key 60's
        juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90),
        cc (1, 7, 102), // after a note: waits behind it
        cc (1, 7, 103), // replaces 102, not 101
        juce::MidiMessage::noteOff (1, 60),
        juce::MidiMessage::noteOff (1, 60), // discrete: both stay
        juce::MidiMessage::programChange (1, 3),
        juce::MidiMessage::programChange (1, 3),
        juce::MidiMessage::midiClock(),
        juce::MidiMessage::midiClock(),
    };

    for (const auto& message : sent)
        f.send (message);

    EXPECT_EQ (f.monitor.getSupersededCount(), 6u);
    EXPECT_EQ (f.monitor.getLostCount(), 0u);
    EXPECT_EQ (f.monitor.getWaitingCount(), backlog + 13);
    EXPECT_EQ (f.drain(), 1);

    ASSERT_EQ (f.received.size(), (size_t) backlog + 13);

    for (int i = 0; i < backlog - 1; ++i)
        ASSERT_EQ (f.received[(size_t) i], bytesOf (cc (1, 7, i % 128))) << i;

    const std::vector<Bytes> tail (f.received.begin() + backlog - 1, f.received.end());
    EXPECT_THAT (tail, ElementsAre (bytesOf (cc (1, 7, 101)),
                                    bytesOf (cc (2, 7, 5)),
                                    bytesOf (juce::MidiMessage::pitchWheel (1, 9000)),
                                    bytesOf (juce::MidiMessage::channelPressureChange (1, 20)),
                                    bytesOf (juce::MidiMessage::aftertouchChange (1, 60, 40)),
                                    bytesOf (juce::MidiMessage::aftertouchChange (1, 61, 31)),
                                    Bytes { 0x90, 60, 90 },
                                    bytesOf (cc (1, 7, 103)),
                                    Bytes { 0x80, 60, 0 },
                                    Bytes { 0x80, 60, 0 },
                                    Bytes { 0xC0, 3 },
                                    Bytes { 0xC0, 3 },
                                    Bytes { 0xF8 },
                                    Bytes { 0xF8 }));

    // Caught up: the next values all wait again, none superseded.
    f.received.clear();
    f.send (cc (1, 7, 1));
    f.send (cc (1, 7, 2));
    f.drain();
    EXPECT_EQ (f.received, (std::vector<Bytes> { bytesOf (cc (1, 7, 1)), bytesOf (cc (1, 7, 2)) }));
    EXPECT_EQ (f.monitor.getSupersededCount(), 6u);
}

TEST (InputMonitorQueue, WhatWaitsIsBoundedWhateverArrivesAndDrainsInBoundedTurns)
{
    DrivenMonitor f;
    constexpr int discrete = IncomingMidiInputMonitor::maximumWaitingDiscrete;

    // More notes than may wait: the oldest are lost, and counted, so that the
    // newest (a release that ends a held note) always arrive.
    const auto note = [] (int i) { return juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) (1 + i % 2)); };

    for (int i = 0; i < discrete + 100; ++i)
        f.send (note (i));

    EXPECT_EQ (f.monitor.getWaitingCount(), discrete);
    EXPECT_EQ (f.monitor.getLostCount(), 100u);

    // Every control still gets its newest value through, each in one place:
    // every controller of every channel (but bank select, which is not
    // passed on), many times over.
    for (int round = 0; round < 3; ++round)
        for (int channel = 1; channel <= 16; ++channel)
            for (int number = 1; number < 128; ++number)
                f.send (cc (channel, number, round));

    EXPECT_EQ (f.monitor.getWaitingCount(), discrete + 16 * 127);
    EXPECT_LE (f.monitor.getMostWaiting(), IncomingMidiInputMonitor::queueCapacity);
    EXPECT_EQ (f.monitor.getLostCount(), 100u);
    EXPECT_EQ (f.monitor.getSupersededCount(), 2u * 16 * 127);

    // Handed over in turns of bounded size, notes first, in order.
    const auto total = (size_t) discrete + 16 * 127;
    EXPECT_GE (f.drain(), (int) (total / IncomingMidiInputMonitor::deliveriesPerTurn));
    ASSERT_EQ (f.received.size(), total);

    for (int i = 0; i < discrete; ++i)
        ASSERT_EQ (f.received[(size_t) i], bytesOf (note (100 + i))) << i;

    EXPECT_EQ (f.received.back(), bytesOf (cc (16, 127, 2)));
}

TEST (InputMonitorQueue, AFloodingInputNeverCrowdsOutAQuietOne)
{
    // Inputs 0 and 1 flood far beyond what may wait while the message thread
    // is busy; input 2 plays three notes and sweeps a fader meanwhile.
    auto layer = std::make_shared<CallbackInputLayer> (3);
    IncomingMidiInputMonitor monitor (layer);
    std::vector<Bytes> received;
    monitor.onMessage = [&] (MidiMessageEvent event, bool, int) { received.push_back (bytesOf (event.message)); };
    monitor.start();

    const auto flood = [&] (int count) {
        for (int i = 0; i < count; ++i)
        {
            layer->send (0, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 1));
            layer->send (1, cc (2, 7, i % 128)); // superseded within its own lane
            layer->send (1, juce::MidiMessage::noteOn (2, i % 128, (juce::uint8) 1));
        }
    };

    const auto quiet = [] (int i) { return juce::MidiMessage::noteOn (16, 60 + i, (juce::uint8) 100); };
    const auto fader = [] (int value) { return cc (16, 7, value); };

    flood (IncomingMidiInputMonitor::maximumWaitingDiscrete);

    for (int i = 0; i < 3; ++i)
    {
        layer->send (2, quiet (i));
        layer->send (2, fader (10 * i));
        flood (100);
    }

    // Nothing of the quiet input was lost or superseded, though the floods lost plenty.
    EXPECT_GT (monitor.getLostCount(), 0u);
    monitor.deliverWaiting();

    // The inputs take turns: the quiet input's messages are among the first
    // few handed over, in their own order, never behind a flood's backlog.
    const std::vector<Bytes> quietOnes { bytesOf (quiet (0)), bytesOf (fader (0)), bytesOf (quiet (1)),
                                         bytesOf (fader (10)), bytesOf (quiet (2)), bytesOf (fader (20)) };
    std::vector<Bytes> quietReceived;
    size_t lastPlace = 0;

    for (size_t place = 0; place < received.size(); ++place)
    {
        if ((received[place][0] & 0x0F) == 15)
        {
            quietReceived.push_back (received[place]);
            lastPlace = place;
        }
    }

    EXPECT_EQ (quietReceived, quietOnes);
    EXPECT_LT (lastPlace, 3u * quietOnes.size());
    monitor.stop();
}

#if JUCE_LINUX || JUCE_BSD
TEST (InputMonitorQueue, AFloodNeverKeepsTheMessageLoopFromItsOtherWork)
{
    // Two MIDI threads send faster than the message thread can take each
    // message (here a microsecond of work; the session's is more). The message
    // loop must still come round: a run of it for 50 ms ends in well under a
    // second, and a file descriptor it watches (as a quit signal's is) is
    // answered.
    VirtualDeviceFolder devices;
    IncomingMidiInputMonitor monitor (devices.createLayer());
    std::atomic<juce::uint64> delivered { 0 };
    monitor.onMessage = [&] (MidiMessageEvent, bool, int) {
        ++delivered;
        const auto until = juce::Time::getHighResolutionTicks() + juce::Time::getHighResolutionTicksPerSecond() / 1000000;

        while (juce::Time::getHighResolutionTicks() < until)
        {
        }
    };

    int fds[2];
    ASSERT_EQ (::pipe (fds), 0);

    // One flooding thread: the monitor's direct entry point serves one caller at
    // a time (it has one partial SysEx buffer), as one driver thread would call it.
    std::atomic<bool> stop { false };
    std::vector<std::thread> floods;

    floods.emplace_back ([&] {
        const auto giveUp = juce::Time::getMillisecondCounter() + 3000;

        for (int i = 0; i < 4000000 && ! stop && juce::Time::getMillisecondCounter() < giveUp; ++i)
        {
            const auto channel = 1 + i % 2;
            monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (channel, 1 + (i / 2) % 4, i % 128));

            if (i % 64 == 0)
                monitor.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (channel, i % 128, (juce::uint8) 1));
        }
    });

    while (monitor.getWaitingCount() == 0)
        std::this_thread::yield();

    std::atomic<bool> answered { false };
    juce::LinuxEventLoop::registerFdCallback (fds[0], [&] (int fd) {
        char byte;
        [[maybe_unused]] const auto count = ::read (fd, &byte, 1);
        answered = true;
    });
    [[maybe_unused]] const auto written = ::write (fds[1], "x", 1);

    juce::uint32 took = 0;

    for (int run = 0; run < 5; ++run)
    {
        const auto before = juce::Time::getMillisecondCounter();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        took = juce::jmax (took, juce::Time::getMillisecondCounter() - before);
    }

    stop = true;

    for (auto& flood : floods)
        flood.join();

    juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
    ::close (fds[0]);
    ::close (fds[1]);

    EXPECT_LT (took, 1000u);
    EXPECT_TRUE (answered.load());
    EXPECT_LE (monitor.getMostWaiting(), IncomingMidiInputMonitor::queueCapacity);

    monitor.onMessage = nullptr;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
#endif
