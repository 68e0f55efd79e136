/*
 * Decides which output-shaping controls matter for a mapping row, judged from the row's output
 * type and where its value comes from. Notes always get fixed velocity, range and toggle.
 * Controllers get the controller number only when their value comes from a controller input (or
 * from no input), and get the range when the value comes from the input or the row toggles. Every
 * other output type gets nothing. The overload for several rows merges the per-row results with
 * OR.
 */
#include "midi/ShapingOptions.h"

namespace velmarr
{

ShapingOptions shapingOptionsFor (const Mapping& row, bool toggles)
{
    ShapingOptions options;
    const auto fromInput = row.valueMode == OutputValueMode::InputValue;

    switch (row.output.type)
    {
        case MidiMessageType::Note:
            // The velocity: the input's, scaled onto the range, or the fixed one.
            options.fixedData = options.range = options.toggle = true;
            break;

        case MidiMessageType::CC:
            // A row with no input still counts, so a controller row not yet bound to an input
            // shows the controller-number option.
            options.controllerNumber = fromInput && (! row.input.has_value() || row.input->type == MidiMessageType::CC);
            options.fixedData = options.toggle = true;
            // For example, a controller row with a fixed value that does not toggle gets no range;
            // the same row with toggles set does get one.
            options.range = fromInput || toggles;
            break;

        case MidiMessageType::PC:
        case MidiMessageType::SysEx:
        case MidiMessageType::PitchBend:
        case MidiMessageType::PolyAftertouch:
        case MidiMessageType::Aftertouch:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop:
            break;
    }

    return options;
}

ShapingOptions shapingOptionsFor (const std::vector<Mapping>& rows, const std::vector<int>& rowIndices, bool toggles)
{
    ShapingOptions options;

    for (const auto index : rowIndices)
    {
        // Indices outside the rows are skipped. An empty or all-invalid list leaves every option
        // false.
        if (index < 0 || index >= (int) rows.size())
            continue;

        const auto one = shapingOptionsFor (rows[(size_t) index], toggles);
        options.controllerNumber = options.controllerNumber || one.controllerNumber;
        options.fixedData = options.fixedData || one.fixedData;
        options.range = options.range || one.range;
        options.toggle = options.toggle || one.toggle;
    }

    return options;
}

} // namespace velmarr
