#pragma once

#include "midi/MidiDeviceEntry.h"
#include "midi/MidiDeviceLayer.h"
#include "midi/MidiMessageEvent.h"
#include "midi/SoundingNotes.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace velmarr
{

/** Opens the chosen MIDI inputs and hands their messages to the application.

    On the MIDI thread every complete message is offered to passThrough, each
    Timing Clock byte is time-stamped, and the message is classified; events and
    clock times then reach the message thread, in arrival order, through
    onMessage and onClockTick. Set the callbacks before start(). What is still on
    its way when the monitor is destroyed is dropped.

    The hand-over allocates nothing for ordinary messages: the MIDI threads append
    to a preallocated queue and one asynchronous update, owned by the monitor,
    drains it on the message thread. Should a burst fill the queue, the rest waits
    in an overflow list, in order, so that nothing is lost.
*/
class IncomingMidiInputMonitor final : public juce::MidiInputCallback,
                                       private juce::AsyncUpdater
{
public:
    explicit IncomingMidiInputMonitor (std::shared_ptr<MidiDeviceLayer> layer = getMidiDeviceLayer());
    ~IncomingMidiInputMonitor() override;

    /** Receives each classified event on the message thread, with the
        pass-through result.
    */
    std::function<void (MidiMessageEvent, bool)> onMessage;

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

    /** How many deliveries the preallocated queue holds before the overflow list is used. */
    static constexpr int queueCapacity = 4096;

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

    /** One thing for the message thread: an event, or a clock tick's time. */
    struct Delivery
    {
        bool isClockTick = false;
        double clockTimeMs = 0.0;
        bool passedThrough = false;
        MidiMessageEvent event;
    };

    struct OpenInput
    {
        std::unique_ptr<InputReceiver> receiver;
        std::unique_ptr<MidiInputPort> port; // destroyed before its receiver
    };

    void syncInputs (const juce::Array<juce::MidiDeviceInfo>& available);
    void closeInput (size_t index);
    void closeInputs();

    void handleCompleteMessage (const juce::MidiMessage&, std::vector<juce::uint8>& partial, SoundingNotes&);
    void handlePartialData (std::vector<juce::uint8>& partial, const juce::uint8* data, int numBytes, double timestamp);
    void emitMessage (const juce::MidiMessage&, bool passedThrough);
    void post (Delivery&&);
    void handleAsyncUpdate() override;

    static void freePartial (std::vector<juce::uint8>&);

    std::shared_ptr<MidiDeviceLayer> layer;

    std::vector<juce::String> wantedIdentifiers;
    std::vector<juce::String> openedIdentifiers;
    std::vector<OpenInput> inputs;
    std::vector<juce::uint8> partialSysEx;
    SoundingNotes directNotes;
    bool started = false;
    bool devicesChosen = false;

    // The queue: written on the MIDI threads (one at a time, under the spin
    // lock), read on the message thread. While the overflow list holds
    // anything, new deliveries join it, so they stay behind the queued ones.
    juce::AbstractFifo queue { queueCapacity + 1 };
    std::vector<Delivery> queueSlots;
    juce::SpinLock producerLock;
    std::vector<Delivery> overflow;
    std::atomic<bool> overflowInUse { false };
    std::vector<Delivery> drained;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IncomingMidiInputMonitor)
};

} // namespace velmarr
