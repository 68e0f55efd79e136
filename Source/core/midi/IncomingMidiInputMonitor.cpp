#include "midi/IncomingMidiInputMonitor.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace velmarr
{

/** The callback of one open input: it owns that input's partial System
    Exclusive buffer and forwards everything else to the monitor.
*/
class IncomingMidiInputMonitor::InputReceiver final : public juce::MidiInputCallback
{
public:
    explicit InputReceiver (IncomingMidiInputMonitor& ownerToUse) : owner (ownerToUse) {}

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        owner.handleCompleteMessage (message, partial, notes);
    }

    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8* data, int numBytes, double timestamp) override
    {
        owner.handlePartialData (partial, data, numBytes, timestamp);
    }

    SoundingNotes notes;

private:
    IncomingMidiInputMonitor& owner;
    std::vector<juce::uint8> partial;
};

//==============================================================================
namespace
{
    /** Whether a partial delivery is the held message with more bytes. It must
        be longer and start with the bytes held. JUCE's assembly starts a new
        message in place of the old without telling when a driver chunk begins
        with F0, so the held bytes are compared, but only their first and last
        16: comparing all of them would cost as much as copying them. Up to 32
        held bytes the comparison is complete.
    */
    bool continuesHeldMessage (const std::vector<juce::uint8>& held, const juce::uint8* data, size_t size) noexcept
    {
        if (held.empty() || size <= held.size())
            return false;

        const auto window = std::min (held.size(), (size_t) 16);
        const auto tailStart = held.size() - window;

        return std::equal (held.begin(), held.begin() + (std::ptrdiff_t) window, data)
               && std::equal (held.begin() + (std::ptrdiff_t) tailStart, held.end(), data + tailStart);
    }
}

//==============================================================================
IncomingMidiInputMonitor::IncomingMidiInputMonitor (std::shared_ptr<MidiDeviceLayer> layerToUse)
    : layer (std::move (layerToUse)),
      queueSlots ((size_t) queueCapacity + 1)
{
    jassert (layer != nullptr);
    drained.reserve ((size_t) queueCapacity);
}

IncomingMidiInputMonitor::~IncomingMidiInputMonitor()
{
    stop();
    cancelPendingUpdate();
}

void IncomingMidiInputMonitor::setInputDevices (std::vector<juce::String> identifiers)
{
    devicesChosen = true;
    wantedIdentifiers.clear();

    for (auto& identifier : identifiers)
        if (identifier.isNotEmpty()
            && std::find (wantedIdentifiers.begin(), wantedIdentifiers.end(), identifier) == wantedIdentifiers.end())
            wantedIdentifiers.push_back (std::move (identifier));

    if (started)
        syncInputs (layer->getAvailableInputs());
}

void IncomingMidiInputMonitor::refreshInputs()
{
    if (! started)
        return;

    const auto available = layer->getAvailableInputs();

    if (! devicesChosen)
    {
        wantedIdentifiers.clear();

        for (const auto& info : available)
            wantedIdentifiers.push_back (info.identifier);
    }

    syncInputs (available);
}

void IncomingMidiInputMonitor::forEachSoundingNotes (const std::function<void (SoundingNotes&)>& function)
{
    for (auto& input : inputs)
        function (input.receiver->notes);

    function (directNotes);
}

void IncomingMidiInputMonitor::start()
{
    if (started)
        return;

    if (! devicesChosen)
        wantedIdentifiers = getAvailableInputIdentifiers();

    syncInputs (layer->getAvailableInputs());
    started = true;
}

void IncomingMidiInputMonitor::stop()
{
    closeInputs();
    started = false;
}

std::vector<MidiDeviceEntry> IncomingMidiInputMonitor::getDeviceList() const
{
    std::vector<MidiDeviceEntry> entries;

    for (const auto& info : layer->getAvailableInputs())
    {
        const auto wanted = std::find (wantedIdentifiers.begin(), wantedIdentifiers.end(), info.identifier)
                            != wantedIdentifiers.end();
        entries.push_back ({ info.identifier, info.name, wanted });
    }

    return entries;
}

std::vector<juce::String> IncomingMidiInputMonitor::getAvailableInputIdentifiers() const
{
    std::vector<juce::String> identifiers;

    for (const auto& info : layer->getAvailableInputs())
        identifiers.push_back (info.identifier);

    return identifiers;
}

void IncomingMidiInputMonitor::syncInputs (const juce::Array<juce::MidiDeviceInfo>& available)
{
    const auto isPresent = [&available] (const juce::String& identifier) {
        return std::any_of (available.begin(), available.end(),
                            [&] (const juce::MidiDeviceInfo& info) { return info.identifier == identifier; });
    };

    const auto isWanted = [this] (const juce::String& identifier) {
        return std::find (wantedIdentifiers.begin(), wantedIdentifiers.end(), identifier) != wantedIdentifiers.end();
    };

    for (auto i = inputs.size(); i-- > 0;)
        if (! isWanted (openedIdentifiers[i]) || ! isPresent (openedIdentifiers[i]))
            closeInput (i);

    for (const auto& identifier : wantedIdentifiers)
    {
        if (! isPresent (identifier)
            || std::find (openedIdentifiers.begin(), openedIdentifiers.end(), identifier) != openedIdentifiers.end())
            continue;

        auto receiver = std::make_unique<InputReceiver> (*this);

        if (auto port = layer->openInput (identifier, *receiver))
        {
            port->start();
            openedIdentifiers.push_back (identifier);
            inputs.push_back ({ std::move (receiver), std::move (port) });
        }
    }
}

void IncomingMidiInputMonitor::closeInput (size_t index)
{
    auto input = std::move (inputs[index]);
    inputs.erase (inputs.begin() + (std::ptrdiff_t) index);
    openedIdentifiers.erase (openedIdentifiers.begin() + (std::ptrdiff_t) index);

    input.port->stop();
    input.port.reset();

    if (onInputClosed != nullptr)
        onInputClosed (input.receiver->notes);
}

void IncomingMidiInputMonitor::closeInputs()
{
    for (auto i = inputs.size(); i-- > 0;)
        closeInput (i);

    freePartial (partialSysEx);

    if (onInputClosed != nullptr && ! directNotes.isSilent())
        onInputClosed (directNotes);
}

void IncomingMidiInputMonitor::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    handleCompleteMessage (message, partialSysEx, directNotes);
}

void IncomingMidiInputMonitor::handlePartialSysexMessage (juce::MidiInput*, const juce::uint8* data,
                                                          int numBytes, double timestamp)
{
    handlePartialData (partialSysEx, data, numBytes, timestamp);
}

void IncomingMidiInputMonitor::handleCompleteMessage (const juce::MidiMessage& message,
                                                      std::vector<juce::uint8>& partial,
                                                      SoundingNotes& notes)
{
    const auto passedThrough = passThrough != nullptr && passThrough (message, notes);
    const auto firstByte = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;

    if (firstByte == 0xF8)
    {
        // Stamped here, at arrival, so that message-thread delays never reach
        // the tempo estimate.
        Delivery tick;
        tick.isClockTick = true;
        tick.clockTimeMs = juce::Time::getMillisecondCounterHiRes();
        post (std::move (tick));
    }

    emitMessage (message, passedThrough);

    // A complete SysEx supersedes any partial one, and every other message
    // except a real-time byte ends an unterminated one: JUCE's byte assembly
    // drops its pending SysEx data then, so the next partial delivery starts a
    // new message.
    if (firstByte < 0xF8)
        freePartial (partial);
}

void IncomingMidiInputMonitor::handlePartialData (std::vector<juce::uint8>& partial, const juce::uint8* data,
                                                  int numBytes, double timestamp)
{
    if (data == nullptr || numBytes <= 0)
        return;

    const auto size = (size_t) numBytes;

    if (data[size - 1] == 0xF7)
    {
        // Complete: the driver passes everything received so far.
        freePartial (partial);
        emitMessage (juce::MidiMessage (data, numBytes, timestamp), false);
        return;
    }

    if (size > maximumPartialSysExBytes)
    {
        // Far beyond any message this program classifies; keeping ever larger
        // copies of an unterminated stream would only eat memory.
        freePartial (partial);
        return;
    }

    // JUCE passes everything received so far, so when a delivery continues
    // the message held only its new bytes are copied: copying the whole
    // prefix every time would cost the square of the message's length.
    const auto held = continuesHeldMessage (partial, data, size) ? partial.size() : 0;

    try
    {
        partial.resize (held);
        partial.insert (partial.end(), data + held, data + size);
    }
    catch (const std::bad_alloc&)
    {
        freePartial (partial);
    }
}

void IncomingMidiInputMonitor::emitMessage (const juce::MidiMessage& message, bool passedThrough)
{
    auto event = classifyMidiMessage (message);

    if (! event.has_value())
        return;

    Delivery delivery;
    delivery.passedThrough = passedThrough;
    delivery.event = std::move (*event);
    post (std::move (delivery));
}

void IncomingMidiInputMonitor::post (Delivery&& delivery)
{
    {
        const juce::SpinLock::ScopedLockType lock (producerLock);

        if (! overflowInUse.load (std::memory_order_relaxed) && queue.getFreeSpace() > 0)
        {
            // Moved into a slot the message thread emptied: no allocation for
            // a message that fits inside juce::MidiMessage.
            queue.write (1).forEach ([this, &delivery] (int index) { queueSlots[(size_t) index] = std::move (delivery); });
        }
        else
        {
            // Only when a burst outruns the message thread; allocating then
            // beats losing a message.
            overflow.push_back (std::move (delivery));
            overflowInUse.store (true, std::memory_order_release);
        }
    }

    triggerAsyncUpdate();
}

void IncomingMidiInputMonitor::handleAsyncUpdate()
{
    std::vector<Delivery> batch;
    batch.swap (drained);
    batch.clear();

    const auto takeQueued = [this, &batch] {
        queue.read (queue.getNumReady()).forEach ([this, &batch] (int index) {
            auto& slot = queueSlots[(size_t) index];
            batch.push_back (std::move (slot));
            slot = {};
        });
    };

    takeQueued();

    if (overflowInUse.load (std::memory_order_acquire))
    {
        // While the overflow list is in use nothing new enters the queue, so
        // what is left there is older than everything in the list.
        const juce::SpinLock::ScopedLockType lock (producerLock);
        takeQueued();

        for (auto& delivery : overflow)
            batch.push_back (std::move (delivery));

        overflow.clear();
        overflowInUse.store (false, std::memory_order_relaxed);
    }

    for (auto& delivery : batch)
    {
        if (delivery.isClockTick)
        {
            if (onClockTick != nullptr)
                onClockTick (delivery.clockTimeMs);
        }
        else if (onMessage != nullptr)
        {
            onMessage (std::move (delivery.event), delivery.passedThrough);
        }
    }

    // Keeps the scratch list's capacity for the next time, unless a callback
    // drained the queue again meanwhile (a modal loop, say).
    if (drained.empty())
    {
        batch.clear();
        drained.swap (batch);
    }
}

void IncomingMidiInputMonitor::freePartial (std::vector<juce::uint8>& partial)
{
    std::vector<juce::uint8>().swap (partial);
}

} // namespace velmarr
