#pragma once

#include "midi/MidiMapping.h"

namespace velmarr
{

/** The signed steps an endless encoder's data byte (0..127) means in the
    given encoding, before the row's speed: positive turns clockwise. An
    absolute mode, and a byte that means no move, give 0.
*/
int relativeSteps (InputMode, int dataValue) noexcept;

/** A relative row's value after one message: `current` (brought into the
    range first) plus the steps times the speed, held within low..high (either order). A range that runs from
    high to low turns the other way, so that clockwise always goes towards
    the range's high end.
*/
int applyRelativeSteps (int current, int steps, int speed, int low, int high) noexcept;

/** The encoding a learned stroke's data values suggest, when each of them
    sits at the values one encoding sends for single steps both ways (1/127,
    1/65 or 63/65) and both ways occur; absolute otherwise.
*/
InputMode guessRelativeEncoding (const std::vector<MidiMessageEvent>& stroke, const MidiMessageKey& control);

/** The name of an input mode as menus and hints show it. */
const char* inputModeName (InputMode) noexcept;

} // namespace velmarr
