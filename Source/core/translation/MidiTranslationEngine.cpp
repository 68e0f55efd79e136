#include "MidiTranslationEngine.h"

#include "translation/RelativeInput.h"

#include <algorithm>
#include <utility>

namespace velmarr
{

MidiTranslationEngine::MidiTranslationEngine (std::unique_ptr<BatchTimer> timer, Clock clockToUse,
                                              std::unique_ptr<BatchTimer> followTimerToUse, PreciseClock followClockToUse)
    : batchTimer (timer != nullptr ? std::move (timer) : std::make_unique<JuceBatchTimer>()),
      clock (clockToUse != nullptr ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounter(); })),
      followTimer (followTimerToUse != nullptr ? std::move (followTimerToUse) : std::make_unique<JuceBatchTimer>()),
      followClock (followClockToUse != nullptr ? std::move (followClockToUse)
                                               : PreciseClock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    batchTimer->onTimeout = [this] { runBatch(); };
    followTimer->onTimeout = [this] { runFollow(); };
    relativeValues.fill (-1);
    pickupPositions.fill (-1);
    pickupSent.fill (-1);
}

MidiTranslationEngine::~MidiTranslationEngine()
{
    batchTimer->stop();
    batchTimer->onTimeout = nullptr;
    followTimer->stop();
    followTimer->onTimeout = nullptr;
}

bool MidiTranslationEngine::isListened (const MidiMessageEvent& event) const noexcept
{
    if (event.type == MidiMessageType::SysEx || event.type == MidiMessageType::ClockStart
        || event.type == MidiMessageType::ClockStop)
        return true;

    return event.channel >= 1 && event.channel <= 16 && listeningChannels[(size_t) event.channel - 1];
}

void MidiTranslationEngine::handleIncomingEvent (MidiMessageEvent event, bool passedThrough, int answeredRow)
{
    const juce::ScopeGuard afterwards { [this] { fireSetlistAction(); } };

    // A held note of the rows of a song played before ends with its own input's
    // release (on the MIDI thread already when an At once row answered it).
    if (hasCarriedNotes())
    {
        if (answeredRow < 0 && isToggleRelease (event))
            endCarriedNote (event);

        const juce::ScopedLock sl (*stateLock);
        heldNotes.forgetEndedCarried();
        carriedNotes.store (heldNotes.anyCarried(), std::memory_order_release);
    }

    if (answeredRow >= 0)
    {
        // Translated on its MIDI thread already: only the view follows it.
        if (model.isValidRow (answeredRow) && ! model.learningRow.has_value())
            model.selectedRow = answeredRow;

        refresh();
        return;
    }

    const auto listened = isListened (event);
    const auto matchedRow = model.findRowByInput (event);
    const auto matched = matchedRow.has_value();

    if (! listened && ! matched)
    {
        if (! passedThrough && onPassThrough != nullptr)
            onPassThrough (event);

        return;
    }

    const auto now = clock();
    bool startedStroke = false, extendedStroke = false;

    if (strokeCaptureActive && (juce::int32) (now - lastStrokeTime) <= strokeWindowMilliseconds)
    {
        // The gesture goes on: every message extends its window.
        lastStrokeTime = now;

        if (model.isValidRow (strokeRow))
        {
            const auto& stroke = model.rows[(size_t) strokeRow].stroke;
            const auto sizeBefore = stroke.size();
            model.addStrokeMessage (strokeRow, event);
            extendedStroke = stroke.size() != sizeBefore;

            // A full stroke ends its gesture: whatever the device sends next
            // starts the next one, as after a pause.
            if (stroke.size() >= maximumStrokeMessages)
                endGesture();
        }
    }
    else if (model.learningRow.has_value())
    {
        // A gesture never starts with a note release.
        const auto isRelease = event.type == MidiMessageType::Note && ! isNoteOnWithVelocity (event.message);

        if (! isRelease)
        {
            if (const auto row = model.captureLearnedMessage (event))
            {
                strokeCaptureActive = true;
                strokeRow = *row;
                ++gestureCount;
                lastStrokeTime = now;
                startedStroke = true;
            }
        }
    }

    // Told once the row has done what the release makes it do.
    const auto releasesRow = matched && isToggleRelease (event) && ! readsRelative (model.rows[(size_t) *matchedRow]);

    // Found after learning, which may have cleared a row's input.
    const auto respondingRow = matched ? findRespondingRow (event) : std::nullopt;

    if (respondingRow.has_value())
    {
        if (isPaced (model.rows[(size_t) *respondingRow]))
            follow (*respondingRow, std::move (event));
        else
            respond (*respondingRow, event);
    }
    else if (const auto heldRow = matched ? findHeldRowReleasedBy (event) : std::nullopt)
    {
        hold (*heldRow, model.rows[(size_t) *heldRow], event);
    }
    else if (matched)
    {
        pendingEvents.push_back (std::move (event));

        if (pendingEvents.size() >= maximumBatchEvents)
            runBatch();
        else
            batchTimer->start (batchIntervalMilliseconds);
    }
    else if (! passedThrough && onPassThrough != nullptr)
    {
        onPassThrough (event);
    }

    if (releasesRow)
        tell (*matchedRow, RowActivity::released);

    // Every message learned into a row is a change worth keeping, not only the first.
    const auto strokeChanged = startedStroke || extendedStroke;

    if (startedStroke || model.learningRow.has_value())
    {
        refresh();

        if (strokeChanged)
            save();

        return;
    }

    // Learning did not touch the inputs, so the row found above is still the input's row.
    if (matchedRow.has_value())
        model.selectedRow = respondingRow.value_or (*matchedRow);

    refresh();

    if (strokeChanged)
        save();
}

void MidiTranslationEngine::runBatch()
{
    const juce::ScopeGuard afterwards { [this] { fireSetlistAction(); } };
    batchTimer->stop();

    batchEvents.clear();
    batchEvents.swap (pendingEvents);

    if (batchEvents.empty())
        return;

    if (onOutputMessage == nullptr)
    {
        batchEvents.clear();
        return;
    }

    const auto match = findBestMatch (model.rows, batchEvents);

    if (match.has_value() && model.isValidRow (match->row) && readsRelative (model.rows[(size_t) match->row]))
    {
        // Every step the encoder sent within the batch counts.
        const auto& mapping = model.rows[(size_t) match->row];
        int steps = 0;

        for (const auto& e : batchEvents)
            if (sameKey (*mapping.input, e) && e.hasDataValue)
                steps += relativeSteps (mapping.inputMode, e.dataValue);

        batchEvents.clear();
        const juce::ScopedLock sl (*stateLock);
        respondRelative (match->row, mapping, match->event, steps);
        return;
    }

    // A held row's press released within the batch (a tap) has no release left
    // to end it: it plays for the automatic length. A key pressed again after
    // its release within the batch is held, and its release ends it.
    bool tapped = false;

    if (match.has_value() && match->event.type == MidiMessageType::Note)
        for (const auto& e : batchEvents)
            if (sameKey (e, match->event))
                tapped = isToggleRelease (e);

    batchEvents.clear();

    if (! match.has_value())
        return;

    if (tapped && model.isValidRow (match->row) && effectiveNoteLength (model.rows[(size_t) match->row]) == NoteLength::held
        && ! model.rows[(size_t) match->row].setlistAction.has_value())
    {
        const auto& mapping = model.rows[(size_t) match->row];
        send (match->row, mapping.outputDevice, shapeOutputs (mapping, match->event, false));
    }
    else
    {
        respond (match->row, match->event);
    }
}

bool MidiTranslationEngine::isPaced (const Mapping& mapping)
{
    // A held row's note follows its control's press and release, which the
    // Follow rows' pacing would only delay.
    return effectiveResponse (mapping) == ResponseMode::follow && effectiveNoteLength (mapping) != NoteLength::held;
}

AtOnceAnswer MidiTranslationEngine::answerAtOnce (const MidiMessageEvent& event)
{
    // What is learned, and the gesture that fills a row, are the message thread's.
    if (! answering.load (std::memory_order_acquire))
        return { AtOnceAnswer::Kind::keepOrder };

    if (hasCarriedNotes() && isToggleRelease (event))
        endCarriedNote (event);

    // Without such rows the MIDI thread costs what it did before they existed.
    if (! anyAnsweringRows.load (std::memory_order_acquire))
        return {};

    const juce::ScopedLock sl (*stateLock);

    if (answeringRows == nullptr)
        return {};

    for (const auto& candidate : *answeringRows)
    {
        // The lowest row that responds before the stroke ends takes the event.
        if (! sameKey (*candidate.mapping.input, event))
            continue;

        if (isPaced (candidate.mapping))
            return {};

        // A song switch is the message thread's; what the input sends next waits for it.
        if (candidate.mapping.setlistAction.has_value())
            return { AtOnceAnswer::Kind::keepOrder };

        respond (candidate.row, candidate.mapping, event);

        if (isToggleRelease (event) && ! readsRelative (candidate.mapping))
            tell (candidate.row, RowActivity::released);

        return { AtOnceAnswer::Kind::answered, candidate.row };
    }

    return {};
}

void MidiTranslationEngine::publishAnsweringRows()
{
    auto next = std::make_unique<std::vector<AnsweringRow>>();

    for (size_t r = 0; r < model.rows.size(); ++r)
        if (model.rows[r].response != ResponseMode::afterStroke && model.rows[r].input.has_value())
            next->push_back ({ (int) r, model.rows[r] });

    const auto any = ! next->empty();

    {
        const juce::ScopedLock sl (*stateLock);
        std::swap (answeringRows, next);
        anyAnsweringRows.store (any, std::memory_order_release);
    }

    updateKeptValues();

    // The rows replaced are freed here, outside the lock.
    next.reset();
    updateAnswering();
}

void MidiTranslationEngine::updateAnswering() noexcept
{
    answering.store (! model.learningRow.has_value() && ! strokeCaptureActive, std::memory_order_release);
}

void MidiTranslationEngine::send (int row, const juce::String& device, const RowOutput& output)
{
    const juce::ScopedLock sl (*stateLock);
    const juce::ScopedValueSetter<juce::String> destination (sendingDevice, device);

    if (output.flipsToggle && row >= 0 && row < (int) toggles.size())
    {
        auto& toggle = toggles[(size_t) row];
        toggle.on = ! toggle.on;
        toggle.note = -1;
        toggle.device = sendingDevice;

        if (toggle.on && output.latched && ! output.messages.empty())
        {
            toggle.note = output.messages.front().getNoteNumber();
            toggle.channel = output.messages.front().getChannel();
        }
    }

    if (output.flipsToggle)
        tell (row, isToggledOn (row) ? RowActivity::toggledOn : RowActivity::toggledOff);
    else if (! output.messages.empty())
        tell (row, RowActivity::sent);

    for (const auto& message : output.messages)
    {
        sentValues.note (sendingDevice, message);

        if (output.latched)
            sendLatched (message);
        else if (onOutputMessage != nullptr)
            onOutputMessage (message);
    }
}

void MidiTranslationEngine::sendLatched (const juce::MidiMessage& message)
{
    if (onLatchedMessage != nullptr)
        onLatchedMessage (message);
    else if (onOutputMessage != nullptr)
        onOutputMessage (message);
}

std::optional<int> MidiTranslationEngine::findRespondingRow (const MidiMessageEvent& event) const
{
    for (size_t r = 0; r < model.rows.size(); ++r)
    {
        const auto& row = model.rows[r];

        if (row.response != ResponseMode::afterStroke && row.input.has_value() && sameKey (*row.input, event))
            return (int) r;
    }

    return std::nullopt;
}

void MidiTranslationEngine::respond (int row, const MidiMessageEvent& event)
{
    if (! model.isValidRow (row))
        return;

    const auto& mapping = model.rows[(size_t) row];

    // On the message thread, a press may come after its input went (it waited
    // for the batch, or for its turn): no release will ever end its note.
    if (effectiveNoteLength (mapping) == NoteLength::held && ! isToggleRelease (event) && isInputGone != nullptr
        && isInputGone (event.inputTag))
    {
        send (row, mapping.outputDevice, shapeOutputs (mapping, event, false));
        return;
    }

    respond (row, mapping, event);
}

void MidiTranslationEngine::respond (int row, const Mapping& mapping, const MidiMessageEvent& event)
{
    if (mapping.setlistAction.has_value())
    {
        // Only ever on the message thread (answerAtOnce leaves these rows to it); a press acts, its release does not.
        if (! isToggleRelease (event))
        {
            pendingSetlistAction = mapping.setlistAction;
            tell (row, RowActivity::sent);
        }

        return;
    }

    const juce::ScopedLock sl (*stateLock);

    if (readsRelative (mapping))
    {
        respondRelative (row, mapping, event, event.hasDataValue ? relativeSteps (mapping.inputMode, event.dataValue) : 0);
        return;
    }

    if (effectiveNoteLength (mapping) == NoteLength::held)
    {
        hold (row, mapping, event);
        return;
    }

    const auto output = shapeOutputs (mapping, event, isToggledOn (row));

    if (mapping.pickup && pickupApplies (mapping) && ! pickedUp (row, mapping, output))
        return;

    send (row, mapping.outputDevice, output);
}

void MidiTranslationEngine::hold (int row, const Mapping& mapping, const MidiMessageEvent& event)
{
    const juce::ScopedLock sl (*stateLock);

    if (isToggleRelease (event))
    {
        endHeldNote (row);
        return;
    }

    const auto output = shapeOutputs (mapping, event, false);

    if (output.messages.empty())
        return;

    if (heldNotes.isSounding (row))
    {
        // A controller that is still up keeps its note; a note pressed again starts it again.
        if (event.type != MidiMessageType::Note)
            return;

        endHeldNote (row);
    }

    const juce::ScopedValueSetter<juce::String> destination (sendingDevice, mapping.outputDevice);
    heldNotes.start (row, output.messages.front(), mapping.outputDevice, event);
    sendLatched (output.messages.front());
    tell (row, RowActivity::noteStarted);
}

std::optional<int> MidiTranslationEngine::findHeldRowReleasedBy (const MidiMessageEvent& event) const
{
    if (! isToggleRelease (event))
        return std::nullopt;

    const juce::ScopedLock sl (*stateLock);

    for (size_t r = 0; r < model.rows.size(); ++r)
    {
        const auto& row = model.rows[r];

        if (heldNotes.isSounding ((int) r) && row.response == ResponseMode::afterStroke && row.input.has_value()
            && sameKey (*row.input, event))
            return (int) r;
    }

    return std::nullopt;
}

void MidiTranslationEngine::follow (int row, MidiMessageEvent event)
{
    if (row < 0 || row >= (int) followStates.size())
        return;

    const auto now = followClock();
    auto& state = followStates[(size_t) row];

    if (! state.hasSent || now - state.lastSent >= followIntervalMilliseconds)
    {
        // The row has been quiet for an interval: this value goes out now, and
        // whatever was waiting is older than it.
        state.waiting = false;
        state.hasSent = true;
        state.lastSent = now;
        respond (row, event);
        return;
    }

    state.value = std::move (event);

    if (! state.waiting)
    {
        state.waiting = true;
        startFollowTimer (now);
    }
}

void MidiTranslationEngine::startFollowTimer (double now)
{
    bool any = false;
    double soonest = 0.0;

    for (const auto& state : followStates)
    {
        if (! state.waiting)
            continue;

        const auto due = state.lastSent + followIntervalMilliseconds;

        if (! any || due < soonest)
            soonest = due;

        any = true;
    }

    if (! any)
    {
        followTimer->stop();
        return;
    }

    // A running countdown that ends no later than this one serves it as well.
    if (followTimer->isRunning() && followDeadline <= soonest)
        return;

    followDeadline = soonest;
    followTimer->startPrecise (juce::jmax (0.0, soonest - now));
}

void MidiTranslationEngine::runFollow()
{
    const juce::ScopeGuard afterwards { [this] { fireSetlistAction(); } };
    followTimer->stop();
    const auto now = followClock();

    for (size_t r = 0; r < followStates.size(); ++r)
    {
        auto& state = followStates[r];

        if (! state.waiting || now - state.lastSent < followIntervalMilliseconds)
            continue;

        state.waiting = false;
        state.lastSent = now;

        // A row switched back to After the stroke meanwhile drops its waiting value.
        if (model.isValidRow ((int) r) && model.rows[r].response != ResponseMode::afterStroke)
            respond ((int) r, state.value);
    }

    startFollowTimer (now);
}

void MidiTranslationEngine::carryNotesOver()
{
    const juce::ScopedLock sl (*stateLock);

    for (auto& toggle : toggles)
        endToggle (toggle);

    heldNotes.forgetEndedCarried();

    for (const auto& release : heldNotes.carryAll())
        sendRelease (release);

    carriedNotes.store (heldNotes.anyCarried(), std::memory_order_release);
}

bool MidiTranslationEngine::endCarriedNote (const MidiMessageEvent& release)
{
    const juce::ScopedLock sl (*stateLock);
    const auto ended = heldNotes.takeCarriedReleasedBy (release);

    if (ended.has_value())
        sendRelease (*ended);

    return ended.has_value();
}

void MidiTranslationEngine::sendRelease (const HeldNotes::Release& release)
{
    // On the output the note was started on; no row of today's owns it, so no row hears of it.
    const juce::ScopedValueSetter<juce::String> destination (sendingDevice, release.device);
    sendLatched (release.noteOff);
}

void MidiTranslationEngine::learnClicked (int row)
{
    endGesture();
    model.toggleLearning (row);
    refresh();
}

void MidiTranslationEngine::stopLearning()
{
    endGesture();
    model.stopLearning();
    refresh();
}

void MidiTranslationEngine::endGesture() noexcept
{
    strokeCaptureActive = false;
    strokeRow = -1;
    lastStrokeTime = 0;
}

void MidiTranslationEngine::selectedRowChanged (int row)
{
    model.setSelectedRow (row);
    refresh();

    if (! selectToSend || onOutputMessage == nullptr || ! model.isValidRow (row))
        return;

    const auto& mapping = model.rows[(size_t) row];

    // Selecting a row that switches songs does not switch them.
    if (mapping.setlistAction.has_value())
        return;

    send (row, mapping.outputDevice, shapeOutputs (mapping, makeSelectToSendEvent (mapping), isToggledOn (row)));
}

std::optional<int> MidiTranslationEngine::getStrokeRow() const noexcept
{
    if (! strokeCaptureActive || strokeRow < 0)
        return std::nullopt;

    return strokeRow;
}

void MidiTranslationEngine::fireSetlistAction()
{
    if (const auto action = std::exchange (pendingSetlistAction, std::nullopt); action.has_value() && onSetlistAction != nullptr)
        onSetlistAction (*action);
}

void MidiTranslationEngine::refresh()
{
    updateAnswering();

    if (onRefresh != nullptr)
        onRefresh();
}

void MidiTranslationEngine::tell (int row, RowActivity activity)
{
    if (onRowActivity != nullptr)
        onRowActivity (row, activity);
}

void MidiTranslationEngine::save()
{
    if (onSave != nullptr)
        onSave();
}

} // namespace velmarr
