/*
 * Free helpers for rows filled by learning. They pick the one control a stroke belongs to, build
 * the hints shown for rows that still need a choice from the user, and give a newly learned row
 * the preferred settings. They keep no state, and the hints return empty text for a row index out
 * of range.
 */
#include "session/LearnedRows.h"

#include "translation/RelativeInput.h"

#include <algorithm>

namespace velmarr
{

std::optional<MidiMessageEvent> clearStrokeInput (const std::vector<MidiMessageEvent>& stroke)
{
    if (stroke.empty())
        return std::nullopt;

    const auto& first = stroke.front();

    // Sysex and clock messages are no control that a row could be played with.
    if (first.type == MidiMessageType::SysEx || first.type == MidiMessageType::ClockStart
        || first.type == MidiMessageType::ClockStop)
        return std::nullopt;

    // The stroke counts only when every message shares the first one's key, so a mix of two
    // controls gives nothing.
    if (! std::all_of (stroke.begin(), stroke.end(), [&first] (const MidiMessageEvent& e) { return sameKey (e, first); }))
        return std::nullopt;

    return first;
}

juce::String strokeWithoutInputHint (const MidiTranslatorModel& model, int row)
{
    if (! model.isValidRow (row))
        return {};

    const auto& mapping = model.rows[(size_t) row];

    if (mapping.input.has_value() || mapping.stroke.empty())
        return {};

    // Rows are shown numbered from 1, so row index 0 reads as "Row 1".
    return "Row " + juce::String (row + 1) + " translates nothing yet: tick the message that should trigger it";
}

bool applyLearnedRowPreferences (Mapping& row, const Preferences& preferences)
{
    // A preference still at its default value leaves the row's own setting alone; only a changed
    // one overrides it.
    const Preferences defaults;
    bool changed = false;

    if (preferences.learnedRowResponse != defaults.learnedRowResponse && row.response != preferences.learnedRowResponse)
    {
        row.response = preferences.learnedRowResponse;
        changed = true;
    }

    if (preferences.learnedRowNoteLength != defaults.learnedRowNoteLength
        && row.noteLength != preferences.learnedRowNoteLength)
    {
        row.noteLength = preferences.learnedRowNoteLength;
        changed = true;
    }

    // Pickup is only ever switched on here, never off.
    if (preferences.learnedRowPickup && ! row.pickup)
    {
        row.pickup = true;
        changed = true;
    }

    return changed;
}

juce::String encoderHint (const MidiTranslatorModel& model, int row)
{
    if (! model.isValidRow (row))
        return {};

    const auto& mapping = model.rows[(size_t) row];

    if (isRelative (mapping.inputMode) || mapping.stroke.empty())
        return {};

    // The ticked input names the control when there is one; otherwise the key of the stroke's
    // first message does.
    const auto control = mapping.input.value_or (mapping.stroke.front().key());
    const auto guess = guessRelativeEncoding (mapping.stroke, control);

    if (guess == InputMode::absolute)
        return {};

    return "Row " + juce::String (row + 1) + " looks like an endless knob: choose Input > "
           + juce::String (juce::CharPointer_UTF8 (inputModeName (guess))) + " in its menu to read it as one";
}

} // namespace velmarr
