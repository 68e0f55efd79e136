#include "devices/MidiOutputDeviceConnection.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmarr
{

MidiOutputDeviceConnection::MidiOutputDeviceConnection (std::shared_ptr<MidiDeviceLayer> layerToUse, Clock clockToUse,
                                                        std::shared_ptr<juce::CriticalSection> sendLock, bool followsNotes)
    : layer (std::move (layerToUse)),
      clock (std::move (clockToUse)),
      lockHolder (sendLock != nullptr ? std::move (sendLock) : std::make_shared<juce::CriticalSection>()),
      lock (*lockHolder),
      ledger (followsNotes ? std::make_unique<OutputNoteLedger>() : nullptr)
{
    jassert (layer != nullptr);

    // A note sounds at most once per key and channel, so its pending Note Off
    // always finds room: a MIDI thread never allocates to schedule one.
    pendingNoteOffs.reserve (maximumPendingNoteOffs);
    dueMessages.reserve (64);
}

MidiOutputDeviceConnection::~MidiOutputDeviceConnection()
{
    stopScheduler();
    scheduledMessages.clear();
    endPendingNotes();

    const juce::ScopedLock sl (lock);

    // Whatever still sounds there ends before the device closes.
    if (ledger != nullptr && outputDevice != nullptr && ! outputDevice->hasVanished())
        ledger->releaseSounding ([this] (const juce::MidiMessage& m) { sendToDevice (m); });

    outputDevice.reset();
}

double MidiOutputDeviceConnection::now() const
{
    return clock != nullptr ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void MidiOutputDeviceConnection::setOutputDevice (juce::String identifier)
{
    deviceIdentifier = std::move (identifier);

    // The scheduler starts here, on the message thread, rather than with the
    // first automatic Note Off, which a MIDI thread may send.
    if (deviceIdentifier->isNotEmpty())
    {
        const std::lock_guard<std::mutex> guard (queueMutex);
        startScheduler();
    }

    reconnect();
}

void MidiOutputDeviceConnection::reconnect()
{
    {
        const std::lock_guard<std::mutex> guard (queueMutex);
        scheduledMessages.clear();
    }

    // Opening a device can take a while; the MIDI thread's sends must not wait
    // for it, so the new device is opened first and only swapped in under the lock.
    std::unique_ptr<MidiOutputPort> opened;
    const auto target = deviceIdentifier.value_or (juce::String());

    if (target.isNotEmpty())
        opened = layer->openOutput (target);

    {
        // A device that vanished cannot hear the releases of what it was
        // playing: they are owed to it, and sent when it comes back.
        const juce::ScopedLock sl (lock);
        leavingVanishedDevice = outputDevice != nullptr
                                && (outputDevice->hasVanished() || (opened == nullptr && openIdentifier == target));
    }

    // The notes started on the open device end there, before it closes.
    endPendingNotes();

    std::unique_ptr<MidiOutputPort> previous;

    {
        const juce::ScopedLock sl (lock);

        if (ledger != nullptr && outputDevice != nullptr)
        {
            if (leavingVanishedDevice)
            {
                ledger->deviceWentAway();

                // What it was sent shortly before anyone could tell (neither the
                // device lists nor its port) may have been lost too.
                ledger->oweReleasesSince (juce::jmin (listsChangedAt.value_or (now()), now()) - unnoticedVanishMs);
            }
            else if (target != openIdentifier)
            {
                // Left on purpose while it still hears: what sounds there ends now.
                ledger->releaseSounding ([this] (const juce::MidiMessage& m) { sendToDevice (m); });
            }
        }

        leavingVanishedDevice = false;
        listsChangedAt.reset();
        previous = std::exchange (outputDevice, std::move (opened));
        openIdentifier = outputDevice != nullptr ? target : juce::String();

        // What the device missed while it was away comes first.
        if (ledger != nullptr && outputDevice != nullptr)
            ledger->payOwed ([this] (const juce::MidiMessage& m) { sendToDevice (m); });
    }

    // Nothing else can reach the old device now, so it closes outside the lock.
    previous.reset();
}

void MidiOutputDeviceConnection::noteDeviceListChanged()
{
    const juce::ScopedLock sl (lock);

    if (! listsChangedAt.has_value())
        listsChangedAt = now();
}

void MidiOutputDeviceConnection::settleDeviceListChange()
{
    const juce::ScopedLock sl (lock);
    listsChangedAt.reset();
}

void MidiOutputDeviceConnection::withholdReleasesSoundingOn (const MidiOutputDeviceConnection& other)
{
    const juce::ScopedLock sl (lock);
    const juce::ScopedLock otherLock (other.lock);

    if (ledger != nullptr && other.ledger != nullptr)
        ledger->withholdReleasesOf (*other.ledger);
}

bool MidiOutputDeviceConnection::owesNothing() const
{
    const juce::ScopedLock sl (lock);
    return ledger == nullptr || ledger->owesNothing();
}

size_t MidiOutputDeviceConnection::endPendingNotes()
{
    std::vector<PendingMidiMessage> noteOffs;
    const juce::ScopedLock sl (lock);
    const std::lock_guard<std::mutex> sending (dueMutex);

    {
        const std::lock_guard<std::mutex> guard (queueMutex);
        noteOffs.swap (pendingNoteOffs);
    }

    for (const auto& pending : noteOffs)
        sendNow (pending.message);

    return noteOffs.size();
}

bool MidiOutputDeviceConnection::isDeviceOpen() const
{
    const juce::ScopedLock sl (lock);
    return outputDevice != nullptr && ! outputDevice->hasVanished();
}

bool MidiOutputDeviceConnection::holdsDevice() const
{
    const juce::ScopedLock sl (lock);
    return outputDevice != nullptr;
}

void MidiOutputDeviceConnection::sendToDevice (const juce::MidiMessage& message)
{
    outputDevice->sendMessageNow (message);
    traffic.mark();
}

void MidiOutputDeviceConnection::sendNow (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (lock);

    if (ledger == nullptr)
    {
        if (outputDevice != nullptr)
            sendToDevice (message);

        return;
    }

    const auto vanished = outputDevice != nullptr && (leavingVanishedDevice || outputDevice->hasVanished());

    // Found gone while it sounded: everything it plays is owed to it from now on.
    if (vanished)
        ledger->deviceWentAway();

    if (! ledger->admits (message))
        return;

    if (outputDevice != nullptr && ! vanished)
    {
        sendToDevice (message);
        ledger->delivered (message, now());
    }
    else
    {
        ledger->missed (message);
    }
}

namespace
{
    /** The Note Off that ends the note of a Note On or Note Off message (channel and key). */
    juce::MidiMessage noteOffFor (const juce::uint8* data)
    {
        return juce::MidiMessage ((juce::uint8) (0x80 | (data[0] & 0x0F)), data[1], 0);
    }

    bool endsSameNote (const juce::MidiMessage& noteOff, const juce::uint8* data)
    {
        const auto* pending = noteOff.getRawData();
        return (pending[0] & 0x0F) == (data[0] & 0x0F) && pending[1] == data[1];
    }
}

std::optional<juce::MidiMessage> MidiOutputDeviceConnection::takePendingNoteOff (const juce::uint8* data)
{
    const std::lock_guard<std::mutex> guard (queueMutex);
    const auto found = std::find_if (pendingNoteOffs.begin(), pendingNoteOffs.end(),
                                     [data] (const PendingMidiMessage& p) { return endsSameNote (p.message, data); });

    if (found == pendingNoteOffs.end())
        return std::nullopt;

    auto message = found->message;
    pendingNoteOffs.erase (found);
    return message;
}

void MidiOutputDeviceConnection::sendWithAutoNoteOff (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    const auto status = size >= 3 ? (data[0] & 0xF0) : 0;
    const auto isNoteOn = status == 0x90 && data[2] != 0;
    const auto isNoteOff = status == 0x80 || (status == 0x90 && data[2] == 0);

    if (! isNoteOn && ! isNoteOff)
    {
        sendNow (message);
        return;
    }

    // The scheduler holds this from taking a due Note Off until it is sent, so
    // a note is never found sounding here while its automatic Note Off is on its way.
    // The send lock first, always: a MIDI thread comes here holding it.
    const juce::ScopedLock sl (lock);
    const std::lock_guard<std::mutex> sending (dueMutex);
    const auto sounding = takePendingNoteOff (data);

    if (isNoteOff)
    {
        // The release ends the note in place of its automatic Note Off; once
        // that has ended it (or nothing was started), the release sends nothing.
        if (sounding.has_value())
            sendNow (message);

        return;
    }

    // A retrigger: the sounding note ends before it starts again.
    if (sounding.has_value())
        sendNow (*sounding);

    sendNow (message);
    schedule (noteOffFor (data), now() + noteOffDelayMs, true);
}

void MidiOutputDeviceConnection::sendUntilReleased (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto status = message.getRawDataSize() >= 3 ? (data[0] & 0xF0) : 0;

    if (status != 0x80 && status != 0x90)
    {
        sendNow (message);
        return;
    }

    // In the order of sendWithAutoNoteOff: the send lock, then the scheduler's.
    const juce::ScopedLock sl (lock);
    const std::lock_guard<std::mutex> sending (dueMutex);
    const auto automatic = takePendingNoteOff (data);

    // A tap's note still sounding ends before the held note starts, and its
    // automatic Note Off no longer comes to cut the held one short.
    if (automatic.has_value() && status == 0x90 && data[2] != 0)
        sendNow (*automatic);

    sendNow (message);
}

void MidiOutputDeviceConnection::sendRepeated (const juce::MidiMessage& message)
{
    sendNow (message);

    const auto queuedAt = now();
    schedule (message, queuedAt + 1000.0, false);
    schedule (message, queuedAt + 2000.0, false);
}

void MidiOutputDeviceConnection::startScheduler()
{
    if (! scheduler.joinable())
        scheduler = std::thread ([this] { runScheduler(); });
}

void MidiOutputDeviceConnection::schedule (const juce::MidiMessage& message, double dueTimeMs, bool isNoteOff)
{
    {
        const std::lock_guard<std::mutex> guard (queueMutex);
        (isNoteOff ? pendingNoteOffs : scheduledMessages).push_back ({ message, dueTimeMs });
        startScheduler();
    }

    queueChanged.notify_all();
}

std::vector<MidiDeviceEntry> MidiOutputDeviceConnection::getDeviceList() const
{
    std::vector<MidiDeviceEntry> entries;
    const auto chosen = deviceIdentifier.value_or (juce::String());

    for (const auto& info : layer->getAvailableOutputs())
        entries.push_back ({ info.identifier, info.name, chosen.isNotEmpty() && info.identifier == chosen });

    return entries;
}

std::vector<PendingMidiMessage> MidiOutputDeviceConnection::getPendingNoteOffs() const
{
    const std::lock_guard<std::mutex> guard (queueMutex);
    return pendingNoteOffs;
}

std::vector<PendingMidiMessage> MidiOutputDeviceConnection::getScheduledMessages() const
{
    const std::lock_guard<std::mutex> guard (queueMutex);
    return scheduledMessages;
}

bool MidiOutputDeviceConnection::hasQueuedMessages() const
{
    // A message taken off the queues counts until it has been sent.
    const std::lock_guard<std::mutex> sending (dueMutex);
    const std::lock_guard<std::mutex> guard (queueMutex);
    return ! pendingNoteOffs.empty() || ! scheduledMessages.empty();
}

void MidiOutputDeviceConnection::sendDueMessages()
{
    std::vector<juce::MidiMessage> due;
    const juce::ScopedLock sl (lock);
    const std::lock_guard<std::mutex> sending (dueMutex);

    {
        const std::lock_guard<std::mutex> guard (queueMutex);
        const auto nowMs = now();

        takeDueMessages (nowMs, due);
    }

    for (const auto& message : due)
        sendNow (message);
}

void MidiOutputDeviceConnection::takeDueMessages (double nowMs, std::vector<juce::MidiMessage>& due)
{
    for (auto* queue : { &pendingNoteOffs, &scheduledMessages })
    {
        for (const auto& pending : *queue)
            if (pending.dueTimeMs <= nowMs)
                due.push_back (pending.message);

        queue->erase (std::remove_if (queue->begin(), queue->end(),
                                      [nowMs] (const PendingMidiMessage& p) { return p.dueTimeMs <= nowMs; }),
                      queue->end());
    }
}

void MidiOutputDeviceConnection::runScheduler()
{
    std::unique_lock<std::mutex> guard (queueMutex);

    while (! schedulerShouldStop)
    {
        auto earliest = std::numeric_limits<double>::max();
        bool anyQueued = false;

        for (const auto* queue : { &pendingNoteOffs, &scheduledMessages })
        {
            for (const auto& pending : *queue)
            {
                earliest = juce::jmin (earliest, pending.dueTimeMs);
                anyQueued = true;
            }
        }

        if (! anyQueued)
        {
            queueChanged.wait (guard);
            continue;
        }

        const auto nowMs = now();

        if (earliest > nowMs)
        {
            // Woken early by a new message or spuriously, it looks again.
            queueChanged.wait_for (guard, std::chrono::microseconds ((juce::int64) ((earliest - nowMs) * 1000.0) + 1));
            continue;
        }

        // Sent outside the queue's lock, so that queueing never waits for a device.
        guard.unlock();

        {
            const juce::ScopedLock sl (lock);
            const std::lock_guard<std::mutex> sending (dueMutex);

            {
                const std::lock_guard<std::mutex> queue (queueMutex);
                takeDueMessages (now(), dueMessages);
            }

            for (const auto& message : dueMessages)
                sendNow (message);
        }

        guard.lock();
        dueMessages.clear();
    }
}

void MidiOutputDeviceConnection::stopScheduler()
{
    {
        const std::lock_guard<std::mutex> guard (queueMutex);
        schedulerShouldStop = true;
    }

    queueChanged.notify_all();

    if (scheduler.joinable())
        scheduler.join();
}

} // namespace velmarr
