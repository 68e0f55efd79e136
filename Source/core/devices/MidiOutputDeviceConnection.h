#pragma once

#include "devices/MidiDeviceEntry.h"
#include "devices/MidiDeviceLayer.h"
#include "devices/OutputNoteLedger.h"
#include "devices/TrafficFlag.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

namespace velmarr
{

/** A message waiting to be sent at dueTimeMs (on the connection's clock). */
struct PendingMidiMessage
{
    juce::MidiMessage message;
    double dueTimeMs = 0.0;
};

/** One MIDI output of the application (the device rig has one per chosen
    output); the only place where MIDI leaves it.

    sendNow may be called from the message thread and from the MIDI input
    thread: every send, and every replacement of the device, happens under one
    lock. Automatic Note Offs and repeats wait in a queue that a thread of the
    connection's own sends when due, so a busy message thread never delays them;
    the queue has a lock of its own, never held while sending.

    The notes it started always end on the device they were started on: when
    the output changes, and when the connection is destroyed, their pending
    Note Offs are sent at once, before that device closes.

    A connection that follows its notes (the device rig's) also keeps the
    output's note ledger (see OutputNoteLedger): whatever sounds on its device,
    whoever sent it, is released there when the device is left (another one
    chosen, none, or the connection destroyed), and owed to it while it is
    away, to be sent first when it comes back, with no second release later.
*/
class MidiOutputDeviceConnection final
{
public:
    /** Milliseconds on a steady clock; juce::Time::getMillisecondCounterHiRes by default. */
    using Clock = std::function<double()>;

    static constexpr double noteOffDelayMs = 100.0;

    /** Every key on every channel: more Note Offs never wait at once. */
    static constexpr size_t maximumPendingNoteOffs = 16 * 128;

    /** A device may have been gone for this long before anyone could tell
        (neither the device lists nor its port): the releases it was sent
        meanwhile are owed to it again, so that none is lost; one that did
        reach it is only sent twice.
    */
    static constexpr double unnoticedVanishMs = 100.0;

    /** Connections that must never interleave their sends (the outputs of one
        rig, which the MIDI thread feeds under one lock) share a send lock;
        without one the connection has a lock of its own. followsNotes keeps
        the output's note ledger.
    */
    explicit MidiOutputDeviceConnection (std::shared_ptr<MidiDeviceLayer> layer = getMidiDeviceLayer(),
                                         Clock clock = {}, std::shared_ptr<juce::CriticalSection> sendLock = {},
                                         bool followsNotes = false);
    ~MidiOutputDeviceConnection();

    /** Chooses the output (an empty identifier means none) and reconnects. */
    void setOutputDevice (juce::String identifier);

    /** Sends the pending automatic Note Offs to the open device at once, drops
        the other queued messages, opens the chosen device and then replaces the
        open one with it. The send lock is held only for the replacement, never
        while a device opens or closes.

        When the open device is the chosen one and cannot be opened again (it was
        pulled out), or it has vanished, the releases of what it was playing are
        owed to it instead (the pending Note Offs, and with the ledger whatever
        sounds there), and sent first when a device is opened again, so that
        nothing it played stays stuck there.
    */
    void reconnect();

    /** The device lists changed: the open device may be gone. Message thread. */
    void noteDeviceListChanged();

    /** The device lists were looked at, and the open device is still there:
        nothing it was sent is in doubt any more.
    */
    void settleDeviceListChange();

    /** Sends at once if a device is open; otherwise the message is dropped
        (and with the ledger, what it releases is owed to the device).
    */
    void sendNow (const juce::MidiMessage&);

    /** Sends a note that lasts until its own release (a held or latched note):
        its Note On ends the same key's automatic note first, if one sounds,
        whose pending Note Off is dropped; its Note Off ends the key's note once,
        in place of a pending automatic Note Off.
    */
    void sendUntilReleased (const juce::MidiMessage&);

    /** Sends every pending automatic Note Off now instead of when it is due;
        returns how many it sent.
    */
    size_t endPendingNotes();

    /** Holds the send lock: sends from other threads wait, sends of this thread go through. */
    const juce::CriticalSection& getSendLock() const noexcept { return lock; }
    std::shared_ptr<juce::CriticalSection> getSharedSendLock() const noexcept { return lockHolder; }

    /** Sends, and follows a Note On (velocity above 0) with its Note Off 100 ms
        later. Every note started here ends exactly once: a Note Off sent here
        while the note's automatic Note Off is pending replaces it (and goes out
        now); a Note Off for a note that is no longer sounding (its automatic
        Note Off went out, or the output changed meanwhile) sends nothing; a
        Note On for a sounding note ends it first.
    */
    void sendWithAutoNoteOff (const juce::MidiMessage&);

    /** Sends now, and again after 1 s and after 2 s. */
    void sendRepeated (const juce::MidiMessage&);

    /** Whether a message went to the device since the last call. Sending only
        marks a flag; any thread may take it.
    */
    bool takeTraffic() noexcept { return traffic.take(); }

    /** Every output present, the chosen one marked. */
    std::vector<MidiDeviceEntry> getDeviceList() const;

    const std::optional<juce::String>& getDeviceIdentifier() const noexcept { return deviceIdentifier; }

    /** Whether a device is open and, as far as it can tell, still there. */
    bool isDeviceOpen() const;

    /** Whether a device is open, there or vanished. */
    bool holdsDevice() const;

    /** Whether the ledger owes the device nothing (always, without a ledger). */
    bool owesNothing() const;

    /** For an output that joins while the other plays: the releases of what
        sounds there are not sent here, where those notes never started. Both
        keep ledgers; call before the device opens.
    */
    void withholdReleasesSoundingOn (const MidiOutputDeviceConnection& other);

    /** Copies of what is queued, for tests and diagnostics. */
    std::vector<PendingMidiMessage> getPendingNoteOffs() const;
    std::vector<PendingMidiMessage> getScheduledMessages() const;

    /** True while a message waits to be sent, or is being sent by the scheduler. */
    bool hasQueuedMessages() const;

    /** Sends what is due on the connection's clock. The connection's own thread
        calls this when the earliest message is due; tests with their own clock
        call it to decide when time has passed.
    */
    void sendDueMessages();

private:
    double now() const;
    std::optional<juce::MidiMessage> takePendingNoteOff (const juce::uint8* noteMessage);
    void schedule (const juce::MidiMessage&, double dueTimeMs, bool isNoteOff);
    void takeDueMessages (double nowMs, std::vector<juce::MidiMessage>& due); // under queueMutex
    void startScheduler();                                                    // under queueMutex
    void runScheduler();
    void stopScheduler();
    void sendToDevice (const juce::MidiMessage&); // under the lock, to the open device

    std::shared_ptr<MidiDeviceLayer> layer;
    Clock clock;

    std::optional<juce::String> deviceIdentifier;
    std::unique_ptr<MidiOutputPort> outputDevice;
    std::shared_ptr<juce::CriticalSection> lockHolder;
    juce::CriticalSection& lock; // every send and every replacement of the device

    // Under the lock: the identifier of the open device, whether it is being
    // left because it is gone (what is sent meanwhile is owed to it), the
    // ledger, and since when the device may be gone unnoticed.
    juce::String openIdentifier;
    bool leavingVanishedDevice = false;
    std::unique_ptr<OutputNoteLedger> ledger;
    std::optional<double> listsChangedAt;
    TrafficFlag traffic;

    // Held from taking due messages off the queues until they are sent (taken
    // after the send lock and before queueMutex), so that a message taken by one
    // thread is never sent after a later one, nor to a device that replaced its own.
    mutable std::mutex dueMutex;
    mutable std::mutex queueMutex; // the two queues and the scheduler's state
    std::condition_variable queueChanged;
    std::vector<PendingMidiMessage> pendingNoteOffs;
    std::vector<PendingMidiMessage> scheduledMessages;
    std::vector<juce::MidiMessage> dueMessages; // the scheduler's scratch list
    bool schedulerShouldStop = false;
    std::thread scheduler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiOutputDeviceConnection)
};

} // namespace velmarr
