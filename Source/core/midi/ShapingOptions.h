#pragma once

#include "midi/MidiMapping.h"

#include <vector>

namespace velmarr
{

/** Which parts of output shaping change what a row sends. */
struct ShapingOptions
{
    /** The row's own controller number instead of the input's: a controller row
        that takes its value from a controller input.
    */
    bool controllerNumber = false;

    /** A fixed data byte: a controller's value or a note's velocity. */
    bool fixedData = false;

    /** The range the input's values are scaled onto (a note's velocity, a
        controller's value taken from the input), and the two values a
        toggling controller alternates between.
    */
    bool range = false;

    /** On, then off on the next press: notes and controllers. */
    bool toggle = false;

    bool any() const noexcept { return controllerNumber || fixedData || range || toggle; }
};

/** What applies to one row; toggles says whether the row toggles (as the editor
    shows it now), since a toggling controller uses the range even when its value
    is fixed. A program change has nothing to shape.
*/
ShapingOptions shapingOptionsFor (const Mapping& row, bool toggles);

/** What applies to any of the rows. */
ShapingOptions shapingOptionsFor (const std::vector<Mapping>& rows, const std::vector<int>& rowIndices, bool toggles);

} // namespace velmarr
