#pragma once

#include "midi/MidiMapping.h"

#include <bitset>
#include <vector>

namespace velmarr
{

/** What a translator table row shows of its mapping. A refresh compares the new rows
    with the table's display copy through these, and touches only what differs.
*/
namespace tableRows
{
    using RowSet = std::bitset<(size_t) mappingRowCount>;

    /** Brings the display copy in line with the rows, of which it takes the first
        mappingRowCount: only rows that differ in what they show are copied. Returns
        the rows whose painted cells (the number with its response mark, or the
        "Input message" cell) changed.
    */
    RowSet update (std::vector<Mapping>& shown, const std::vector<Mapping>& rows);

    /** The text of the "Input message" cell of a row (0-based). */
    juce::String inputCellText (const Mapping&, int row);

    /** True when the two draw the same "Input message" cell: same input, input data
        value and stroke, down to each stroke message's raw bytes and time.
    */
    bool sameInputCell (const Mapping&, const Mapping&);

    /** True when the two draw the same number cell: the same response, note-length and feedback marks. */
    bool sameNumberCell (const Mapping&, const Mapping&);

    /** True when the row's controls would show the same: output, value mode, learning. */
    bool sameOutputCells (const Mapping&, const Mapping&);
} // namespace tableRows

} // namespace velmarr
