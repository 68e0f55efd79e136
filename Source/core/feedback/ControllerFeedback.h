#pragma once

// Controller feedback: the rows' states sent back to a controller (its LEDs). The
// guard that keeps the controller's echo of them from playing the rows again is
// the input monitor's, in devices/FeedbackEchoGuard.

#include "devices/FeedbackEchoGuard.h"
#include "devices/MidiDeviceLayer.h"
#include "devices/MidiOutputDeviceConnection.h"
#include "midi/MidiMapping.h"
#include "translation/RowActivity.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmarr
{

/** Sends each row's state back to the controller its input comes from: the
    row's own input message (a Note On, or its controller) with the on value
    while the row is on and the off value once it is off, so that a pad's LED
    shows what the row did.

    A row is on while its toggle is latched, while its "While held" note
    sounds, and for momentaryMilliseconds after it sent anything else (a note
    for its automatic length, a short flash for a controller or a program
    change).

    Rows' activities may come from any thread, a MIDI thread among them: they
    read the rows' feedback settings from a snapshot the message thread
    publishes in one of two preallocated slots (as PassthroughSourceFilter
    does), never allocate, never wait for the message thread, and hold the
    feedback's lock only while a state changes and its message goes out. The
    end of a momentary "on" is a preallocated deadline per row, served by a
    thread of the feedback's own that sleeps while no deadline is set.

    Each feedback destination is an output opened for feedback alone, by name,
    with a connection of its own: it is not one of the chosen outputs, so
    translations and pass-through never reach it. Every message sent is noted
    in the echo guard, so that a controller echoing it cannot play a row.
*/
class ControllerFeedback final
{
public:
    using Clock = std::function<double()>;

    /** How long a row that sent a message ending by itself counts as on: the
        automatic Note Off's delay, also the flash of a controller or program change.
    */
    static constexpr double momentaryMilliseconds = MidiOutputDeviceConnection::noteOffDelayMs;

    /** Distinct destinations beyond this many get no feedback. */
    static constexpr int maximumDestinations = 16;

    /** Without a clock, juce::Time::getMillisecondCounterHiRes(). Without a
        thread of its own (tests), the deadlines are served by calling
        serveDeadlines().
    */
    ControllerFeedback (std::shared_ptr<MidiDeviceLayer>, FeedbackEchoGuard&, Clock clock = {}, bool ownThread = true);
    ~ControllerFeedback();

    //==============================================================================
    /** Message thread: takes the rows' feedback settings, opens the
        destinations they need and sends the state of every feedback row whose
        LED is not known to show it (a row whose feedback just changed, every row
        after forgetLeds()). A row whose feedback changed first has its old LED
        switched off where it was lit.
    */
    void publish (const std::vector<Mapping>& rows);

    /** Message thread: what the LEDs show is no longer taken as known, so
        that the next publish() sends every feedback row's state (a preset is
        being opened or undone to). A state that changes meanwhile is known again.
    */
    void forgetLeds();

    /** Message thread: switches off every feedback LED that may be lit
        (quitting, Panic) and ends the momentary "on"s; call it after the
        translation released its toggles and held notes, whose own "off"s went
        out with them.
    */
    void switchEverythingOff();

    /** Message thread, after the device lists changed: a destination that is
        back is opened again and gets its rows' states; one that is gone is closed.
    */
    void reconcileDevices();

    //==============================================================================
    /** Any thread: what a row just did. */
    void rowActivity (int row, RowActivity) noexcept;

    /** Any thread: ends the momentary "on"s that are due. The feedback's own
        thread calls it when the earliest is due.
    */
    void serveDeadlines() noexcept;

    /** Whether the row counts as on now. */
    bool isOn (int row) const noexcept;

    /** The earliest momentary "on" still to end, on the clock; nothing when none is. */
    std::optional<double> getNextDeadline() const noexcept;

    /** The output name the row's feedback goes to, empty when it has none. Message thread. */
    juce::String getDestinationOf (int row) const;

    /** Whether the destination of that name is open. Message thread. */
    bool isDestinationOpen (const juce::String& name) const;

    /** The feedback message of a row for the state, or nothing when the row's
        input gives none (no input, or one that is neither a note nor a controller).
    */
    static std::optional<juce::MidiMessage> messageFor (const Mapping&, bool on);

private:
    struct Entry
    {
        bool enabled = false;
        juce::uint8 status = 0; // the input's Note On or controller status byte, with its channel
        juce::uint8 number = 0;
        juce::uint8 onValue = 127;
        juce::uint8 offValue = 0;
        bool sendAfterRelease = false;
        int destination = -1;

        bool operator== (const Entry& o) const noexcept
        {
            return enabled == o.enabled && status == o.status && number == o.number && onValue == o.onValue
                   && offValue == o.offValue && sendAfterRelease == o.sendAfterRelease && destination == o.destination;
        }
    };

    using Snapshot = std::array<Entry, (size_t) mappingRowCount>;

    struct Destination
    {
        juce::String name; // set once, when the slot is taken
        juce::uint64 tag = 0;
        std::unique_ptr<MidiOutputDeviceConnection> connection;
        bool present = false; // message thread: open on a device that is plugged in
        bool inUse = false;   // some row sends to it; closed while none does
    };

    struct RowState
    {
        bool on = false;
        double due = 0.0;     // the momentary "on" ends then; 0: none
        juce::int64 led = -1; // the message last sent to the row's LED (see ledCode); -1: not known
    };

    static juce::int64 ledCode (const Entry&, bool on) noexcept;

    Entry readEntry (int row) const noexcept;
    const Snapshot& currentSnapshot() const noexcept { return slots[(size_t) current.load()]; }
    int destinationFor (const juce::String& name);
    void openDestination (Destination&, const juce::Array<juce::MidiDeviceInfo>& outputs);

    /** Under the lock: shows the state on the row's LED, unless it is known to show it already. */
    void showLocked (int row, const Entry&, bool on) noexcept;
    void setOn (int row, bool on, double due) noexcept;
    void wakeThread() noexcept;
    void runThread();

    std::shared_ptr<MidiDeviceLayer> layer;
    FeedbackEchoGuard& echoGuard;
    Clock clock;

    std::array<Snapshot, 2> slots {};
    mutable std::array<std::atomic<int>, 2> readers {};
    std::atomic<int> current { 0 };

    std::array<Destination, (size_t) maximumDestinations> destinations;
    std::atomic<int> destinationCount { 0 };

    juce::CriticalSection lock; // the rows' states and each send
    std::array<RowState, (size_t) mappingRowCount> states {};

    std::mutex wakeMutex;
    std::condition_variable wakeCondition;
    bool woken = false, stopping = false;
    std::thread thread;

    // The deadline the thread sleeps until; 0 while it looks for the next one, -1 while none is set.
    std::atomic<double> threadSleepsUntil { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (ControllerFeedback)
};

} // namespace velmarr
