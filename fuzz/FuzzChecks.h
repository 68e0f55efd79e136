/*
 * Shared checks for the fuzz targets. fail prints the broken rule and aborts, so libFuzzer keeps
 * the input that caused it, and check calls fail when its condition is false. sameRows compares
 * two preset states row by row, and checkReadState lists the rules that every state the reader
 * produces must keep.
 */
#pragma once

#include "midi/MidiMapping.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Declared with C linkage so that each fuzz target's definition has the exact name libFuzzer
// calls.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace velmarr::fuzzing
{

/** Stops the run with a message: libFuzzer records the input as a crash. */
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "velmarr fuzz check failed: %s\n", what);
    std::abort();
}

inline void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// The states match when the listening channels, the row count, and each row's input key (absent in
// both or the same key), output key, value mode and stroke messages in order are the same; other
// row fields such as inputDataValue and learning are not compared.
inline bool sameRows (const PresetState& a, const PresetState& b)
{
    if (a.listeningChannels != b.listeningChannels || a.rows.size() != b.rows.size())
        return false;

    for (size_t i = 0; i < a.rows.size(); ++i)
    {
        const auto& x = a.rows[i];
        const auto& y = b.rows[i];

        if (x.input.has_value() != y.input.has_value() || (x.input.has_value() && ! sameKey (*x.input, *y.input)))
            return false;

        if (x.stroke.size() != y.stroke.size() || ! sameKey (x.output, y.output) || x.valueMode != y.valueMode)
            return false;

        for (size_t m = 0; m < x.stroke.size(); ++m)
            if (! sameMessage (x.stroke[m], y.stroke[m]))
                return false;
    }

    return true;
}

/** What every state the reader produces must satisfy. */
inline void checkReadState (const PresetState& state)
{
    // Whatever the input, the reader must always produce exactly mappingRowCount rows.
    check (state.rows.size() == (size_t) mappingRowCount, "row count");

    for (const auto& row : state.rows)
    {
        const auto type = row.output.type;
        check (type == MidiMessageType::Note || type == MidiMessageType::CC || type == MidiMessageType::PC, "output type");
        // The stored value must already lie in its type's range, so clamping changes nothing; a CC
        // output of 0, for example, clamps to 1 and fails here.
        check (row.output.value == clampValue (type, row.output.value), "output value range");
        check (row.output.channel >= 1 && row.output.channel <= 16, "output channel");
        check (row.output.signature.isEmpty(), "output signature");
        // Session-only fields must come out reset: no remembered data value and no row left
        // learning.
        check (! row.inputDataValue.has_value() && ! row.learning, "normalised row");

        if (row.input.has_value())
            check (row.input->channel >= 1 && row.input->channel <= 16
                       && row.input->value == clampValue (row.input->type, row.input->value),
                   "input range");

        // Every stroke message needs a channel from 1 to 16 and a data value from 0 to 127, and
        // only a SysEx message may carry a signature.
        for (const auto& event : row.stroke)
            check (event.channel >= 1 && event.channel <= 16 && event.dataValue >= 0 && event.dataValue <= 127
                       && event.value == clampValue (event.type, event.value)
                       && (event.type == MidiMessageType::SysEx || event.signature.isEmpty()),
                   "stroke message range");
    }
}

} // namespace velmarr::fuzzing
