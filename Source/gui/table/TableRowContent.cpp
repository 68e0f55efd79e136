/*
 * Keeps the table's display copy of the mappings in step with the model and says which rows need
 * repainting. update() walks the new rows, at most mappingRowCount of them, and compares each with
 * its shown copy through sameInputCell, sameNumberCell and sameOutputCells. It copies only rows
 * that differ in something shown, and flags those whose number or input cell changed.
 * inputCellText() gives the text of that input cell.
 */
#include "TableRowContent.h"

#include <algorithm>
#include <cstring>

namespace velmarr
{
namespace tableRows
{
    namespace
    {
        bool sameRawMessage (const juce::MidiMessage& a, const juce::MidiMessage& b)
        {
            // The sizes are compared first, so memcmp reads no more bytes than both messages hold.
            // The time stamps must also match exactly.
            return a.getRawDataSize() == b.getRawDataSize()
                   && juce::exactlyEqual (a.getTimeStamp(), b.getTimeStamp())
                   && std::memcmp (a.getRawData(), b.getRawData(), (size_t) a.getRawDataSize()) == 0;
        }
    }

    RowSet update (std::vector<Mapping>& shown, const std::vector<Mapping>& rows)
    {
        const auto oldCount = (int) shown.size();
        // Rows past mappingRowCount are never shown, which also keeps every index inside the
        // RowSet bitset.
        const auto newCount = (int) std::min (rows.size(), (size_t) mappingRowCount);
        RowSet inputChanged;

        // Trailing rows that are dropped are not flagged; the set only speaks of rows that remain.
        if (newCount < oldCount)
            shown.resize ((size_t) newCount);

        for (int i = 0; i < newCount; ++i)
        {
            const auto& given = rows[(size_t) i];

            // A row new to the display copy is appended but not flagged. The set only marks
            // changes to rows that were already shown.
            if (i >= oldCount)
            {
                shown.push_back (given);
                continue;
            }

            auto& row = shown[(size_t) i];
            const auto inputSame = sameInputCell (row, given);
            const auto numberSame = sameNumberCell (row, given);

            // The feedback and the learned device show only in the row menu and the number's mark.
            if (inputSame && numberSame && sameOutputCells (row, given) && row.feedback == given.feedback
                && row.inputDevice == given.inputDevice)
                continue;

            // A row that differs only in output cells, feedback or input device is still copied,
            // but its bit stays clear.
            inputChanged.set ((size_t) i, ! inputSame || ! numberSame);
            row = given;
        }

        return inputChanged;
    }

    juce::String inputCellText (const Mapping& mapping, int row)
    {
        // A row with no input but a recorded stroke is named by its 1-based position: row 0 reads
        // "Stroke 1". With neither an input nor a stroke, the cell is empty.
        if (! mapping.input.has_value())
            return mapping.stroke.empty() ? juce::String() : "Stroke " + juce::String (row + 1);

        // What the row reacts to, with its channel; a learned velocity or value
        // is left out, as matching never looks at it.
        const auto& input = *mapping.input;
        // The channel is clamped for display only, so a stored channel of 0 reads as 1.
        const auto channel = juce::String::fromUTF8 (" \xc2\xb7 ch ") + juce::String (juce::jlimit (1, 16, input.channel));

        switch (input.type)
        {
            case MidiMessageType::Note: return "Note " + describeValue (input) + channel;
            // CC numbers show within 1..127 and program numbers within 1..128; the stored value is
            // not changed.
            case MidiMessageType::CC: return "CC " + juce::String (juce::jlimit (1, 127, input.value)) + channel;
            case MidiMessageType::PC: return "Program Change " + juce::String (juce::jlimit (1, 128, input.value)) + channel;
            case MidiMessageType::PitchBend: return "Pitch Bend" + channel;
            case MidiMessageType::PolyAftertouch: return "Poly Aftertouch " + noteName (input.value) + channel;
            case MidiMessageType::Aftertouch: return "Aftertouch" + channel;

            case MidiMessageType::SysEx:
            case MidiMessageType::ClockStart:
            case MidiMessageType::ClockStop:
                return describeMessage (input);
        }

        // Reached only for a type value outside the cases listed above.
        return {};
    }

    bool sameInputCell (const Mapping& a, const Mapping& b)
    {
        // The && short-circuits, so sameKey is called only when both rows have an input.
        if (a.input.has_value() != b.input.has_value() || (a.input && ! sameKey (*a.input, *b.input)))
            return false;

        // The cell also names the row's own output.
        if (a.inputDataValue != b.inputDataValue || a.stroke.size() != b.stroke.size() || a.outputDevice != b.outputDevice)
            return false;

        // Each stroke message must pass both sameMessage and the raw byte and time check, so a
        // difference in any byte or time stamp counts as a changed cell.
        for (size_t i = 0; i < a.stroke.size(); ++i)
            if (! sameMessage (a.stroke[i], b.stroke[i]) || ! sameRawMessage (a.stroke[i].message, b.stroke[i].message))
                return false;

        return true;
    }

    bool sameNumberCell (const Mapping& a, const Mapping& b)
    {
        // Both the note length and whether it applies to the row are compared.
        return a.response == b.response && a.noteLength == b.noteLength && noteLengthApplies (a) == noteLengthApplies (b)
               && a.feedback.enabled == b.feedback.enabled;
    }

    bool sameOutputCells (const Mapping& a, const Mapping& b)
    {
        return sameKey (a.output, b.output) && a.valueMode == b.valueMode && a.shaping == b.shaping
               && a.learning == b.learning && a.setlistAction == b.setlistAction;
    }
} // namespace tableRows

} // namespace velmarr
