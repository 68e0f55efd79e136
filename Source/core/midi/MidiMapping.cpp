/*
 * Keeps the translation table: a fixed count of mapping rows, the selected row and the learning
 * row, plus free functions that bring outputs, shaping, feedback and whole rows into range. Rows
 * arrive through replaceRows or normalizeMapping. Learning fills a row in three steps:
 * captureLearnedMessage starts a stroke, addStrokeMessage adds the rest of the gesture, and
 * assignInputFromMessage picks the row's input. The set and apply methods edit listed rows and
 * skip indices out of range. Each row's learning flag is derived from learningRow, so every method
 * that changes learningRow then calls updateLearningFlags.
 */
#include "MidiMapping.h"

#include <algorithm>

namespace velmarr
{

namespace
{
    // Only these three types can be sent. The callers replace any other type: SysEx, pitch bend,
    // aftertouch or clock.
    bool isOutputType (MidiMessageType type)
    {
        return type == MidiMessageType::Note || type == MidiMessageType::CC || type == MidiMessageType::PC;
    }

    // Runs once the type is known to be sendable. The value is clamped to the type's range, so a
    // CC of 0 becomes 1 and a PC of 200 becomes 128. The channel goes into 1..16, and any SysEx
    // signature is dropped.
    void limitOutputFields (MidiMessageKey& output)
    {
        output.value = clampValue (output.type, output.value);
        output.channel = juce::jlimit (1, 16, output.channel);
        output.signature.clear();
    }
}

// An unsupported type is replaced before clamping, so a SysEx output with value 5000 ends as Note
// 60 rather than as a note clamped to 127.
void normalizeOutput (MidiMessageKey& output)
{
    if (! isOutputType (output.type))
    {
        output.type = MidiMessageType::Note;
        output.value = 60;
    }

    limitOutputFields (output);
}

// Each number is clamped on its own, and an empty fixedData stays empty. A rangeLow above
// rangeHigh is kept, because that order means an inverted range.
void normalizeShaping (OutputShaping& shaping)
{
    if (shaping.fixedData.has_value())
        shaping.fixedData = juce::jlimit (0, 127, *shaping.fixedData);

    shaping.rangeLow = juce::jlimit (0, 127, shaping.rangeLow);
    shaping.rangeHigh = juce::jlimit (0, 127, shaping.rangeHigh);
}

// onValue and offValue are clamped independently, so they may end up equal or swapped.
void normalizeFeedback (FeedbackSettings& feedback)
{
    feedback.device = feedback.device.trim();
    feedback.onValue = juce::jlimit (0, 127, feedback.onValue);
    feedback.offValue = juce::jlimit (0, 127, feedback.offValue);
}

// Unlike normalizeOutput, an unsupported output type here resets the whole output key to a
// default-constructed key rather than to Note 60. The learning flag is cleared because only
// learningRow decides it.
void normalizeMapping (Mapping& mapping)
{
    mapping.learning = false;
    normalizeShaping (mapping.shaping);
    normalizeFeedback (mapping.feedback);
    mapping.inputDevice = mapping.inputDevice.trim();

    if (! isOutputType (mapping.output.type))
        mapping.output = MidiMessageKey {};

    limitOutputFields (mapping.output);

    if (mapping.input.has_value())
        normalizeKey (*mapping.input);

    // An entry of 0 becomes 1 and 5000 becomes maximumEntry (1024). The step is left as it is.
    if (mapping.setlistAction.has_value())
        mapping.setlistAction->entry = juce::jlimit (1, SetlistAction::maximumEntry, mapping.setlistAction->entry);

    mapping.inputDataValue.reset();
    // An absolute row always gets speed 1. A relative row with speed 3 also gets 1, and one with
    // speed 4 keeps it.
    mapping.relativeSpeed = isRelative (mapping.inputMode) ? limitRelativeSpeed (mapping.relativeSpeed) : 1;
}

// Pickup needs an absolute input value passed straight to a CC output. A toggled row or a row with
// fixed data sends no input-driven controller value, so there is nothing to pick up.
bool pickupApplies (const Mapping& mapping)
{
    return ! isRelative (mapping.inputMode) && mapping.output.type == MidiMessageType::CC
           && mapping.valueMode == OutputValueMode::InputValue && ! mapping.shaping.toggle
           && ! mapping.shaping.fixedData.has_value();
}

// Only 2 and 4 survive: 3, 0 or 8 become 1.
int limitRelativeSpeed (int speed) noexcept
{
    return speed == 2 || speed == 4 ? speed : 1;
}

//==============================================================================
MidiTranslatorModel::MidiTranslatorModel()
{
    resetRows();
}

void MidiTranslatorModel::resetRows()
{
    // Every row goes back to a default mapping, selection returns to row 0 and learning ends.
    rows.assign ((size_t) mappingRowCount, Mapping {});
    selectedRow = 0;
    learningRow.reset();
    updateLearningFlags();
}

// Each incoming row gets its output, shaping, input key and stroke messages normalised, and its
// learning flag and inputDataValue cleared. Learning in progress ends, because the rows it
// referred to are gone.
void MidiTranslatorModel::replaceRows (std::vector<Mapping> newRows)
{
    // The table always has the same number of rows: a short list is padded with
    // default rows and extra rows are dropped.
    newRows.resize ((size_t) mappingRowCount);

    for (auto& row : newRows)
    {
        row.learning = false;
        normalizeOutput (row.output);
        normalizeShaping (row.shaping);

        if (row.input.has_value())
            normalizeKey (*row.input);

        row.inputDataValue.reset();

        for (auto& message : row.stroke)
            normalizeEvent (message);
    }

    rows = std::move (newRows);

    // The previous selection is kept when it still fits. With 127 rows, a selection of 200 becomes
    // 126.
    if (selectedRow < 0)
        selectedRow = 0;
    else if (selectedRow >= (int) rows.size())
        selectedRow = (int) rows.size() - 1;

    learningRow.reset();
    updateLearningFlags();
}

void MidiTranslatorModel::setSelectedRow (int row)
{
    // An out-of-range row leaves the current selection unchanged.
    if (isValidRow (row))
        selectedRow = row;
}

void MidiTranslatorModel::startLearning (int row)
{
    if (! isValidRow (row))
        return;

    // Starting to learn also selects the row, so the table shows where captured messages will go.
    selectedRow = row;
    learningRow = row;
    updateLearningFlags();
}

void MidiTranslatorModel::stopLearning()
{
    learningRow.reset();
    updateLearningFlags();
}

void MidiTranslatorModel::toggleLearning (int row)
{
    // Toggling the learning row stops learning, and toggling another valid row moves learning
    // there. An invalid row makes startLearning return early, so learning stays on the old row.
    if (learningRow == row)
        stopLearning();
    else
        startLearning (row);
}

void MidiTranslatorModel::updateLearningFlags()
{
    // At most one row ends up flagged: the one equal to learningRow, or none when it is empty.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].learning = learningRow.has_value() && *learningRow == (int) i;
}

std::optional<int> MidiTranslatorModel::captureLearnedMessage (MidiMessageEvent event)
{
    // Nothing changes when no valid row is learning or when isOverlongSysEx rejects the event's
    // key.
    if (! learningRow.has_value() || ! isValidRow (*learningRow) || isOverlongSysEx (event.key()))
        return std::nullopt;

    const auto row = *learningRow;
    auto& mapping = rows[(size_t) row];

    // The row's previous input, data value and stroke are wiped, so the event becomes the only
    // stroke message. The input stays empty until assignInputFromMessage picks one.
    mapping.input.reset();
    mapping.inputDataValue.reset();
    mapping.stroke.clear();

    normalizeEvent (event);
    mapping.stroke.push_back (std::move (event));

    // Learning advances row by row. A capture on row 5 moves learning and selection to row 6, and
    // a capture on the last row (126) ends learning.
    if (isValidRow (row + 1))
    {
        learningRow = row + 1;
        selectedRow = row + 1;
    }
    else
    {
        learningRow.reset();
    }

    updateLearningFlags();
    return row;
}

void MidiTranslatorModel::addStrokeMessage (int row, MidiMessageEvent event)
{
    if (! isValidRow (row))
        return;

    auto& stroke = rows[(size_t) row].stroke;

    // The cap is checked before anything else, so a stroke already holding 256 messages takes no
    // more.
    if (stroke.size() >= maximumStrokeMessages || isOverlongSysEx (event.key()))
        return;

    normalizeEvent (event);

    // Duplicates are compared after normalising and include the data value. A knob sending CC 7
    // with values 10 and 11 adds two messages; a repeated 10 is dropped.
    for (const auto& existing : stroke)
        if (sameMessage (existing, event))
            return;

    stroke.push_back (std::move (event));
}

// For each listed row, a stroke message with the same key as the event is preferred. Failing that,
// the first stroke message of the same type is used: event CC 7 on a row whose stroke holds Note
// 60 then CC 8 picks CC 8. Rows with no such message are left unchanged and uncounted. A row
// listed twice is assigned and counted twice.
int MidiTranslatorModel::assignInputFromMessage (const std::vector<int>& rowsToAssign, MidiMessageEvent event)
{
    normalizeEvent (event);
    int assigned = 0;

    for (const auto row : rowsToAssign)
    {
        if (! isValidRow (row))
            continue;

        auto& mapping = rows[(size_t) row];
        const MidiMessageEvent* chosen = nullptr;

        for (const auto& message : mapping.stroke)
        {
            if (sameKey (message, event))
            {
                chosen = &message;
                break;
            }
        }

        if (chosen == nullptr)
        {
            for (const auto& message : mapping.stroke)
            {
                if (message.type == event.type)
                {
                    chosen = &message;
                    break;
                }
            }
        }

        if (chosen == nullptr)
            continue;

        mapping.input = chosen->key();
        mapping.inputDataValue.reset();
        ++assigned;
    }

    // Learning stops when the learning row was in the list, even if that row got no input.
    if (learningRow.has_value()
        && std::find (rowsToAssign.begin(), rowsToAssign.end(), *learningRow) != rowsToAssign.end())
        stopLearning();

    return assigned;
}

bool MidiTranslatorModel::setFeedback (const std::vector<int>& rowsToChange, const FeedbackSettings& settings)
{
    // Normalising once before the loop makes the comparison meaningful. Passing settings that
    // differ only in untrimmed spaces from a row's current ones returns false.
    auto normalized = settings;
    normalizeFeedback (normalized);
    bool changed = false;

    for (const auto row : rowsToChange)
    {
        if (isValidRow (row) && rows[(size_t) row].feedback != normalized)
        {
            rows[(size_t) row].feedback = normalized;
            changed = true;
        }
    }

    return changed;
}

bool MidiTranslatorModel::setInputMode (const std::vector<int>& rowsToChange, InputMode mode)
{
    bool changed = false;

    for (const auto row : rowsToChange)
    {
        if (! isValidRow (row))
            continue;

        auto& mapping = rows[(size_t) row];
        // Switching to absolute forces speed 1. Switching between relative modes keeps the row's
        // current speed.
        const auto speed = isRelative (mode) ? mapping.relativeSpeed : 1;

        if (mapping.inputMode != mode || mapping.relativeSpeed != speed)
        {
            mapping.inputMode = mode;
            mapping.relativeSpeed = speed;
            changed = true;
        }
    }

    return changed;
}

bool MidiTranslatorModel::setRelativeSpeed (const std::vector<int>& rowsToChange, int speed)
{
    speed = limitRelativeSpeed (speed);
    bool changed = false;

    for (const auto row : rowsToChange)
    {
        // Absolute rows are skipped, so their speed stays 1.
        if (isValidRow (row) && isRelative (rows[(size_t) row].inputMode) && rows[(size_t) row].relativeSpeed != speed)
        {
            rows[(size_t) row].relativeSpeed = speed;
            changed = true;
        }
    }

    return changed;
}

bool MidiTranslatorModel::setPickup (const std::vector<int>& rowsToChange, bool pickup)
{
    bool changed = false;

    for (const auto row : rowsToChange)
    {
        if (isValidRow (row) && rows[(size_t) row].pickup != pickup)
        {
            rows[(size_t) row].pickup = pickup;
            changed = true;
        }
    }

    return changed;
}

void MidiTranslatorModel::clearRows (const std::vector<int>& rowsToClear)
{
    bool clearedLearningRow = false;

    for (const auto row : rowsToClear)
    {
        if (! isValidRow (row))
            continue;

        // Only what learning put into the row is wiped: input, data value, stroke and input
        // device. Output, shaping, modes, feedback and setlist action stay.
        auto& mapping = rows[(size_t) row];
        mapping.input.reset();
        mapping.inputDataValue.reset();
        mapping.stroke.clear();
        mapping.inputDevice.clear();

        if (learningRow == row)
            clearedLearningRow = true;
    }

    if (clearedLearningRow)
        stopLearning();
}

void MidiTranslatorModel::setOutputType (const std::vector<int>& rowsToChange, MidiMessageType type)
{
    for (const auto row : rowsToChange)
    {
        if (! isValidRow (row))
            continue;

        auto& output = rows[(size_t) row].output;

        // Only a real type change normalises, so setting the current type leaves the value
        // untouched. Changing Note 0 to CC gives value 1, and changing to SysEx turns the row back
        // into Note 60.
        if (output.type != type)
        {
            output.type = type;
            normalizeOutput (output);
        }
    }
}

void MidiTranslatorModel::applyOutputValueEdits (const std::vector<OutputValueEdit>& edits)
{
    for (const auto& edit : edits)
    {
        if (! isValidRow (edit.row))
            continue;

        auto& mapping = rows[(size_t) edit.row];

        // Anything but InputValue is taken as Fixed, so a stray mode never leaves a row without a value source.
        if (edit.valueMode == OutputValueMode::InputValue)
        {
            mapping.valueMode = OutputValueMode::InputValue;
        }
        else
        {
            mapping.valueMode = OutputValueMode::Fixed;
            mapping.output.value = clampValue (mapping.output.type, edit.value);
        }
    }
}

void MidiTranslatorModel::applyOutputChannelEdits (const std::vector<OutputChannelEdit>& edits)
{
    for (const auto& edit : edits)
        if (isValidRow (edit.row))
            rows[(size_t) edit.row].output.channel = juce::jlimit (1, 16, edit.channel);
}

bool MidiTranslatorModel::setResponseMode (const std::vector<int>& rowsToChange, ResponseMode mode)
{
    bool changed = false;

    for (const auto row : rowsToChange)
    {
        if (isValidRow (row) && rows[(size_t) row].response != mode)
        {
            rows[(size_t) row].response = mode;
            changed = true;
        }
    }

    return changed;
}

bool MidiTranslatorModel::setNoteLength (const std::vector<int>& rowsToChange, NoteLength length)
{
    bool changed = false;

    for (const auto row : rowsToChange)
    {
        if (isValidRow (row) && rows[(size_t) row].noteLength != length)
        {
            rows[(size_t) row].noteLength = length;
            changed = true;
        }
    }

    return changed;
}

void MidiTranslatorModel::applyOutputShapingEdits (const std::vector<OutputShapingEdit>& edits)
{
    for (const auto& edit : edits)
    {
        if (! isValidRow (edit.row))
            continue;

        // The shaping is replaced whole after normalising.
        auto shaping = edit.shaping;
        normalizeShaping (shaping);
        auto& row = rows[(size_t) edit.row];
        row.shaping = shaping;

        // The controller number applies to CC rows only and is clamped to 1..127, so 0 becomes 1.
        if (edit.controllerNumber.has_value() && row.output.type == MidiMessageType::CC)
            row.output.value = juce::jlimit (1, 127, *edit.controllerNumber);
    }
}

std::optional<int> MidiTranslatorModel::findRowByInput (const MidiMessageEvent& event) const
{
    // The scan runs from row 0, so when several rows share an input key the lowest one wins.
    // sameKey ignores the data value, so any velocity or controller value matches.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].input.has_value() && sameKey (*rows[i].input, event))
            return (int) i;

    return std::nullopt;
}

bool noteLengthApplies (const Mapping& row)
{
    if (row.output.type != MidiMessageType::Note || row.shaping.toggle)
        return false;

    // A row with no input yet counts as able to hold, so the choice stays available before one is
    // picked.
    return ! row.input.has_value() || row.input->type == MidiMessageType::Note || row.input->type == MidiMessageType::CC;
}

NoteLength effectiveNoteLength (const Mapping& row)
{
    return noteLengthApplies (row) ? row.noteLength : NoteLength::automatic;
}

} // namespace velmarr
