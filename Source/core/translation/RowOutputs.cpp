/*
 * Turns a matched row and its triggering input into the MIDI messages to send. findBestMatch picks
 * which row and event of a batch are translated, and effectiveResponse and readsRelative decide
 * how a row is paced and read. shapeOutputs builds an absolute row's messages, applying fixed
 * data, range scaling and toggles. shapeRelativeOutputs takes a value the caller has already
 * computed. buildOutputs and makeSelectToSendEvent reuse shapeOutputs for callers without toggle
 * state or without a real input.
 */
#include "translation/RowOutputs.h"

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
        // Data bytes are masked to 7 bits and the channel nibble is OR'd into the status, so
        // callers pass a channel of 0..15.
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

        // Scans the whole batch: a press of the same key anywhere in it, before or after the
        // release, counts.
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

ResponseMode effectiveResponse (const Mapping& row)
{
    // Every step of an endless encoder counts: none may be dropped for pacing.
    if (row.response == ResponseMode::follow && readsRelative (row))
        return ResponseMode::atOnce;

    // Follow pacing applies only to continuous inputs. Notes, program changes and rows without an
    // input respond at once.
    if (row.response == ResponseMode::follow && ! (row.input.has_value() && isContinuousInput (row.input->type)))
        return ResponseMode::atOnce;

    return row.response;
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
        // Priority dominates and later events break ties: priority 2 at index 0 scores 2000 and
        // beats priority 1 at index 5, which scores 1005.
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

            // Only rows that answer after the stroke compete here. When several rows share a key,
            // the lowest index wins.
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

int scaleToRange (int value, int low, int high) noexcept
{
    value = limit (value, 0, 127);
    low = limit (low, 0, 127);
    high = limit (high, 0, 127);

    // Rounded to the nearest: with 127 as divisor a quotient never ends in exactly one half.
    const auto scaled = (high - low) * value;
    // Maps 0 to low and 127 to high, rounding halves away from zero. With low 0, high 100 and
    // value 64, 6400 gives (12800 + 127) / 254 = 50. Reversed (low 100, high 0), the product is
    // -6400, giving -50 and a result of 50.
    const auto rounded = (2 * scaled + (scaled >= 0 ? 127 : -127)) / 254;
    return low + rounded;
}

bool isToggleRelease (const MidiMessageEvent& event)
{
    if (event.type == MidiMessageType::Note)
        return ! isNoteOnWithVelocity (event.message);

    // A controller counts as a release only at data value 0; other input types never do.
    return event.type == MidiMessageType::CC && event.hasDataValue && event.dataValue == 0;
}

RowOutput shapeOutputs (const Mapping& row, const MidiMessageEvent& event, bool toggledOn)
{
    if (! row.input.has_value() || ! sameKey (*row.input, event))
        return {};

    const auto& output = row.output;
    const auto& shaping = row.shaping;
    // Output channel 1..16 becomes status nibble 0..15, with out-of-range channels clamped.
    const auto nibble = limit (output.channel, 1, 16) - 1;
    // An input without a data byte uses the row's own output value instead.
    const auto inputValue = limit (event.hasDataValue ? event.dataValue : output.value, 0, 127);
    const auto released = event.type == MidiMessageType::Note && ! isNoteOnWithVelocity (event.message);
    const auto fromInput = row.valueMode == OutputValueMode::InputValue;
    // Program change outputs never toggle.
    const auto toggles = shaping.toggle && output.type != MidiMessageType::PC;

    // The data byte of a value taken from the input: the fixed one if the row has
    // it, else the input's, scaled onto the row's range.
    const auto shapedValue = shaping.fixedData.has_value()
                                 ? limit (*shaping.fixedData, 0, 127)
                                 : scaleToRange (inputValue, shaping.rangeLow, shaping.rangeHigh);

    // A toggle flips on presses only, so its release produces nothing and leaves the state
    // unchanged.
    if (toggles && isToggleRelease (event))
        return {};

    RowOutput result;

    switch (output.type)
    {
        case MidiMessageType::Note:
        {
            const auto note = limit (output.value, 0, 127);

            if (toggles)
            {
                result.flipsToggle = true;

                // When the toggle is already on, this sends a Note Off. When it is off, it sends a
                // Note On of at least velocity 1, since velocity 0 would read as a release.
                if (toggledOn)
                    result.messages = { channelMessage (0x80, nibble, note, 0) };
                else
                    result.messages = { channelMessage (0x90, nibble, note, juce::jmax (1, shapedValue)) };

                result.latched = true;
                return result;
            }

            // A released key sends a Note Off at velocity 0 for the row's note.
            if (released)
                return { { channelMessage (0x80, nibble, note, 0) } };

            // A shaped velocity never turns a press into a release.
            const auto shapesVelocity = shaping.fixedData.has_value() || shaping.hasRange();
            // Without shaping, the input's own velocity passes straight through.
            const auto velocity = shapesVelocity ? juce::jmax (1, shapedValue) : inputValue;
            return { { channelMessage (0x90, nibble, note, velocity) } };
        }

        case MidiMessageType::CC:
        {
            // A released note sends nothing to a controller output.
            if (released)
                return {};

            // The input's controller number is reused only when the value comes from the input,
            // the input is itself a controller, and the row does not fix the number. Numbers are
            // held to 1..127.
            const auto controller = fromInput && event.type == MidiMessageType::CC && ! shaping.numberFromRow
                                        ? limit (event.value, 1, 127)
                                        : limit (output.value, 1, 127);

            if (toggles)
            {
                result.flipsToggle = true;
                const auto high = shaping.fixedData.value_or (shaping.rangeHigh);
                // Example: with range 10..100 and no fixed data, a press while off sends 100 and a
                // press while on sends 10.
                result.messages = { channelMessage (0xB0, nibble, controller, toggledOn ? shaping.rangeLow : high) };
                return result;
            }

            if (fromInput)
                return { { channelMessage (0xB0, nibble, controller, shapedValue) } };

            // A fixed value from the row: fixedData if it is set, otherwise the output value.
            const auto value = shaping.fixedData.has_value() ? limit (*shaping.fixedData, 0, 127) : limit (output.value, 0, 127);
            return { { channelMessage (0xB0, nibble, controller, value) } };
        }

        case MidiMessageType::PC:
        {
            if (released)
                return {};

            const auto number = fromInput ? event.value : output.value;
            // Program numbers 1..128 become data bytes 0..127: program 1 sends 0, and anything
            // above 128 sends 127.
            return { { channelMessage (0xC0, nibble, limit (number, 1, 128) - 1) } };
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

RowOutput shapeRelativeOutputs (const Mapping& row, const MidiMessageEvent& event, int value)
{
    if (! row.input.has_value() || ! sameKey (*row.input, event))
        return {};

    const auto& output = row.output;
    const auto nibble = limit (output.channel, 1, 16) - 1;
    // The value comes from the caller and is only held to 0..127 here.
    value = limit (value, 0, 127);

    switch (output.type)
    {
        case MidiMessageType::Note:
            // A note gets a Note On with the value as its velocity, at least 1.
            return { { channelMessage (0x90, nibble, limit (output.value, 0, 127), juce::jmax (1, value)) } };

        case MidiMessageType::CC:
        {
            // As an absolute row's: the input's number when the value comes from the input.
            const auto fromInput = row.valueMode == OutputValueMode::InputValue;
            const auto controller = fromInput && ! row.shaping.numberFromRow ? event.value : output.value;
            return { { channelMessage (0xB0, nibble, limit (controller, 1, 127), value) } };
        }

        case MidiMessageType::PC:
            // The value is used directly as the program data byte.
            return { { channelMessage (0xC0, nibble, value) } };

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

bool readsRelative (const Mapping& row) noexcept
{
    // Only controller inputs read relative, whatever the mode says.
    return isRelative (row.inputMode) && row.input.has_value() && row.input->type == MidiMessageType::CC;
}

std::vector<juce::MidiMessage> buildOutputs (const Mapping& row, const MidiMessageEvent& event)
{
    // The toggle state is passed as off, so a toggle row yields its switching-on message.
    return shapeOutputs (row, event, false).messages.toVector();
}

MidiMessageEvent makeSelectToSendEvent (const Mapping& row)
{
    MidiMessageEvent event;

    // A row without an input leaves the event's key at its defaults, and shapeOutputs returns
    // nothing for such a row.
    if (row.input.has_value())
    {
        event.type = row.input->type;
        event.value = row.input->value;
        event.channel = row.input->channel;
        event.signature = row.input->signature;
    }

    // The data value is the row's output value passed through clampValue for the output type.
    event.dataValue = clampValue (row.output.type, row.output.value);
    event.hasDataValue = true;

    // A pressed note, so that the row's note output sends a Note On rather than a release.
    if (event.type == MidiMessageType::Note)
        event.message = channelMessage (0x90, limit (event.channel - 1, 0, 15), event.value, 127);

    return event;
}

} // namespace velmarr
