/*
 * Turns classified incoming MIDI events into output messages for the mapping rows, and learns new
 * inputs into rows. handleIncomingEvent is the single entry: an event that is neither on a
 * listened channel nor matched by a row goes to onPassThrough, and a learning row may first
 * capture it into its stroke. An event taken by an At once row is shaped by shapeOutputs and sent
 * immediately, and one taken by a Follow row is rate-limited through followStates and the follow
 * timer. Anything else that matches is queued in pendingEvents until the batch timer fires or the
 * queue fills, and then findBestMatch picks one event to translate. Per-row toggle state records
 * latched notes and their output so they can be ended later.
 */
#include "MidiTranslationEngine.h"

namespace velmarr
{

namespace
{
    // Clamps to the inclusive range lowest..highest.
    int limit (int value, int lowest, int highest)
    {
        return value < lowest ? lowest : (value > highest ? highest : value);
    }

    // Joins the status and channel nibbles, so 0xC0 with channel nibble 2 is a Program Change on
    // channel 3. Data bytes are masked to seven bits, so a stray high bit cannot reach the status
    // byte.
    juce::MidiMessage channelMessage (int statusNibble, int channelNibble, int data1)
    {
        return juce::MidiMessage (statusNibble | channelNibble, data1 & 0x7F, 0.0);
    }

    juce::MidiMessage channelMessage (int statusNibble, int channelNibble, int data1, int data2)
    {
        return juce::MidiMessage (statusNibble | channelNibble, data1 & 0x7F, data2 & 0x7F, 0.0);
    }
}

namespace
{
    // Judged only by the raw message. A built note event carries a default message, so it counts
    // as released here even when its data value is above 0.
    bool isReleasedNote (const MidiMessageEvent& event)
    {
        return event.type == MidiMessageType::Note && ! isNoteOnWithVelocity (event.message);
    }

    /** Whether the batch also holds a press of the key that this event releases. */
    bool releasesAPressOfTheBatch (const std::vector<MidiMessageEvent>& events, size_t index)
    {
        // Every other event in the batch is checked, so a press that comes before or after the
        // release both count.
        const auto& release = events[index];

        if (! isReleasedNote (release))
            return false;

        for (size_t j = 0; j < events.size(); ++j)
            if (j != index && events[j].type == MidiMessageType::Note && ! isReleasedNote (events[j])
                && sameKey (events[j], release))
                return true;

        return false;
    }
}

bool isContinuousInput (MidiMessageType type)
{
    return type == MidiMessageType::CC || type == MidiMessageType::PitchBend || type == MidiMessageType::Aftertouch
           || type == MidiMessageType::PolyAftertouch;
}

// A Follow row with no input, or with a note or program input, falls back to atOnce, because there
// is no stream of values to thin out.
ResponseMode effectiveResponse (const Mapping& row)
{
    if (row.response == ResponseMode::follow && ! (row.input.has_value() && isContinuousInput (row.input->type)))
        return ResponseMode::atOnce;

    return row.response;
}

// Starts at -1 so the first matching event wins. With an empty batch or no matching row the
// function returns nothing.
std::optional<TranslationMatch> findBestMatch (const std::vector<Mapping>& rows,
                                               const std::vector<MidiMessageEvent>& events)
{
    int bestScore = -1;
    int bestRow = -1;
    size_t bestEvent = 0;

    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& event = events[i];
        // Later events of the same type score higher by their index. For example, two CC events at
        // indices 2 and 5 give the one at index 5 a score 3 higher, so the later one wins.
        const auto score = 1000 * matchPriority (event.type) + (int) i;

        // Only a strictly higher score can win, and the first matching row takes it.
        if (score <= bestScore)
            continue;

        // A quick tap (press and release within one batch) translates its press:
        // the release would send only a Note Off, or nothing for a controller or
        // program output, and the hit would be lost.
        if (releasesAPressOfTheBatch (events, i))
            continue;

        // Only After the stroke rows take part here; the others were served as the event arrived.
        // The break keeps the lowest matching row.
        for (size_t r = 0; r < rows.size(); ++r)
        {
            const auto& input = rows[r].input;

            if (rows[r].response == ResponseMode::afterStroke && input.has_value() && sameKey (*input, event))
            {
                bestScore = score;
                bestRow = (int) r;
                bestEvent = i;
                break;
            }
        }
    }

    if (bestRow < 0)
        return std::nullopt;

    return TranslationMatch { bestRow, events[bestEvent] };
}

// Out-of-range arguments are clamped first. Example: value 64 over 0..100 gives scaled 6400 and
// rounded (12800 + 127) / 254 = 50, which is 50.39 rounded to the nearest.
int scaleToRange (int value, int low, int high) noexcept
{
    value = limit (value, 0, 127);
    low = limit (low, 0, 127);
    high = limit (high, 0, 127);

    // Rounded to the nearest: with 127 as divisor a quotient never ends in exactly one half.
    const auto scaled = (high - low) * value;
    // Integer division truncates toward zero, so a negative product (low above high) adds -127 to
    // round symmetrically. Example: 100..0 with value 64 gives -50, and the result is 50.
    const auto rounded = (2 * scaled + (scaled >= 0 ? 127 : -127)) / 254;
    return low + rounded;
}

// A CC event without a data value never counts as a release.
bool isToggleRelease (const MidiMessageEvent& event)
{
    if (event.type == MidiMessageType::Note)
        return ! isNoteOnWithVelocity (event.message);

    return event.type == MidiMessageType::CC && event.hasDataValue && event.dataValue == 0;
}

RowOutput shapeOutputs (const Mapping& row, const MidiMessageEvent& event, bool toggledOn)
{
    if (! row.input.has_value() || ! sameKey (*row.input, event))
        return {};

    const auto& output = row.output;
    const auto& shaping = row.shaping;
    // Output channel 1..16 becomes the nibble 0..15.
    const auto nibble = limit (output.channel, 1, 16) - 1;
    // An event without a data value takes the row's own output value as its input value.
    const auto inputValue = limit (event.hasDataValue ? event.dataValue : output.value, 0, 127);
    const auto released = event.type == MidiMessageType::Note && ! isNoteOnWithVelocity (event.message);
    const auto fromInput = row.valueMode == OutputValueMode::InputValue;
    // A program change output never toggles, even when the row's toggle flag is set.
    const auto toggles = shaping.toggle && output.type != MidiMessageType::PC;

    // The data byte of a value taken from the input: the fixed one if the row has
    // it, else the input's, scaled onto the row's range.
    const auto shapedValue = shaping.fixedData.has_value()
                                 ? limit (*shaping.fixedData, 0, 127)
                                 : scaleToRange (inputValue, shaping.rangeLow, shaping.rangeHigh);

    // Letting go of a toggle row's control sends nothing and leaves the toggle as it is, so only
    // presses flip it.
    if (toggles && isToggleRelease (event))
        return {};

    RowOutput result;

    switch (output.type)
    {
        case MidiMessageType::Note:
        {
            const auto note = limit (output.value, 0, 127);

            // On a press, a note that is on is ended with a Note Off, and otherwise it starts with
            // a velocity of at least 1 so it is never read as a release. Both are latched, so no
            // automatic Note Off follows.
            if (toggles)
            {
                result.flipsToggle = true;

                if (toggledOn)
                    result.messages = { channelMessage (0x80, nibble, note, 0) };
                else
                    result.messages = { channelMessage (0x90, nibble, note, juce::jmax (1, shapedValue)) };

                result.latched = true;
                return result;
            }

            // A released input ends the row's note with velocity 0.
            if (released)
                return { { channelMessage (0x80, nibble, note, 0) } };

            // A shaped velocity never turns a press into a release.
            const auto shapesVelocity = shaping.fixedData.has_value() || shaping.hasRange();
            const auto velocity = shapesVelocity ? juce::jmax (1, shapedValue) : inputValue;
            return { { channelMessage (0x90, nibble, note, velocity) } };
        }

        case MidiMessageType::CC:
        {
            if (released)
                return {};

            // The input's controller number passes through only when the row takes its value from
            // the input, the input is a CC, and the row does not force its own number. It is kept
            // in 1..127.
            const auto controller = fromInput && event.type == MidiMessageType::CC && ! shaping.numberFromRow
                                        ? limit (event.value, 1, 127)
                                        : limit (output.value, 1, 127);

            if (toggles)
            {
                result.flipsToggle = true;
                // Turning on sends the fixed value or the range top, and turning off sends the
                // range bottom.
                const auto high = shaping.fixedData.value_or (shaping.rangeHigh);
                result.messages = { channelMessage (0xB0, nibble, controller, toggledOn ? shaping.rangeLow : high) };
                return result;
            }

            if (fromInput)
                return { { channelMessage (0xB0, nibble, controller, shapedValue) } };

            // In fixed-value mode the data byte is the row's fixed data if set, else the row's
            // output value.
            const auto value = shaping.fixedData.has_value() ? limit (*shaping.fixedData, 0, 127) : limit (output.value, 0, 127);
            return { { channelMessage (0xB0, nibble, controller, value) } };
        }

        case MidiMessageType::PC:
        {
            if (released)
                return {};

            // Program numbers 1..128 become the wire values 0..127, so a row value of 1 sends
            // program 0.
            const auto number = fromInput ? event.value : output.value;
            return { { channelMessage (0xC0, nibble, limit (number, 1, 128) - 1) } };
        }

        // These output types produce nothing.
        case MidiMessageType::SysEx:
        case MidiMessageType::PitchBend:
        case MidiMessageType::PolyAftertouch:
        case MidiMessageType::Aftertouch:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop:
            break;
    }

    return {};
}

// With the toggle treated as off, a toggle row returns its switch-on message. The flip and latch
// flags are dropped.
std::vector<juce::MidiMessage> buildOutputs (const Mapping& row, const MidiMessageEvent& event)
{
    return shapeOutputs (row, event, false).messages;
}

// Without an input, the event keeps its defaults, and shapeOutputs then returns nothing because
// the row has no input to match.
MidiMessageEvent makeSelectToSendEvent (const Mapping& row)
{
    MidiMessageEvent event;

    if (row.input.has_value())
    {
        event.type = row.input->type;
        event.value = row.input->value;
        event.channel = row.input->channel;
        event.signature = row.input->signature;
    }

    // The data value is the output's own value, clamped to the output type's range.
    event.dataValue = clampValue (row.output.type, row.output.value);
    event.hasDataValue = true;

    // A pressed note, so that the row's note output sends a Note On rather than a release.
    if (event.type == MidiMessageType::Note)
        event.message = channelMessage (0x90, limit (event.channel - 1, 0, 15), event.value, 127);

    return event;
}

//==============================================================================
MidiTranslationEngine::MidiTranslationEngine (std::unique_ptr<BatchTimer> timer, Clock clockToUse,
                                              std::unique_ptr<BatchTimer> followTimerToUse, PreciseClock followClockToUse)
    : batchTimer (timer != nullptr ? std::move (timer) : std::make_unique<JuceBatchTimer>()),
      clock (clockToUse != nullptr ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounter(); })),
      followTimer (followTimerToUse != nullptr ? std::move (followTimerToUse) : std::make_unique<JuceBatchTimer>()),
      followClock (followClockToUse != nullptr ? std::move (followClockToUse)
                                               : PreciseClock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    // The timers call back into the engine; the destructor clears these callbacks before the
    // timers are destroyed.
    batchTimer->onTimeout = [this] { runBatch(); };
    followTimer->onTimeout = [this] { runFollow(); };
}

MidiTranslationEngine::~MidiTranslationEngine()
{
    // Stopping first means no timeout can fire during destruction.
    batchTimer->stop();
    batchTimer->onTimeout = nullptr;
    followTimer->stop();
    followTimer->onTimeout = nullptr;
}

// SysEx and clock messages carry no channel, so they pass the channel filter. Any channel outside
// 1..16 is never listened to.
bool MidiTranslationEngine::isListened (const MidiMessageEvent& event) const noexcept
{
    if (event.type == MidiMessageType::SysEx || event.type == MidiMessageType::ClockStart
        || event.type == MidiMessageType::ClockStop)
        return true;

    return event.channel >= 1 && event.channel <= 16 && listeningChannels[(size_t) event.channel - 1];
}

void MidiTranslationEngine::handleIncomingEvent (MidiMessageEvent event, bool passedThrough)
{
    const auto listened = isListened (event);
    // Looked up before learning can change the rows' inputs.
    const auto matchedRow = model.findRowByInput (event);
    const auto matched = matchedRow.has_value();

    // Events on unlistened channels still count when a row takes them.
    if (! listened && ! matched)
    {
        if (! passedThrough && onPassThrough != nullptr)
            onPassThrough (event);

        return;
    }

    const auto now = clock();
    bool startedStroke = false, extendedStroke = false;

    // The unsigned difference survives counter wraparound. For example, last 4294967000 and now
    // 200 give 496, which is past the window, so a new gesture starts.
    if (strokeCaptureActive && (juce::int32) (now - lastStrokeTime) <= strokeWindowMilliseconds)
    {
        // The gesture goes on: every message extends its window.
        lastStrokeTime = now;

        if (model.isValidRow (strokeRow))
        {
            const auto& stroke = model.rows[(size_t) strokeRow].stroke;
            const auto sizeBefore = stroke.size();
            model.addStrokeMessage (strokeRow, event);
            // Counts as extended only when the stroke actually grew.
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
            // Gives back the row that took the message, or nothing; a captured message opens a new
            // gesture on that row.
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

    // Found after learning, which may have cleared a row's input.
    const auto respondingRow = matched ? findRespondingRow (event) : std::nullopt;

    if (respondingRow.has_value())
    {
        // Follow rows are rate-limited; every other responding row sends at once.
        if (effectiveResponse (model.rows[(size_t) *respondingRow]) == ResponseMode::follow)
            follow (*respondingRow, std::move (event));
        else
            send (*respondingRow, event);
    }
    else if (matched)
    {
        // A matched event that no At once or Follow row takes waits for the batch, and each
        // arrival restarts the batch countdown.
        pendingEvents.push_back (std::move (event));

        // A full batch closes immediately instead of waiting for a pause.
        if (pendingEvents.size() >= maximumBatchEvents)
            runBatch();
        else
            batchTimer->start (batchIntervalMilliseconds);
    }
    else if (! passedThrough && onPassThrough != nullptr)
    {
        onPassThrough (event);
    }

    // Every message learned into a row is a change worth keeping, not only the first.
    const auto strokeChanged = startedStroke || extendedStroke;

    // While a row is learning, the selection is left alone.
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
    batchTimer->stop();

    batchEvents.clear();
    // The swap leaves pendingEvents empty, so events arriving while this batch is sent start the
    // next batch.
    batchEvents.swap (pendingEvents);

    if (batchEvents.empty())
        return;

    // Without an output callback, the batch is discarded untranslated.
    if (onOutputMessage == nullptr)
    {
        batchEvents.clear();
        return;
    }

    const auto match = findBestMatch (model.rows, batchEvents);
    batchEvents.clear();

    if (! match.has_value())
        return;

    send (match->row, match->event);
}

void MidiTranslationEngine::send (int row, const RowOutput& output)
{
    // sendingDevice names the row's output only while the callbacks run, and the setter restores
    // the previous value afterwards.
    const juce::ScopedValueSetter<juce::String> destination (sendingDevice, model.isValidRow (row)
                                                                                ? model.rows[(size_t) row].outputDevice
                                                                                : juce::String());

    // Any flip clears the recorded note and notes the device, so a turned-off toggle never keeps a
    // stale note.
    if (output.flipsToggle && row >= 0 && row < (int) toggles.size())
    {
        auto& toggle = toggles[(size_t) row];
        toggle.on = ! toggle.on;
        toggle.note = -1;
        toggle.device = sendingDevice;

        // Only a latched Note On being turned on records its key and channel. CC toggles keep note
        // -1.
        if (toggle.on && output.latched && ! output.messages.empty())
        {
            toggle.note = output.messages.front().getNoteNumber();
            toggle.channel = output.messages.front().getChannel();
        }
    }

    for (const auto& message : output.messages)
    {
        if (output.latched)
            sendLatched (message);
        else if (onOutputMessage != nullptr)
            onOutputMessage (message);
    }
}

// Without a latched callback, latched messages fall back to the ordinary output.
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

        // The first non-After-the-stroke row whose input matches wins, which is the lowest such
        // row.
        if (row.response != ResponseMode::afterStroke && row.input.has_value() && sameKey (*row.input, event))
            return (int) r;
    }

    return std::nullopt;
}

void MidiTranslationEngine::send (int row, const MidiMessageEvent& event)
{
    if (! model.isValidRow (row))
        return;

    send (row, shapeOutputs (model.rows[(size_t) row], event, isToggledOn (row)));
}

void MidiTranslationEngine::follow (int row, MidiMessageEvent event)
{
    // A row outside the follow table is ignored.
    if (row < 0 || row >= (int) followStates.size())
        return;

    const auto now = followClock();
    auto& state = followStates[(size_t) row];

    // Example: with the last send at 100.0 ms, an event at 103.0 waits until 105.0, while an event
    // at 106.0 goes out at once.
    if (! state.hasSent || now - state.lastSent >= followIntervalMilliseconds)
    {
        // The row has been quiet for an interval: this value goes out now, and
        // whatever was waiting is older than it.
        state.waiting = false;
        state.hasSent = true;
        state.lastSent = now;
        send (row, event);
        return;
    }

    // A newer value replaces the waiting one, so only the latest leaves at the deadline.
    state.value = std::move (event);

    // Only the first waiting value schedules the timer; later ones reuse its deadline.
    if (! state.waiting)
    {
        state.waiting = true;
        startFollowTimer (now);
    }
}

// Finds the earliest deadline among all waiting rows and stops the timer when none is waiting.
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
    // An overdue deadline gives a zero delay rather than a negative one.
    followTimer->startPrecise (juce::jmax (0.0, soonest - now));
}

void MidiTranslationEngine::runFollow()
{
    followTimer->stop();
    const auto now = followClock();

    for (size_t r = 0; r < followStates.size(); ++r)
    {
        auto& state = followStates[r];

        // Rows not yet due stay waiting for the rescheduled timer.
        if (! state.waiting || now - state.lastSent < followIntervalMilliseconds)
            continue;

        state.waiting = false;
        // The send time restarts the row's interval even when the value is dropped.
        state.lastSent = now;

        // A row switched back to After the stroke meanwhile drops its waiting value.
        if (model.isValidRow ((int) r) && model.rows[r].response != ResponseMode::afterStroke)
            send ((int) r, state.value);
    }

    // Reschedules the timer for the rows that are still waiting.
    startFollowTimer (now);
}

bool MidiTranslationEngine::isToggledOn (int row) const noexcept
{
    return row >= 0 && row < (int) toggles.size() && toggles[(size_t) row].on;
}

// A Note Off is sent only for a latched note that is on. The state is then reset, which also
// clears its device.
void MidiTranslationEngine::endToggle (ToggleState& toggle)
{
    // A latched note ends on the output it was started on.
    const juce::ScopedValueSetter<juce::String> destination (sendingDevice, toggle.device);

    if (toggle.on && toggle.note >= 0)
        sendLatched (juce::MidiMessage::noteOff (toggle.channel, toggle.note, (juce::uint8) 0));

    toggle = {};
}

void MidiTranslationEngine::releaseLatchedNotes()
{
    // Only toggles with a latched note are ended; controller toggles stay on.
    for (auto& toggle : toggles)
        if (toggle.note >= 0)
            endToggle (toggle);
}

void MidiTranslationEngine::reconcileToggles()
{
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& toggle = toggles[i];

        if (! toggle.on)
            continue;

        // A toggle past the end of the rows has lost its row and is ended.
        if (i >= model.rows.size())
        {
            endToggle (toggle);
            continue;
        }

        const auto& row = model.rows[i];
        const auto& output = row.output;
        const auto stillToggles = row.shaping.toggle && output.type != MidiMessageType::PC;
        // A controller toggle still matches any CC output. A latched note must match the row's
        // note number and channel exactly.
        const auto sameSound = toggle.note < 0
                                   ? output.type == MidiMessageType::CC
                                   : output.type == MidiMessageType::Note && output.value == toggle.note
                                         && output.channel == toggle.channel;

        // A row that stops toggling, changes what it sends, or moves to another output ends its
        // toggle.
        if (! stillToggles || ! sameSound || row.outputDevice != toggle.device)
            endToggle (toggle);
    }
}

void MidiTranslationEngine::learnClicked (int row)
{
    // Ending the gesture first means the next learned message starts a fresh gesture.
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

    // The selection is stored and redrawn even when nothing is sent.
    if (! selectToSend || onOutputMessage == nullptr || ! model.isValidRow (row))
        return;

    const auto& mapping = model.rows[(size_t) row];
    // This goes through shapeOutputs with the toggle state, so selecting a toggle row flips it
    // just as a press would.
    send (row, shapeOutputs (mapping, makeSelectToSendEvent (mapping), isToggledOn (row)));
}

std::optional<int> MidiTranslationEngine::getStrokeRow() const noexcept
{
    // Between gestures, or before any row took a message, there is no stroke row.
    if (! strokeCaptureActive || strokeRow < 0)
        return std::nullopt;

    return strokeRow;
}

void MidiTranslationEngine::refresh()
{
    // Without a callback, a refresh does nothing.
    if (onRefresh != nullptr)
        onRefresh();
}

void MidiTranslationEngine::save()
{
    // Without a callback, a save does nothing.
    if (onSave != nullptr)
        onSave();
}

} // namespace velmarr
