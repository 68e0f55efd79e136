/*
 * Drives controller LEDs from the mapping rows. publish() turns each row's feedback settings into
 * an Entry in one of two snapshot slots, and rowActivity() and serveDeadlines() read entries
 * without a lock through readEntry(), sending note or CC messages through one
 * MidiOutputDeviceConnection per destination name. Per-row state (on, deadline, last LED code
 * sent) is kept under `lock`, and showLocked() sends only when the code it would show differs from
 * the last one sent. Momentary flashes get a deadline that the optional own thread, or an outside
 * caller of serveDeadlines(), switches off; reconcileDevices() reopens destinations that come back
 * and repaints their rows.
 */
#include "feedback/ControllerFeedback.h"

#include <algorithm>

namespace velmarr
{

// Without a clock given, times are milliseconds of the high-resolution counter; runThread() also
// treats clock values as milliseconds.
ControllerFeedback::ControllerFeedback (std::shared_ptr<MidiDeviceLayer> layerToUse, FeedbackEchoGuard& guard, Clock clockToUse,
                                        bool ownThread)
    : layer (std::move (layerToUse)),
      echoGuard (guard),
      clock (clockToUse != nullptr ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    // Without its own thread, deadlines are served only when serveDeadlines() is called from
    // outside, and wakeThread() does nothing.
    if (ownThread)
        thread = std::thread ([this] { runThread(); });
}

ControllerFeedback::~ControllerFeedback()
{
    {
        // Set under wakeMutex so that the thread, which checks it in its wait predicate, cannot
        // miss the notification between its check and its sleep.
        const std::lock_guard<std::mutex> guard (wakeMutex);
        stopping = true;
    }

    wakeCondition.notify_all();

    if (thread.joinable())
        thread.join();
}

std::optional<juce::MidiMessage> ControllerFeedback::messageFor (const Mapping& row, bool on)
{
    if (! row.input.has_value())
        return std::nullopt;

    const auto& input = *row.input;
    // Out-of-range settings are clamped, not rejected: a CC row with channel 3, control 200 and on
    // value 300 gives status 0xB2, number 127, value 127.
    const auto channel = juce::jlimit (1, 16, input.channel);
    const auto number = juce::jlimit (0, 127, input.value);
    const auto value = (juce::uint8) juce::jlimit (0, 127, on ? row.feedback.onValue : row.feedback.offValue);

    // A note row gets a note-on even for its off value; with an off value of 0 that is a note-on
    // of velocity 0, which MIDI reads as a note-off.
    if (input.type == MidiMessageType::Note)
        return juce::MidiMessage ((juce::uint8) (0x90 | (channel - 1)), (juce::uint8) number, value);

    if (input.type == MidiMessageType::CC)
        return juce::MidiMessage ((juce::uint8) (0xB0 | (channel - 1)), (juce::uint8) number, value);

    return std::nullopt;
}

//==============================================================================
void ControllerFeedback::publish (const std::vector<Mapping>& rows)
{
    // The new snapshot is built aside and written into the slot that is not current, and then
    // current is switched, so readEntry() copies from a finished slot.
    const auto previous = current.load();
    const auto next = 1 - previous;
    const auto& old = slots[(size_t) previous];

    Snapshot fresh {};
    std::optional<juce::Array<juce::MidiDeviceInfo>> outputs;

    for (size_t r = 0; r < fresh.size() && r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        // Without a feedback device, the row's messages go to the device it listens on.
        const auto name = row.feedback.device.isNotEmpty() ? row.feedback.device : row.inputDevice;
        const auto on = messageFor (row, true);

        if (! row.feedback.enabled || ! on.has_value() || name.isEmpty())
            continue;

        const auto destination = destinationFor (name);

        // -1 means maximumDestinations names are already taken; the row is then left without
        // feedback.
        if (destination < 0)
            continue;

        auto& target = destinations[(size_t) destination];

        // A destination that is not plugged in is left to reconcileDevices(), so
        // that an edit never looks at the device list for nothing.
        if (target.connection == nullptr || ! target.inUse)
        {
            // The device list is fetched at most once per publish, and only when a destination has
            // to be opened.
            if (! outputs.has_value())
                outputs = layer->getAvailableOutputs();

            if (target.connection == nullptr)
                target.connection = std::make_unique<MidiOutputDeviceConnection> (layer, clock);

            openDestination (target, *outputs);
            // inUse is set even when opening failed: present stays false, and reconcileDevices()
            // opens it once the device is listed.
            target.inUse = true;
        }

        auto& entry = fresh[r];
        entry.enabled = true;
        // Status and number come from the on message, e.g. 0x92 and 60 for note 60 on channel 3.
        entry.status = on->getRawData()[0];
        entry.number = on->getRawData()[1];
        entry.onValue = (juce::uint8) juce::jlimit (0, 127, row.feedback.onValue);
        entry.offValue = (juce::uint8) juce::jlimit (0, 127, row.feedback.offValue);
        entry.sendAfterRelease = row.feedback.sendAfterRelease;
        entry.destination = destination;
    }

    // A row whose feedback changed leaves no LED lit where it pointed before.
    for (size_t r = 0; r < fresh.size(); ++r)
    {
        // An old entry whose LED is lit is switched off with its own message before the slot
        // changes; an unlit one is left as is.
        if (old[r].enabled && ! (old[r] == fresh[r]))
        {
            const juce::ScopedLock sl (lock);

            if (states[r].led == ledCode (old[r], true))
                showLocked ((int) r, old[r], false);
        }
    }

    // Whoever still reads the slot about to be filled is done within a few instructions.
    while (readers[(size_t) next].load() != 0)
        std::this_thread::yield();

    // A reader that registers on this slot during the copy finds current still pointing at the
    // other slot and retries, so it does not copy a half-written entry.
    slots[(size_t) next] = fresh;
    current.store (next);

    for (size_t r = 0; r < fresh.size(); ++r)
    {
        if (fresh[r].enabled)
        {
            const juce::ScopedLock sl (lock);
            // Every enabled row is repainted with its present on state; showLocked() sends nothing
            // where the LED already shows that code.
            showLocked ((int) r, fresh[r], states[r].on);
        }
    }

    // Destinations no row needs any more are closed; they keep their place for their name.
    for (int d = 0; d < destinationCount.load(); ++d)
    {
        auto& destination = destinations[(size_t) d];
        const auto used = std::any_of (fresh.begin(), fresh.end(), [d] (const Entry& e) { return e.enabled && e.destination == d; });

        if (! used && destination.inUse)
        {
            // Closing keeps the Destination and its index, so a name used again gets the same
            // index and tag.
            destination.connection->setOutputDevice ({});
            destination.present = false;
            destination.inUse = false;
        }
    }
}

int ControllerFeedback::destinationFor (const juce::String& name)
{
    const auto count = destinationCount.load();

    for (int d = 0; d < count; ++d)
        if (destinations[(size_t) d].name == name)
            return d;

    // Destinations are only ever added, so at most maximumDestinations distinct names are known
    // for the object's life.
    if (count >= maximumDestinations)
        return -1;

    auto& destination = destinations[(size_t) count];
    destination.name = name;
    destination.tag = FeedbackEchoGuard::deviceTag (name);
    // The count is raised only after name and tag are set, so a reader that loops up to it sees
    // filled entries.
    destinationCount.store (count + 1);
    return count;
}

void ControllerFeedback::openDestination (Destination& destination, const juce::Array<juce::MidiDeviceInfo>& outputs)
{
    for (const auto& info : outputs)
    {
        // Matched by name, not identifier, since destinations are kept by name.
        if (info.name == destination.name)
        {
            destination.connection->setOutputDevice (info.identifier);
            destination.present = destination.connection->isDeviceOpen();
            return;
        }
    }

    destination.present = false;
}

void ControllerFeedback::forgetLeds()
{
    const juce::ScopedLock sl (lock);

    // -1 matches no LED code, which is never negative, so each row is sent again at its next show.
    for (auto& state : states)
        state.led = -1;
}

void ControllerFeedback::switchEverythingOff()
{
    const auto& snapshot = currentSnapshot();

    for (size_t r = 0; r < snapshot.size(); ++r)
    {
        const juce::ScopedLock sl (lock);

        // Only a pending flash is cancelled; a row on without a deadline keeps on set, though its
        // LED is switched off below.
        if (states[r].due > 0.0)
        {
            states[r].on = false;
            states[r].due = 0.0;
        }

        if (snapshot[r].enabled && states[r].led != ledCode (snapshot[r], false))
            showLocked ((int) r, snapshot[r], false);
    }
}

void ControllerFeedback::reconcileDevices()
{
    const auto count = destinationCount.load();

    if (count == 0)
        return;

    const auto outputs = layer->getAvailableOutputs();
    const auto& snapshot = currentSnapshot();

    for (int d = 0; d < count; ++d)
    {
        auto& destination = destinations[(size_t) d];
        const auto used = std::any_of (snapshot.begin(), snapshot.end(), [d] (const Entry& e) { return e.enabled && e.destination == d; });

        // Destinations no row uses were closed by publish() and are not reopened here.
        if (! used || destination.connection == nullptr)
            continue;

        const auto isThere = std::any_of (outputs.begin(), outputs.end(),
                                          [&destination] (const juce::MidiDeviceInfo& info) { return info.name == destination.name; });

        if (isThere && ! destination.present)
        {
            openDestination (destination, outputs);

            if (destination.present)
            {
                for (size_t r = 0; r < snapshot.size(); ++r)
                {
                    if (snapshot[r].enabled && snapshot[r].destination == d)
                    {
                        // The controller may have lost its LEDs while it was away.
                        const juce::ScopedLock sl (lock);
                        // Forcing -1 makes showLocked() send even when the code equals the one
                        // sent before the device went away.
                        states[r].led = -1;
                        showLocked ((int) r, snapshot[r], states[r].on);
                    }
                }
            }
        }
        else if (! isThere && destination.present)
        {
            destination.connection->setOutputDevice ({});
            destination.present = false;
        }
    }
}

//==============================================================================
ControllerFeedback::Entry ControllerFeedback::readEntry (int row) const noexcept
{
    // The reader registers on the slot it saw as current, then checks that it is still current
    // before copying; otherwise publish() may be filling it, so it backs off and tries again.
    for (;;)
    {
        const auto slot = current.load();
        readers[(size_t) slot].fetch_add (1);

        if (current.load() == slot)
        {
            const auto entry = slots[(size_t) slot][(size_t) row];
            readers[(size_t) slot].fetch_sub (1);
            return entry;
        }

        readers[(size_t) slot].fetch_sub (1);
    }
}

// Destination, status, number and value each take a byte: destination 1, status 0xB0, number 20
// and value 127 give 0x01B0147F.
juce::int64 ControllerFeedback::ledCode (const Entry& entry, bool on) noexcept
{
    return ((juce::int64) entry.destination << 24) | ((juce::int64) entry.status << 16) | ((juce::int64) entry.number << 8)
           | (juce::int64) (on ? entry.onValue : entry.offValue);
}

// The caller holds `lock`. Sends the row's on or off message only when it would change what the
// LED last showed, and reports each sent message to the echo guard.
void ControllerFeedback::showLocked (int row, const Entry& entry, bool on) noexcept
{
    if (! entry.enabled || entry.destination < 0 || entry.destination >= destinationCount.load())
        return;

    auto& state = states[(size_t) row];
    const auto code = ledCode (entry, on);

    if (state.led == code)
        return;

    auto& destination = destinations[(size_t) entry.destination];

    // Nothing is sent and led stays as it was, so a later show tries again.
    if (destination.connection == nullptr)
        return;

    const juce::MidiMessage message (entry.status, entry.number, on ? entry.onValue : entry.offValue);
    destination.connection->sendNow (message);
    echoGuard.noteSent (destination.tag, message);
    state.led = code;
}

void ControllerFeedback::setOn (int row, bool on, double due) noexcept
{
    // The entry is read before `lock` is taken, so readEntry()'s retry loop does not run with the
    // lock held.
    const auto entry = readEntry (row);
    const juce::ScopedLock sl (lock);
    auto& state = states[(size_t) row];
    state.on = on;
    state.due = due;
    showLocked (row, entry, on);
}

void ControllerFeedback::rowActivity (int row, RowActivity activity) noexcept
{
    if (row < 0 || row >= mappingRowCount)
        return;

    switch (activity)
    {
        case RowActivity::sent:
        {
            // A sent value lights the row for momentaryMilliseconds; each further value pushes the
            // deadline on.
            const auto due = clock() + momentaryMilliseconds;
            setOn (row, true, due);

            // A moving control re-arms its flash with every value: the thread
            // is woken only when it would sleep past the new deadline.
            const auto sleepingUntil = threadSleepsUntil.load();

            // threadSleepsUntil is 0 while the thread is choosing its deadline and -1 while it
            // sleeps with none, and both cases wake it; a deadline later than the one it sleeps
            // towards is found when it wakes anyway.
            if (sleepingUntil <= 0.0 || due < sleepingUntil)
                wakeThread();

            break;
        }
        case RowActivity::noteStarted:
        case RowActivity::toggledOn:
            setOn (row, true, 0.0);
            break;
        case RowActivity::noteEnded:
        case RowActivity::toggledOff:
            setOn (row, false, 0.0);
            break;
        case RowActivity::released:
        {
            const auto entry = readEntry (row);

            if (entry.enabled && entry.sendAfterRelease)
            {
                // The controller switched its own LED off: what it shows is no longer known.
                const juce::ScopedLock sl (lock);
                states[(size_t) row].led = -1;
                showLocked (row, entry, states[(size_t) row].on);
            }

            break;
        }
    }
}

void ControllerFeedback::serveDeadlines() noexcept
{
    const auto now = clock();

    for (int row = 0; row < mappingRowCount; ++row)
    {
        {
            const juce::ScopedLock sl (lock);
            const auto& state = states[(size_t) row];

            // The first look only skips rows without an expired deadline, without reading their
            // entry.
            if (state.due <= 0.0 || state.due > now)
                continue;
        }

        // The entry is read without `lock`, hence the second look once it is held again.
        const auto entry = readEntry (row);
        const juce::ScopedLock sl (lock);
        auto& state = states[(size_t) row];

        // Looked at again: a press may have moved the deadline meanwhile.
        if (state.due <= 0.0 || state.due > now)
            continue;

        state.on = false;
        state.due = 0.0;
        showLocked (row, entry, false);
    }
}

bool ControllerFeedback::isOn (int row) const noexcept
{
    if (row < 0 || row >= mappingRowCount)
        return false;

    const juce::ScopedLock sl (lock);
    return states[(size_t) row].on;
}

// The smallest positive due of all rows, or nothing when no flash is pending; a due of 0 means
// none.
std::optional<double> ControllerFeedback::getNextDeadline() const noexcept
{
    std::optional<double> soonest;
    const juce::ScopedLock sl (lock);

    for (const auto& state : states)
        if (state.due > 0.0 && (! soonest.has_value() || state.due < *soonest))
            soonest = state.due;

    return soonest;
}

juce::String ControllerFeedback::getDestinationOf (int row) const
{
    if (row < 0 || row >= mappingRowCount)
        return {};

    const auto& entry = currentSnapshot()[(size_t) row];
    return entry.enabled ? destinations[(size_t) entry.destination].name : juce::String();
}

bool ControllerFeedback::isDestinationOpen (const juce::String& name) const
{
    for (int d = 0; d < destinationCount.load(); ++d)
        if (destinations[(size_t) d].name == name)
            return destinations[(size_t) d].present;

    return false;
}

//==============================================================================
void ControllerFeedback::wakeThread() noexcept
{
    if (! thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> guard (wakeMutex);
        // Set under wakeMutex so that the thread cannot miss it between its predicate check and
        // its sleep.
        woken = true;
    }

    wakeCondition.notify_one();
}

void ControllerFeedback::runThread()
{
    // wakeMutex is held except while deadlines are served, so wakeThread() and the destructor can
    // only get it while the thread chooses its next deadline or sleeps.
    std::unique_lock<std::mutex> guard (wakeMutex);

    while (! stopping)
    {
        woken = false;
        // A rowActivity() from here on wakes the thread, so a deadline added after the read below
        // is not missed.
        threadSleepsUntil = 0.0; // looking: whoever sets a deadline now wakes it
        const auto next = getNextDeadline();

        if (! next.has_value())
        {
            threadSleepsUntil = -1.0;
            wakeCondition.wait (guard, [this] { return woken || stopping; });
            continue;
        }

        threadSleepsUntil = *next;
        const auto wait = *next - clock();

        if (wait > 0.0)
        {
            // The wait in clock milliseconds becomes a steady_clock time point: 12.5 ms waits
            // 12,500 µs.
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds ((juce::int64) (wait * 1000.0));

            // True means woken or stopping: the deadlines are looked at afresh instead of served.
            if (wakeCondition.wait_until (guard, until, [this] { return woken || stopping; }))
                continue;
        }

        // wakeMutex is released while serving, so callers of wakeThread() do not wait for MIDI to
        // be sent.
        guard.unlock();
        serveDeadlines();
        guard.lock();
    }
}

} // namespace velmarr
