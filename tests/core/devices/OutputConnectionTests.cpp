#include "CallbackInputLayer.h"
#include "DeviceTestSupport.h"
#include "devices/MidiOutputDeviceConnection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

using namespace velmarr;
using namespace velmarr::testing;
using ::testing::ElementsAre;

namespace
{
const juce::String virtualOutput = VirtualMidiDeviceLayer::outputIdentifier;

/** A connection to the virtual output on a clock that the test moves. */
struct ConnectionFixture
{
    ConnectionFixture()
        : layer (devices.createLayer()),
          connection (layer, [this] { return nowMs.load(); })
    {
    }

    std::vector<Bytes> sent() { return VirtualDeviceFolder::loggedMessages (*layer); }

    /** Moves the clock on and lets the timer callback run, as the timer would. */
    void advanceTo (double timeMs)
    {
        nowMs = timeMs;
        connection.sendDueMessages();
    }

    VirtualDeviceFolder devices;
    std::shared_ptr<VirtualMidiDeviceLayer> layer;
    std::atomic<double> nowMs { 1000.0 }; // read by the connection's own thread too
    MidiOutputDeviceConnection connection;
};

const Bytes noteOn60 { 0x92, 60, 100 };
const Bytes noteOff60 { 0x82, 60, 0 };

/** Outputs "a" and "b" that record what each is sent, and hooks that run
    while a device opens or closes.
*/
class TwoOutputLayer final : public MidiDeviceLayer
{
public:
    class Output final : public MidiOutputPort
    {
    public:
        Output (TwoOutputLayer& o, juce::String id) : owner (o), identifier (std::move (id)) {}
        ~Output() override
        {
            if (owner.whileClosing)
                owner.whileClosing();
        }

        juce::MidiDeviceInfo getDeviceInfo() const override { return { identifier, identifier }; }

        void sendMessageNow (const juce::MidiMessage& message) override
        {
            // Gone: lost without a word, as on a cable with nothing at its end.
            if (isGone())
                return;

            const std::lock_guard<std::mutex> guard (owner.mutex);
            owner.sent.push_back (identifier + " " + juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 0));
        }

        bool hasVanished() const noexcept override { return owner.portsTellWhenGone && isGone(); }

    private:
        bool isGone() const noexcept { return identifier == "a" && owner.aIsGone.load(); }

        TwoOutputLayer& owner;
        juce::String identifier;
    };

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        if (aIsGone)
            return { juce::MidiDeviceInfo ("b", "b") };

        return { juce::MidiDeviceInfo ("a", "a"), juce::MidiDeviceInfo ("b", "b") };
    }

    std::unique_ptr<MidiInputPort> openInput (const juce::String&, juce::MidiInputCallback&) override { return {}; }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override
    {
        if (whileOpening)
            whileOpening();

        if (identifier == "a" && aIsGone)
            return {};

        return std::make_unique<Output> (*this, identifier);
    }

    /** "a" pulled out: its open port loses what it is sent, and says so only if portsTellWhenGone. */
    std::atomic<bool> aIsGone { false };
    bool portsTellWhenGone = false;

    std::vector<juce::String> takeSent()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return std::exchange (sent, {});
    }

    std::function<void()> whileOpening, whileClosing;

private:
    std::mutex mutex;
    std::vector<juce::String> sent;
};

/** Sends from other threads, as the MIDI thread's pass-through would, and
    notes whether a send had to wait for the send lock.
*/
struct OtherThreadSends
{
    void sendNowThrough (MidiOutputDeviceConnection& connection)
    {
        auto sender = std::async (std::launch::async, [&connection] { connection.sendNow (juce::MidiMessage (0xB0, 1, 2)); });
        waited |= sender.wait_for (std::chrono::seconds (2)) != std::future_status::ready;

        // A sender that waits is only released once the lock is; collect it later.
        senders.push_back (std::move (sender));
    }

    void finish()
    {
        for (auto& sender : senders)
            sender.wait();
    }

    bool waited = false;
    std::vector<std::future<void>> senders;
};
}

TEST (OutputConnectionNoteOff, NoteOnIsFollowedByItsNoteOffAfter100ms)
{
    ConnectionFixture f;
    f.connection.setOutputDevice (virtualOutput);
    ASSERT_TRUE (f.connection.isDeviceOpen());

    f.connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 100));
    EXPECT_TRUE (f.connection.hasQueuedMessages());
    EXPECT_THAT (f.sent(), ElementsAre (noteOn60));

    f.advanceTo (1099.9);
    EXPECT_THAT (f.sent(), ElementsAre (noteOn60));
    EXPECT_TRUE (f.connection.hasQueuedMessages());

    f.advanceTo (1100.0);
    EXPECT_THAT (f.sent(), ElementsAre (noteOn60, noteOff60));
    EXPECT_TRUE (f.connection.getPendingNoteOffs().empty());
    EXPECT_FALSE (f.connection.hasQueuedMessages());
}

TEST (OutputConnectionNoteOff, OnlyNoteOnsWithVelocitySchedule)
{
    const juce::MidiMessage messages[] = {
        juce::MidiMessage (0xB0, 64, 127),
        juce::MidiMessage (0xC0, 5),
        juce::MidiMessage::createSysExMessage ("\x43", 1),
    };

    ConnectionFixture f;
    f.connection.setOutputDevice (virtualOutput);

    for (const auto& message : messages)
        f.connection.sendWithAutoNoteOff (message);

    EXPECT_EQ (f.sent().size(), std::size (messages));
    EXPECT_TRUE (f.connection.getPendingNoteOffs().empty());
    EXPECT_FALSE (f.connection.hasQueuedMessages());
}

TEST (OutputConnectionNoteOff, ASecondNoteOnEndsTheSoundingNoteFirst)
{
    ConnectionFixture f;
    f.connection.setOutputDevice (virtualOutput);

    f.connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 100));
    f.nowMs = 1050.0;
    f.connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 90));
    EXPECT_THAT (f.sent(), ElementsAre (noteOn60, noteOff60, (Bytes { 0x92, 60, 90 })));
    EXPECT_EQ (f.connection.getPendingNoteOffs().size(), 1u);

    f.advanceTo (1149.0);
    EXPECT_EQ (f.sent().size(), 3u);

    f.advanceTo (1150.0);
    EXPECT_THAT (f.sent(), ElementsAre (noteOn60, noteOff60, (Bytes { 0x92, 60, 90 }), noteOff60));
    EXPECT_FALSE (f.connection.hasQueuedMessages());
}

TEST (OutputConnectionNoteOff, AReleaseReplacesThePendingNoteOffOrSendsNothing)
{
    const Bytes release60 { 0x82, 60, 0 }, releaseAsNoteOn { 0x92, 60, 0 };

    for (const auto& release : { release60, releaseAsNoteOn })
    {
        ConnectionFixture f;
        f.connection.setOutputDevice (virtualOutput);

        // Released while the automatic Note Off waits: the release goes instead.
        f.connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 100));
        f.nowMs = 1030.0;
        f.connection.sendWithAutoNoteOff (juce::MidiMessage (release.data(), 3));
        EXPECT_THAT (f.sent(), ElementsAre (noteOn60, release));
        EXPECT_FALSE (f.connection.hasQueuedMessages());

        // Released after it: nothing more. A note never started sends nothing either.
        f.connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 100));
        f.advanceTo (1130.0);
        f.connection.sendWithAutoNoteOff (juce::MidiMessage (release.data(), 3));
        f.connection.sendWithAutoNoteOff (juce::MidiMessage (0x82, 61, 0));
        EXPECT_THAT (f.sent(), ElementsAre (noteOn60, release, noteOn60, noteOff60));
    }
}

TEST (OutputConnectionNoteOff, ReconnectingEndsPendingNotesAtOnceAndDropsRepeats)
{
    ConnectionFixture f;
    f.connection.setOutputDevice (virtualOutput);
    f.connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 100));
    f.connection.sendRepeated (juce::MidiMessage (0xB9, 127, 67));

    f.connection.setOutputDevice (virtualOutput);
    EXPECT_TRUE (f.connection.getPendingNoteOffs().empty());
    EXPECT_TRUE (f.connection.getScheduledMessages().empty());
    EXPECT_FALSE (f.connection.hasQueuedMessages());
    EXPECT_THAT (f.sent(), ElementsAre (noteOn60, (Bytes { 0xB9, 127, 67 }), noteOff60));

    f.advanceTo (5000.0);
    EXPECT_EQ (f.sent().size(), 3u);
}

TEST (OutputConnectionNoteOff, WithoutDeviceTheNoteOffIsQueuedAndDroppedWhenDue)
{
    ConnectionFixture f;
    f.connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 100));
    EXPECT_FALSE (f.connection.isDeviceOpen());
    EXPECT_EQ (f.connection.getPendingNoteOffs().size(), 1u);
    EXPECT_TRUE (f.connection.hasQueuedMessages());

    f.advanceTo (1100.0);
    EXPECT_TRUE (f.connection.getPendingNoteOffs().empty());
    EXPECT_FALSE (f.connection.hasQueuedMessages());

    // Nothing was ever sent, so the output was never opened and has no log.
    EXPECT_FALSE (f.layer->getOutputLogFile().exists());
}

TEST (OutputConnectionNoteOff, RealSchedulerSendsTheNoteOffOnTimeWhileTheMessageThreadIsBusy)
{
    // The message thread (this one) never returns to its loop here: the Note Off
    // comes from the connection's own thread, and never before its 100 ms.
    VirtualDeviceFolder devices;
    const auto layer = devices.createLayer();
    MidiOutputDeviceConnection connection (layer);
    connection.setOutputDevice (virtualOutput);

    connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 100));

    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
    while (connection.hasQueuedMessages() && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (1);

    ASSERT_FALSE (connection.hasQueuedMessages());
    layer->flushOutputLog();
    const auto parsed = parseTimedMidiFile (layer->getOutputLogFile());
    ASSERT_TRUE (parsed.ok()) << parsed.error;
    ASSERT_EQ (parsed.entries.size(), 2u);
    EXPECT_EQ (parsed.entries[1].bytes, noteOff60);
    EXPECT_GE (parsed.entries[1].timeMs - parsed.entries[0].timeMs, 100.0);
}

TEST (OutputConnectionRepeats, TempoTestRepeatsAfterOneAndTwoSeconds)
{
    ConnectionFixture f;
    f.connection.setOutputDevice (virtualOutput);
    const Bytes tempo { 0xB9, 127, 67 };

    f.connection.sendRepeated (juce::MidiMessage (0xB9, 127, 67));
    EXPECT_EQ (f.sent().size(), 1u);

    f.advanceTo (1999.0);
    EXPECT_EQ (f.sent().size(), 1u);
    f.advanceTo (2000.0);
    EXPECT_EQ (f.sent().size(), 2u);
    EXPECT_TRUE (f.connection.hasQueuedMessages());
    f.advanceTo (3000.0);
    EXPECT_THAT (f.sent(), ElementsAre (tempo, tempo, tempo));
    EXPECT_FALSE (f.connection.hasQueuedMessages());
}

TEST (OutputConnectionDevices, ChoosingClosingAndListing)
{
    ConnectionFixture f;

    const auto nothingChosen = f.connection.getDeviceList();
    ASSERT_EQ (nothingChosen.size(), 1u);
    EXPECT_EQ (nothingChosen[0].identifier, virtualOutput);
    EXPECT_EQ (nothingChosen[0].name, "Velmarr Virtual Output");
    EXPECT_FALSE (nothingChosen[0].selected);

    f.connection.setOutputDevice (virtualOutput);
    EXPECT_TRUE (f.connection.getDeviceList()[0].selected);
    f.connection.sendNow (juce::MidiMessage (0xC0, 1));

    // An empty identifier closes the device; sends are dropped.
    f.connection.setOutputDevice ({});
    EXPECT_FALSE (f.connection.isDeviceOpen());
    EXPECT_FALSE (f.connection.getDeviceList()[0].selected);
    f.connection.sendNow (juce::MidiMessage (0xC0, 2));

    // An absent device: nothing open, nothing marked.
    f.connection.setOutputDevice ("unplugged-output");
    EXPECT_FALSE (f.connection.isDeviceOpen());
    EXPECT_FALSE (f.connection.getDeviceList()[0].selected);

    // A present device that fails to open stays marked.
    f.layer->setDeviceFailsToOpen (virtualOutput, true);
    f.connection.setOutputDevice (virtualOutput);
    EXPECT_FALSE (f.connection.isDeviceOpen());
    EXPECT_TRUE (f.connection.getDeviceList()[0].selected);
    f.connection.sendNow (juce::MidiMessage (0xC0, 3));

    EXPECT_THAT (f.sent(), ElementsAre ((Bytes { 0xC0, 1 })));
}

TEST (OutputConnectionThreads, SendsFromTheMidiThreadWhileTheDeviceIsReplaced)
{
    ConnectionFixture f;
    f.connection.setOutputDevice (virtualOutput);

    std::atomic<bool> done { false };
    std::thread midiThread ([&] {
        for (int i = 0; i < 2000; ++i)
            f.connection.sendNow (juce::MidiMessage (0x90, i % 128, 100));

        done = true;
    });

    int reconnects = 0;

    while (! done || reconnects < 20)
    {
        f.connection.setOutputDevice (reconnects % 2 == 0 ? juce::String() : virtualOutput);
        ++reconnects;
    }

    midiThread.join();
    f.connection.setOutputDevice (virtualOutput);

    for (const auto& message : f.sent())
        EXPECT_EQ (message.size(), 3u);
}

TEST (OutputConnectionChange, PendingNotesEndOnTheDeviceTheyStartedOn)
{
    const auto layer = std::make_shared<TwoOutputLayer>();
    std::atomic<double> nowMs { 1000.0 };
    MidiOutputDeviceConnection connection (layer, [&] { return nowMs.load(); });

    connection.setOutputDevice ("a");
    connection.sendWithAutoNoteOff (juce::MidiMessage (0x92, 60, 100));
    nowMs = 1050.0;
    connection.sendWithAutoNoteOff (juce::MidiMessage (0x90, 61, 90));
    connection.sendRepeated (juce::MidiMessage (0xB9, 127, 67));

    connection.setOutputDevice ("b");
    EXPECT_THAT (layer->takeSent(), ElementsAre ("a 923c64", "a 903d5a", "a b97f43", "a 823c00", "a 803d00"));
    EXPECT_TRUE (connection.getPendingNoteOffs().empty());
    EXPECT_FALSE (connection.hasQueuedMessages());

    // Nothing follows on the new device for the old notes, nor the tempo test's repeats.
    nowMs = 4000.0;
    connection.sendDueMessages();
    EXPECT_TRUE (layer->takeSent().empty());

    // Choosing no output ends the notes in the same way.
    connection.sendWithAutoNoteOff (juce::MidiMessage (0x95, 70, 1));
    connection.setOutputDevice ({});
    EXPECT_THAT (layer->takeSent(), ElementsAre ("b 954601", "b 854600"));
}

TEST (OutputConnectionChange, DestroyingEndsPendingNotesBeforeTheDeviceCloses)
{
    const auto layer = std::make_shared<TwoOutputLayer>();
    std::vector<juce::String> sentBeforeClosing;
    layer->whileClosing = [&] { sentBeforeClosing = layer->takeSent(); };

    {
        MidiOutputDeviceConnection connection (layer, [] { return 1000.0; });
        connection.setOutputDevice ("b");
        connection.sendWithAutoNoteOff (juce::MidiMessage (0x90, 60, 100));
        connection.sendRepeated (juce::MidiMessage (0xB9, 127, 67));
    }

    EXPECT_THAT (sentBeforeClosing, ElementsAre ("b 903c64", "b b97f43", "b 803c00"));
    EXPECT_TRUE (layer->takeSent().empty());
}

TEST (OutputConnectionChange, OpeningAndClosingDevicesNeverHoldTheSendLock)
{
    const auto layer = std::make_shared<TwoOutputLayer>();
    MidiOutputDeviceConnection connection (layer);
    connection.setOutputDevice ("a");

    int opened = 0, closed = 0;
    OtherThreadSends sends;
    layer->whileOpening = [&] { ++opened; sends.sendNowThrough (connection); };
    layer->whileClosing = [&] { ++closed; sends.sendNowThrough (connection); };

    connection.setOutputDevice ("b");
    sends.finish();
    layer->whileOpening = layer->whileClosing = nullptr;

    EXPECT_EQ (opened, 1);
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (sends.waited);

    // While "b" opened, sends still went to "a"; while "a" closed, they already went to "b".
    EXPECT_THAT (layer->takeSent(), ElementsAre ("a b00102", "b b00102"));
}

TEST (OutputConnectionThreads, NotesSentUnderTheSendLockWhileNoteOffsFallDueNeverDeadlock)
{
    // The engine sends holding the send lock (a MIDI thread answering a pad, or
    // the message thread) while Note Offs fall due on another thread. Both take
    // the send lock before the connection's own: in the other order the two
    // threads wait for each other for ever, and the test process with them.
    auto layer = std::make_shared<CallbackInputLayer> (0);
    layer->keepsSent = false;
    std::atomic<double> nowMs { 1000.0 };
    MidiOutputDeviceConnection connection (layer, [&] { return nowMs.load(); });
    connection.setOutputDevice ("out");

    auto finished = std::async (std::launch::async, [&] {
        std::atomic<bool> stop { false };
        std::thread dueThread ([&] {
            while (! stop.load())
            {
                nowMs = nowMs.load() + 150.0; // every note sent so far is due
                connection.sendDueMessages();
            }
        });

        for (int i = 0; i < 20000; ++i)
        {
            const juce::ScopedLock sl (connection.getSendLock());
            connection.sendWithAutoNoteOff (juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100));
        }

        stop = true;
        dueThread.join();
    });

    if (finished.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the sending threads deadlocked";
        std::_Exit (1); // they can never be joined
    }

    EXPECT_GT (layer->sentCount.load(), 20000);
}

TEST (OutputConnectionLedger, WhatAVanishedDeviceMissedComesFirstWhenItIsBackAndNeverTwice)
{
    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); };
    const auto off = [] (int note) { return juce::MidiMessage::noteOff (1, note, (juce::uint8) 0); };

    // A port that says it is gone, and one that sends into the void until the device lists tell.
    for (const auto tells : { true, false })
    {
        SCOPED_TRACE (tells ? "the port tells" : "the port cannot tell");
        const auto layer = std::make_shared<TwoOutputLayer>();
        layer->portsTellWhenGone = tells;
        std::atomic<double> nowMs { 1000.0 };
        MidiOutputDeviceConnection connection (
            layer, [&] { return nowMs.load(); }, {}, true);
        connection.setOutputDevice ("a");

        for (const auto note : { 60, 61, 63 })
            connection.sendUntilReleased (on (note));

        connection.sendNow (juce::MidiMessage::controllerEvent (1, 64, 127));
        layer->takeSent();

        // Pulled out; a key let go before anyone noticed (the rig looks 20 ms after the lists change).
        layer->aIsGone = true;
        nowMs = 1020.0;
        connection.sendUntilReleased (off (60));
        connection.noteDeviceListChanged();
        nowMs = 1040.0;
        connection.reconnect();
        EXPECT_FALSE (connection.isDeviceOpen());
        EXPECT_FALSE (connection.owesNothing());

        // While it is away: a key let go, a key pressed.
        connection.sendUntilReleased (off (61));
        connection.sendUntilReleased (on (62));

        layer->aIsGone = false;
        connection.reconnect();
        EXPECT_THAT (layer->takeSent(), ElementsAre ("a 803c00", "a 803d00", "a 803f00", "a b04000"));
        EXPECT_TRUE (connection.owesNothing());

        // Paid once: the keys' own releases, and the release of a note it never heard, send nothing.
        connection.sendUntilReleased (off (63));
        connection.sendUntilReleased (off (62));
        connection.sendNow (juce::MidiMessage::controllerEvent (1, 64, 0));
        connection.sendUntilReleased (on (60));
        EXPECT_THAT (layer->takeSent(), ElementsAre ("a 903c64"));
    }
}

TEST (OutputConnectionLedger, LeavingADeviceReleasesWhatSoundsThereWhoeverStartedIt)
{
    const auto layer = std::make_shared<TwoOutputLayer>();
    MidiOutputDeviceConnection connection (
        layer, [] { return 1000.0; }, {}, true);
    connection.setOutputDevice ("a");
    connection.sendNow (juce::MidiMessage (0x93, 50, 90));            // passed through
    connection.sendUntilReleased (juce::MidiMessage (0x90, 60, 100)); // latched
    connection.sendWithAutoNoteOff (juce::MidiMessage (0x90, 61, 100));
    connection.sendNow (juce::MidiMessage (0x90, 62, 100));
    connection.sendNow (juce::MidiMessage (0x80, 62, 0)); // ended already

    connection.setOutputDevice ("b");
    EXPECT_THAT (layer->takeSent(), ElementsAre ("a 93325a", "a 903c64", "a 903d64", "a 903e64", "a 803e00", "a 803d00",
                                                 "a 833200", "a 803c00"));

    // Their releases come later and reach no one; what "b" plays ends when it is destroyed.
    connection.sendNow (juce::MidiMessage (0x83, 50, 0));
    connection.sendNow (juce::MidiMessage (0x91, 70, 1));
    EXPECT_THAT (layer->takeSent(), ElementsAre ("b 914601"));
    std::vector<juce::String> sentBeforeClosing;
    layer->whileClosing = [&] { sentBeforeClosing = layer->takeSent(); };
    connection.setOutputDevice ({});
    EXPECT_THAT (sentBeforeClosing, ElementsAre ("b 814600"));
}
