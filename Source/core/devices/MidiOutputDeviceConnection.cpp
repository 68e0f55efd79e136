#include "devices/MidiOutputDeviceConnection.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velmarr
{

MidiOutputDeviceConnection::MidiOutputDeviceConnection (std::shared_ptr<MidiDeviceLayer> layerToUse, Clock clockToUse,
                                                        std::shared_ptr<juce::CriticalSection> sendLock)
    : layer (std::move (layerToUse)),
      clock (std::move (clockToUse)),
      lockHolder (sendLock != nullptr ? std::move (sendLock) : std::make_shared<juce::CriticalSection>()),
      lock (*lockHolder)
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
        // playing: they are kept, and sent when it comes back.
        const juce::ScopedLock sl (lock);
        keepingReleases = outputDevice != nullptr && opened == nullptr && openIdentifier == target;
    }

    // The notes started on the open device end there, before it closes.
    endPendingNotes();

    std::unique_ptr<MidiOutputPort> previous;

    {
        const juce::ScopedLock sl (lock);

        if (releaseSoundingNotes != nullptr)
            releaseSoundingNotes();

        keepingReleases = false;
        previous = std::exchange (outputDevice, std::move (opened));
        openIdentifier = outputDevice != nullptr ? target : juce::String();

        if (outputDevice != nullptr)
        {
            if (const auto owed = owedReleases.find (target); owed != owedReleases.end())
            {
                for (const auto& message : owed->second)
                    outputDevice->sendMessageNow (message);

                owedReleases.erase (owed);
            }
        }
    }

    // Nothing else can reach the old device now, so it closes outside the lock.
    previous.reset();
}

void MidiOutputDeviceConnection::keepRelease (const juce::MidiMessage& message)
{
    auto& owed = owedReleases[openIdentifier];
    const auto sameBytes = [&message] (const juce::MidiMessage& m) {
        return m.getRawDataSize() == message.getRawDataSize()
               && std::equal (m.getRawData(), m.getRawData() + m.getRawDataSize(), message.getRawData());
    };

    // One of each is enough, however often the device comes and goes.
    if (std::none_of (owed.begin(), owed.end(), sameBytes))
        owed.push_back (message);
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
    return outputDevice != nullptr;
}

void MidiOutputDeviceConnection::sendNow (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (lock);

    // Only while the message thread replaces a vanished device, holding the lock.
    if (keepingReleases)
        keepRelease (message);
    else if (outputDevice != nullptr)
    {
        outputDevice->sendMessageNow (message);
        traffic.mark();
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
