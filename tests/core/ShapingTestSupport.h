/*
 * Builders that fill a Mapping row or an OutputShaping field by field, so that a test can state a
 * shaped row in one call; shaping defaults to a value-initialised OutputShaping.
 */
#pragma once

#include "midi/MidiMapping.h"

#include <optional>

namespace velmarr::testing
{

/** A row with the given input, output, value mode and shaping. */
inline Mapping shapedRow (std::optional<MidiMessageKey> input, MidiMessageKey output, OutputValueMode mode,
                          OutputShaping shaping = {})
{
    Mapping m;
    m.input = input;
    m.output = output;
    m.valueMode = mode;
    m.shaping = shaping;
    return m;
}

// Each argument fills one field; low and high become rangeLow and rangeHigh.
inline OutputShaping shaping (bool numberFromRow, std::optional<int> fixedData, int low, int high, bool toggle)
{
    OutputShaping s;
    s.numberFromRow = numberFromRow;
    s.fixedData = fixedData;
    s.rangeLow = low;
    s.rangeHigh = high;
    s.toggle = toggle;
    return s;
}

} // namespace velmarr::testing
