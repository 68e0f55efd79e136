#include "MidiTranslationEngine.h"

namespace velmarr
{

namespace
{
    int limit (int value, int lowest, int highest)
    {
        return value < lowest ? lowest : (value > highest ? highest : value);
    }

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
    bool isReleasedNote (const MidiMessageEvent& event)
    {
        return event.type == MidiMessageType::Note && ! isNoteOnWithVelocity (event.message);
    }

    /** Whether the batch also holds a press of the key that this event releases. */
    bool releasesAPressOfTheBatch (const std::vector<MidiMessageEvent>& events, size_t index)
    {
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

std::optional<TranslationMatch> findBestMatch (const std::vector<Mapping>& rows,
                                               const std::vector<MidiMessageEvent>& events)
{
    int bestScore = -1;
    int bestRow = -1;
    size_t bestEvent = 0;

    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& event = events[i];
        const auto score = 1000 * matchPriority (event.type) + (int) i;

        // Only a strictly higher score can win, and the first matching row takes it.
        if (score <= bestScore)
            continue;

        // A quick tap (press and release within one batch) translates its press:
        // the release would send only a Note Off, or nothing for a controller or
        // program output, and the hit would be lost.
        if (releasesAPressOfTheBatch (events, i))
            continue;

        for (size_t r = 0; r < rows.size(); ++r)
        {
            const auto& input = rows[r].input;

            if (input.has_value() && sameKey (*input, event))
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

std::vector<juce::MidiMessage> buildOutputs (const Mapping& row, const MidiMessageEvent& event)
{
    if (! row.input.has_value() || ! sameKey (*row.input, event))
        return {};

    const auto& output = row.output;
    const auto nibble = limit (output.channel, 1, 16) - 1;
    const auto value = limit (event.hasDataValue ? event.dataValue : output.value, 0, 127);
    const auto released = event.type == MidiMessageType::Note && ! isNoteOnWithVelocity (event.message);
    const auto fromInput = row.valueMode == OutputValueMode::InputValue;

    switch (output.type)
    {
        case MidiMessageType::Note:
        {
            const auto note = limit (output.value, 0, 127);

            if (released)
                return { channelMessage (0x80, nibble, note, 0) };

            return { channelMessage (0x90, nibble, note, value) };
        }

        case MidiMessageType::CC:
        {
            if (released)
                return {};

            if (fromInput)
            {
                const auto controller = event.type == MidiMessageType::CC ? limit (event.value, 1, 127)
                                                                          : limit (output.value, 1, 127);
                return { channelMessage (0xB0, nibble, controller, value) };
            }

            return { channelMessage (0xB0, nibble, limit (output.value, 1, 127), limit (output.value, 0, 127)) };
        }

        case MidiMessageType::PC:
        {
            if (released)
                return {};

            const auto number = fromInput ? event.value : output.value;
            return { channelMessage (0xC0, nibble, limit (number, 1, 128) - 1) };
        }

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

    event.dataValue = clampValue (row.output.type, row.output.value);
    event.hasDataValue = true;

    // A pressed note, so that the row's note output sends a Note On rather than a release.
    if (event.type == MidiMessageType::Note)
        event.message = channelMessage (0x90, limit (event.channel - 1, 0, 15), event.value, 127);

    return event;
}

//==============================================================================
MidiTranslationEngine::MidiTranslationEngine (std::unique_ptr<BatchTimer> timer, Clock clockToUse)
    : batchTimer (timer != nullptr ? std::move (timer) : std::make_unique<JuceBatchTimer>()),
      clock (clockToUse != nullptr ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounter(); }))
{
    batchTimer->onTimeout = [this] { runBatch(); };
}

MidiTranslationEngine::~MidiTranslationEngine()
{
    batchTimer->stop();
    batchTimer->onTimeout = nullptr;
}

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

    if (matched)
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
        model.selectedRow = *matchedRow;

    refresh();

    if (strokeChanged)
        save();
}

void MidiTranslationEngine::runBatch()
{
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
    batchEvents.clear();

    if (! match.has_value())
        return;

    for (const auto& message : buildOutputs (model.rows[(size_t) match->row], match->event))
        onOutputMessage (message);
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

    for (const auto& message : buildOutputs (mapping, makeSelectToSendEvent (mapping)))
        onOutputMessage (message);
}

std::optional<int> MidiTranslationEngine::getStrokeRow() const noexcept
{
    if (! strokeCaptureActive || strokeRow < 0)
        return std::nullopt;

    return strokeRow;
}

void MidiTranslationEngine::refresh()
{
    if (onRefresh != nullptr)
        onRefresh();
}

void MidiTranslationEngine::save()
{
    if (onSave != nullptr)
        onSave();
}

} // namespace velmarr
