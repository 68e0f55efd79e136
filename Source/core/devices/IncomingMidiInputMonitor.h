#pragma once

#include "devices/IncomingDeliveryQueue.h"
#include "devices/MidiDeviceEntry.h"
#include "devices/MidiDeviceLayer.h"
#include "devices/TrafficFlag.h"
#include "midi/MidiMessageEvent.h"
#include "translation/AtOnceAnswer.h"
#include "translation/SoundingNotes.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmarr
{

/** Opens the chosen MIDI inputs and hands their messages to the application.

    On the MIDI thread every complete message is offered to passThrough, each
    Timing Clock byte is time-stamped, and the message is classified and offered
    to answer; events and
    clock times then reach the message thread, in arrival order, through
    onMessage and onClockTick. Set the callbacks before start(). What is still on
    its way when the monitor is destroyed is dropped.

    What waits for the message thread lives in a queue of fixed size, so that
    nothing arriving, however fast, makes the program grow: the MIDI threads
    move each delivery into a preallocated slot (no allocation for a message
    that fits inside juce::MidiMessage) and the message thread takes them out
    in turns of at most deliveriesPerTurn, each turn on its own pass of the
    event loop, so that a flood never keeps the loop from anything else (a quit
    signal, the window).

    Each open input has a lane of its own in the queue (see
    IncomingDeliveryQueue), and the lanes take turns: an input that floods
    delays and loses only its own messages, never a quiet input's. Within a
    lane that falls behind, newer values of a continuous control supersede
    waiting ones; discrete messages are never replaced, and when the queue is
    full the flooding input's messages are lost. Both counts are there to show
    the user.
*/
class IncomingMidiInputMonitor final : public juce::MidiInputCallback
{
public:
    explicit IncomingMidiInputMonitor (std::shared_ptr<MidiDeviceLayer> layer = getMidiDeviceLayer());
    ~IncomingMidiInputMonitor() override;

    /** Receives each classified event on the message thread, with the
        pass-through result and the row that answered it on the MIDI thread (or -1).
    */
    std::function<void (MidiMessageEvent, bool passedThrough, int answeredRow)> onMessage;

    /** Called on the MIDI thread for each classified event after pass-through,
        unless an event of the same input that must keep its order still waits
        for the message thread: an At once row may answer it there and then.
    */
    std::function<AtOnceAnswer (const MidiMessageEvent&)> answer;

    /** Called on the MIDI thread first for every complete message of an open
        input, with the tag of the input's name (FeedbackEchoGuard::deviceTag);
        a message it says is an echo of Velmarr's own goes no further: it is
        neither passed through nor classified.
    */
    std::function<bool (const juce::MidiMessage&, juce::uint64 nameTag)> isEcho;

    /** Called on the MIDI thread for every complete message, with the notes that
        the message's input has sounding through pass-through; returns true if it
        forwarded the message.
    */
    std::function<bool (const juce::MidiMessage&, SoundingNotes&)> passThrough;

    /** An input was closed (unticked, vanished, or the monitor stopped), on the
        message thread: no callback of it runs any more, so whatever it left
        sounding can be released.
    */
    std::function<void (SoundingNotes&)> onInputClosed;

    /** Receives on the message thread the arrival time (ms, on the clock of
        juce::Time::getMillisecondCounterHiRes) of each Timing Clock byte.
    */
    std::function<void (double)> onClockTick;

    /** Chooses the inputs to open, skipping empty and repeated identifiers; if
        started, closes the inputs no longer chosen and opens the new ones at once.
    */
    void setInputDevices (std::vector<juce::String> identifiers);

    /** After the device list changed: closes the open inputs that are gone and
        opens the wanted ones that are present and not open yet (until devices
        are chosen, every input present). The others stay open as they are.
    */
    void refreshInputs();

    /** The name of the input an event came from (its inputTag), for every input
        opened since the monitor was made; empty for an unknown tag. Message thread.
    */
    juce::String getInputName (juce::uint64 inputTag) const;

    /** Whether an input with this tag (see passthroughInputTag) is open. Message thread. */
    bool isInputOpen (juce::uint64 inputTag) const noexcept;

    /** Calls the function with the sounding notes of every open input, and of
        the direct callers, on the message thread.
    */
    void forEachSoundingNotes (const std::function<void (SoundingNotes&)>& function);

    /** Opens the wanted inputs; until devices are chosen, every input present. */
    void start();
    void stop();

    /** Every input present, marked when wanted (whether or not it opened). */
    std::vector<MidiDeviceEntry> getDeviceList() const;
    std::vector<juce::String> getAvailableInputIdentifiers() const;

    const std::vector<juce::String>& getWantedIdentifiers() const noexcept { return wantedIdentifiers; }
    const std::vector<juce::String>& getOpenedIdentifiers() const noexcept { return openedIdentifiers; }
    bool isStarted() const noexcept { return started; }
    bool areDevicesChosen() const noexcept { return devicesChosen; }

    /** How many discrete deliveries (anything but a continuous value) may wait
        for the message thread; more are lost.
    */
    static constexpr int maximumWaitingDiscrete = IncomingDeliveryQueue::maximumWaitingDiscrete;

    /** The continuous controls, each with a place of its own in the queue. */
    static constexpr int continuousControls = IncomingDeliveryQueue::continuousControls;

    /** The queue's size: whatever arrives, never more waits. */
    static constexpr int queueCapacity = IncomingDeliveryQueue::capacity;

    /** From this many waiting deliveries of one input on, its newer values supersede waiting ones. */
    static constexpr int coalescingBacklog = IncomingDeliveryQueue::coalescingBacklog;

    /** The most deliveries handed to the callbacks in one turn of the event loop. */
    static constexpr int deliveriesPerTurn = 1024;

    /** Values superseded while waiting, since the monitor was made. Any thread. */
    juce::uint64 getSupersededCount() const noexcept { return queue.getSupersededCount(); }

    /** Messages lost because the queue was full. Any thread. */
    juce::uint64 getLostCount() const noexcept { return queue.getLostCount(); }

    /** How many deliveries wait for the message thread now. */
    int getWaitingCount() const noexcept { return queue.getWaitingCount(); }

    /** The most that waited at once since the monitor was made. */
    int getMostWaiting() const noexcept { return queue.getMostWaiting(); }

    /** One turn: hands up to deliveriesPerTurn waiting deliveries to the
        callbacks, each input's oldest first and the inputs in turn, and
        returns whether more wait. The monitor's own wake-up calls it on the
        message thread; public for tests that drive the queue themselves.
    */
    bool deliverWaiting();

    /** Whether a message came in since the last call, on any input or from a
        direct caller; the identifiers of the open inputs that had one are added
        to inputsWithTraffic when given. The MIDI threads only mark a flag per
        input. Message thread.
    */
    bool takeTraffic (std::vector<juce::String>* inputsWithTraffic = nullptr);

    /** Partial System Exclusive data longer than this is not kept. */
    static constexpr size_t maximumPartialSysExBytes = 1 << 20;

    /** The bytes held for calls made on the monitor itself (each open input
        keeps its own buffer). Message thread only.
    */
    size_t getPartialSysExSize() const noexcept { return partialSysEx.size(); }

    /** Those bytes: the unterminated SysEx message received so far, from its F0. */
    const std::vector<juce::uint8>& getPartialSysEx() const noexcept { return partialSysEx; }

    // juce::MidiInputCallback, on the MIDI thread. Inputs opened by the monitor
    // deliver through a receiver of their own, so that partial System Exclusive
    // data of different devices never mixes; these serve direct callers.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8* data, int numBytes, double timestamp) override;

private:
    class InputReceiver;

    struct OpenInput
    {
        std::unique_ptr<InputReceiver> receiver;
        std::unique_ptr<MidiInputPort> port; // destroyed before its receiver
    };

    void syncInputs (const juce::Array<juce::MidiDeviceInfo>& available);
    void closeInput (size_t index);
    void closeInputs();

    void handleCompleteMessage (const juce::MidiMessage&, std::vector<juce::uint8>& partial, SoundingNotes&, int lane,
                                juce::uint64 nameTag);
    void handlePartialData (std::vector<juce::uint8>& partial, const juce::uint8* data, int numBytes, double timestamp,
                            int lane, juce::uint64 inputTag);
    void emitMessage (const juce::MidiMessage&, bool passedThrough, int lane, juce::uint64 inputTag);
    void post (IncomingDelivery&&, int control, int lane);

    /** The queue lane for an input about to open: the least shared one, lane 0
        staying for direct callers.
    */
    int chooseLane() const noexcept;

    static void freePartial (std::vector<juce::uint8>&);

    std::shared_ptr<MidiDeviceLayer> layer;

    std::vector<juce::String> wantedIdentifiers;
    std::vector<juce::String> openedIdentifiers;
    std::vector<OpenInput> inputs;
    std::map<juce::uint64, juce::String> inputNames; // by input tag, of every input opened
    std::vector<juce::uint8> partialSysEx;
    SoundingNotes directNotes;
    TrafficFlag directTraffic;
    bool started = false;
    bool devicesChosen = false;

    IncomingDeliveryQueue queue;
    std::array<int, IncomingDeliveryQueue::laneCount> laneUsers {}; // open inputs per lane

    class WakeUp;
    std::unique_ptr<WakeUp> wakeUp;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IncomingMidiInputMonitor)
};

} // namespace velmarr
