#include "devices/IncomingMidiInputMonitor.h"

#include "devices/FeedbackEchoGuard.h"
#include "platform/MidiThreadPriority.h"
#include "translation/NotePassthrough.h"

#include <juce_events/juce_events.h>

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace velmarr
{

/** The callback of one open input: it owns that input's partial System
    Exclusive buffer and forwards everything else to the monitor.
*/
class IncomingMidiInputMonitor::InputReceiver final : public juce::MidiInputCallback
{
public:
    InputReceiver (IncomingMidiInputMonitor& ownerToUse, int laneToUse) : lane (laneToUse), owner (ownerToUse) {}

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // The driver's thread (or a virtual input's) makes the copies and answers
        // the pads: it asks, once, to go ahead of ordinary threads.
        raiseThisMidiThread();
        traffic.mark();
        owner.handleCompleteMessage (message, partial, notes, lane, nameTag);
    }

    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8* data, int numBytes, double timestamp) override
    {
        owner.handlePartialData (partial, data, numBytes, timestamp, lane, notes.getInputTag());
    }

    SoundingNotes notes;
    const int lane;           // in the monitor's queue
    juce::uint64 nameTag = 0; // set once, before the input opens
    TrafficFlag traffic;

private:
    IncomingMidiInputMonitor& owner;
    std::vector<juce::uint8> partial;
};

//==============================================================================
/** Calls the monitor's turn on the message thread after trigger(), from any
    thread, and again after each turn that leaves work behind.

    On Linux and BSD the call comes from the event loop's poll of a pipe, so a
    turn is one callback among the loop's others (the quit signal, the window)
    on every pass. A message posted to JUCE's queue would not do: the loop
    empties that queue before it polls again, so a turn that posts its
    successor, or MIDI threads that post while it runs, would keep it there
    for as long as the flood lasts. Elsewhere, and should the pipe fail, an
    AsyncUpdater does the job.
*/
class IncomingMidiInputMonitor::WakeUp final : private juce::AsyncUpdater
{
public:
    explicit WakeUp (std::function<bool()> turnToRun) : state (std::make_shared<State>())
    {
        state->turn = std::move (turnToRun);

#if JUCE_LINUX || JUCE_BSD
        int fds[2];

        if (::pipe (fds) == 0)
        {
            for (auto fd : fds)
            {
                ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
                ::fcntl (fd, F_SETFD, ::fcntl (fd, F_GETFD) | FD_CLOEXEC);
            }

            state->readEnd = fds[0];
            state->writeEnd = fds[1];

            // The callback holds the state, not the monitor: the loop may still
            // call it in the pass in which the monitor goes.
            juce::LinuxEventLoop::registerFdCallback (state->readEnd, [s = state] (int) {
                if (s->turn == nullptr)
                    return;

                char buffer[64];

                while (::read (s->readEnd, buffer, sizeof (buffer)) > 0)
                {
                }

                s->pending.store (false);

                if (s->turn())
                    s->trigger();
            });
        }
#endif
    }

    ~WakeUp() override
    {
        cancelPendingUpdate();
        state->turn = nullptr;

#if JUCE_LINUX || JUCE_BSD
        if (state->readEnd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (state->readEnd);
            ::close (state->readEnd);
            ::close (state->writeEnd);
        }
#endif
    }

    /** Any thread; allocates nothing once the pipe exists. */
    void trigger() noexcept
    {
        if (state->writeEnd >= 0)
            state->trigger();
        else
            triggerAsyncUpdate();
    }

private:
    struct State
    {
        void trigger() noexcept
        {
#if JUCE_LINUX || JUCE_BSD
            if (! pending.exchange (true))
            {
                const char byte = 1;
                [[maybe_unused]] const auto count = ::write (writeEnd, &byte, 1);
            }
#endif
        }

        std::function<bool()> turn;
        int readEnd = -1, writeEnd = -1;
        std::atomic<bool> pending { false };
    };

    void handleAsyncUpdate() override
    {
        if (state->turn != nullptr && state->turn())
            triggerAsyncUpdate();
    }

    std::shared_ptr<State> state;
};

//==============================================================================
namespace
{
    // A turn hands over no more than this much of the message thread's time.
    constexpr double maximumTurnMilliseconds = 20.0;
}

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
      wakeUp (std::make_unique<WakeUp> ([this] { return deliverWaiting(); }))
{
    jassert (layer != nullptr);
}

IncomingMidiInputMonitor::~IncomingMidiInputMonitor()
{
    stop();
    wakeUp = nullptr;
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

bool IncomingMidiInputMonitor::isInputOpen (juce::uint64 inputTag) const noexcept
{
    return std::any_of (inputs.begin(), inputs.end(),
                        [inputTag] (const OpenInput& input) { return input.receiver->notes.getInputTag() == inputTag; });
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

        auto receiver = std::make_unique<InputReceiver> (*this, chooseLane());
        receiver->notes.setInputTag (passthroughInputTag (identifier));

        for (const auto& info : available)
        {
            if (info.identifier == identifier)
            {
                receiver->nameTag = FeedbackEchoGuard::deviceTag (info.name);
                inputNames[passthroughInputTag (identifier)] = info.name;
            }
        }

        if (auto port = layer->openInput (identifier, *receiver))
        {
            ++laneUsers[(size_t) receiver->lane];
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
    --laneUsers[(size_t) input.receiver->lane];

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

int IncomingMidiInputMonitor::chooseLane() const noexcept
{
    auto lane = 1;

    for (int i = 2; i < IncomingDeliveryQueue::laneCount; ++i)
        if (laneUsers[(size_t) i] < laneUsers[(size_t) lane])
            lane = i;

    return lane;
}

bool IncomingMidiInputMonitor::takeTraffic (std::vector<juce::String>* inputsWithTraffic)
{
    auto any = directTraffic.take();

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        if (inputs[i].receiver->traffic.take())
        {
            any = true;

            if (inputsWithTraffic != nullptr)
                inputsWithTraffic->push_back (openedIdentifiers[i]);
        }
    }

    return any;
}

void IncomingMidiInputMonitor::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    directTraffic.mark();
    handleCompleteMessage (message, partialSysEx, directNotes, 0, 0);
}

void IncomingMidiInputMonitor::handlePartialSysexMessage (juce::MidiInput*, const juce::uint8* data,
                                                          int numBytes, double timestamp)
{
    handlePartialData (partialSysEx, data, numBytes, timestamp, 0, 0);
}

void IncomingMidiInputMonitor::handleCompleteMessage (const juce::MidiMessage& message,
                                                      std::vector<juce::uint8>& partial,
                                                      SoundingNotes& notes, int lane, juce::uint64 nameTag)
{
    // Before anything else, so that an echo is neither passed through, nor translated, nor learned.
    if (isEcho != nullptr && nameTag != 0 && isEcho (message, nameTag))
        return;

    const auto passedThrough = passThrough != nullptr && passThrough (message, notes);
    const auto firstByte = message.getRawDataSize() > 0 ? message.getRawData()[0] : 0;

    if (firstByte == 0xF8)
    {
        // Stamped here, at arrival, so that message-thread delays never reach
        // the tempo estimate.
        IncomingDelivery tick;
        tick.isClockTick = true;
        tick.clockTimeMs = juce::Time::getMillisecondCounterHiRes();
        post (std::move (tick), -1, lane);
    }

    emitMessage (message, passedThrough, lane, notes.getInputTag());

    // A complete SysEx supersedes any partial one, and every other message
    // except a real-time byte ends an unterminated one: JUCE's byte assembly
    // drops its pending SysEx data then, so the next partial delivery starts a
    // new message.
    if (firstByte < 0xF8)
        freePartial (partial);
}

void IncomingMidiInputMonitor::handlePartialData (std::vector<juce::uint8>& partial, const juce::uint8* data,
                                                  int numBytes, double timestamp, int lane, juce::uint64 inputTag)
{
    if (data == nullptr || numBytes <= 0)
        return;

    const auto size = (size_t) numBytes;

    if (data[size - 1] == 0xF7)
    {
        // Complete: the driver passes everything received so far.
        freePartial (partial);
        emitMessage (juce::MidiMessage (data, numBytes, timestamp), false, lane, inputTag);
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

void IncomingMidiInputMonitor::emitMessage (const juce::MidiMessage& message, bool passedThrough, int lane,
                                            juce::uint64 inputTag)
{
    auto event = classifyMidiMessage (message);

    if (! event.has_value())
        return;

    event->inputTag = inputTag;
    IncomingDelivery delivery;
    delivery.passedThrough = passedThrough;
    delivery.event = std::move (*event);

    if (answer != nullptr)
    {
        // Behind an event of its input that waits for the message thread, an
        // event waits too, so that a press and its release never swap places.
        const auto answered = queue.isKeepingOrder (lane) ? AtOnceAnswer { AtOnceAnswer::Kind::keepOrder }
                                                          : answer (delivery.event);
        delivery.answeredRow = answered.kind == AtOnceAnswer::Kind::answered ? answered.row : -1;
        delivery.keepsOrder = answered.kind == AtOnceAnswer::Kind::keepOrder;
    }

    post (std::move (delivery), IncomingDeliveryQueue::continuousControlOf (message), lane);
}

void IncomingMidiInputMonitor::post (IncomingDelivery&& delivery, int control, int lane)
{
    if (queue.post (std::move (delivery), control, lane))
        wakeUp->trigger();
}

bool IncomingMidiInputMonitor::deliverWaiting()
{
    const auto turnStart = juce::Time::getMillisecondCounterHiRes();

    for (int count = 1; count <= deliveriesPerTurn; ++count)
    {
        auto delivery = queue.take();

        if (! delivery.has_value())
            return false;

        // One at a time, so that a callback that runs the message loop (a
        // modal dialog) and with it another turn keeps the order.
        if (delivery->isClockTick)
        {
            if (onClockTick != nullptr)
                onClockTick (delivery->clockTimeMs);
        }
        else if (onMessage != nullptr)
        {
            onMessage (std::move (delivery->event), delivery->passedThrough, delivery->answeredRow);
        }

        queue.finished (*delivery);

        if (count % 16 == 0 && juce::Time::getMillisecondCounterHiRes() - turnStart > maximumTurnMilliseconds)
            break;
    }

    return getWaitingCount() > 0;
}

juce::String IncomingMidiInputMonitor::getInputName (juce::uint64 inputTag) const
{
    const auto found = inputNames.find (inputTag);
    return found != inputNames.end() ? found->second : juce::String();
}

void IncomingMidiInputMonitor::freePartial (std::vector<juce::uint8>& partial)
{
    std::vector<juce::uint8>().swap (partial);
}

} // namespace velmarr
