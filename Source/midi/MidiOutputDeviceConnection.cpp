/*
 * Holds one MIDI output port opened through the device layer and sends to it under a lock, so
 * sends and the port swap in reconnect exclude each other. Timed messages wait in two queues,
 * automatic Note Offs and repeats, which a timer drains. The timer is started when a message is
 * queued and stopped once both queues are empty. Due times come from the injected clock or,
 * without one, the high-resolution millisecond counter. Changing the device first sends the held
 * Note Offs to the old port and drops the queued repeats.
 */
#include "midi/MidiOutputDeviceConnection.h"

#include <algorithm>
#include <utility>

namespace velmarr
{

MidiOutputDeviceConnection::MidiOutputDeviceConnection (std::shared_ptr<MidiDeviceLayer> layerToUse, Clock clockToUse)
    : layer (std::move (layerToUse)), clock (std::move (clockToUse))
{
    jassert (layer != nullptr);
}

// The timer stops first, so no later tick reads the queues. The held Note Offs still reach the
// device while it is open, and only then is the device released under the lock.
MidiOutputDeviceConnection::~MidiOutputDeviceConnection()
{
    stopTimer();
    scheduledMessages.clear();
    endPendingNotes();

    const juce::ScopedLock sl (lock);
    outputDevice.reset();
}

double MidiOutputDeviceConnection::now() const
{
    // When a clock was given to the constructor, every due time follows it instead of the system
    // counter.
    return clock != nullptr ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void MidiOutputDeviceConnection::setOutputDevice (juce::String identifier)
{
    deviceIdentifier = std::move (identifier);
    reconnect();
}

void MidiOutputDeviceConnection::reconnect()
{
    stopTimer();
    scheduledMessages.clear();

    // The notes started on the open device end there, before it closes.
    endPendingNotes();

    // Opening a device can take a while; the MIDI thread's sends must not wait
    // for it, so the new device is opened first and only swapped in under the lock.
    std::unique_ptr<MidiOutputPort> opened;

    // An unset or empty identifier leaves opened null, so the swap below closes the current device
    // and later sends do nothing.
    if (deviceIdentifier.has_value() && deviceIdentifier->isNotEmpty())
        opened = layer->openOutput (*deviceIdentifier);

    std::unique_ptr<MidiOutputPort> previous;

    {
        const juce::ScopedLock sl (lock);
        // The new port goes in and the old one comes out in a single step while the lock is held.
        previous = std::exchange (outputDevice, std::move (opened));
    }

    // Nothing else can reach the old device now, so it closes outside the lock.
    previous.reset();
}

void MidiOutputDeviceConnection::endPendingNotes()
{
    // The queue is moved out and emptied before anything is sent, so it ends empty even when no
    // device is open; those Note Offs are then dropped.
    const auto noteOffs = std::exchange (pendingNoteOffs, {});

    const juce::ScopedLock sl (lock);

    if (outputDevice != nullptr)
        for (const auto& pending : noteOffs)
            outputDevice->sendMessageNow (pending.message);
}

bool MidiOutputDeviceConnection::isDeviceOpen() const
{
    const juce::ScopedLock sl (lock);
    return outputDevice != nullptr;
}

void MidiOutputDeviceConnection::sendNow (const juce::MidiMessage& message)
{
    const juce::ScopedLock sl (lock);

    if (outputDevice != nullptr)
        outputDevice->sendMessageNow (message);
}

void MidiOutputDeviceConnection::sendWithAutoNoteOff (const juce::MidiMessage& message)
{
    sendNow (message);

    const auto* data = message.getRawData();

    // Only a Note On with nonzero velocity gets a Note Off, because velocity 0 already ends the
    // note. For example, 0x93 0x3C 0x64 queues 0x83 0x3C 0x00, due noteOffDelayMs later.
    if (message.getRawDataSize() >= 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0)
    {
        const auto status = (juce::uint8) (0x80 | (data[0] & 0x0F));
        pendingNoteOffs.push_back ({ juce::MidiMessage (status, data[1], 0), now() + noteOffDelayMs });
        startTimerIfIdle();
    }
}

void MidiOutputDeviceConnection::sendRepeated (const juce::MidiMessage& message)
{
    sendNow (message);

    const auto queuedAt = now();
    // Each call sends the message now and queues it twice more, 1000 and 2000 ms later. Repeats
    // from earlier calls are kept separately, not merged.
    scheduledMessages.push_back ({ message, queuedAt + 1000.0 });
    scheduledMessages.push_back ({ message, queuedAt + 2000.0 });
    startTimerIfIdle();
}

std::vector<MidiDeviceEntry> MidiOutputDeviceConnection::getDeviceList() const
{
    std::vector<MidiDeviceEntry> entries;
    // With no identifier, or an empty one, no entry is marked as chosen.
    const auto chosen = deviceIdentifier.value_or (juce::String());

    for (const auto& info : layer->getAvailableOutputs())
        entries.push_back ({ info.identifier, info.name, chosen.isNotEmpty() && info.identifier == chosen });

    return entries;
}

void MidiOutputDeviceConnection::startTimerIfIdle()
{
    // A timer that is already running is left alone, so queuing a message never delays the next
    // tick.
    if (! isTimerRunning())
        startTimer (timerIntervalMs);
}

void MidiOutputDeviceConnection::sendDue (std::vector<PendingMidiMessage>& queue, double nowMs)
{
    for (const auto& pending : queue)
        if (pending.dueTimeMs <= nowMs)
            sendNow (pending.message);
}

void MidiOutputDeviceConnection::timerCallback()
{
    const auto nowMs = now();

    // Note Offs go out before the repeats that fall due in the same tick.
    sendDue (pendingNoteOffs, nowMs);
    sendDue (scheduledMessages, nowMs);

    // The erase uses the same nowMs as the sends, so exactly the messages just sent are removed
    // and later ones stay queued.
    const auto isDue = [nowMs] (const PendingMidiMessage& pending) { return pending.dueTimeMs <= nowMs; };
    pendingNoteOffs.erase (std::remove_if (pendingNoteOffs.begin(), pendingNoteOffs.end(), isDue), pendingNoteOffs.end());
    scheduledMessages.erase (std::remove_if (scheduledMessages.begin(), scheduledMessages.end(), isDue), scheduledMessages.end());

    if (pendingNoteOffs.empty() && scheduledMessages.empty())
        stopTimer();
}

} // namespace velmarr
