#pragma once

#include "midi/MidiMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarr::tableMarks
{

/** The mark of a row that does not wait for the stroke, drawn in `area` (about
    9 x 14 pixels) at the right of the number: a lightning bolt for At once, a
    wave for Follow; nothing for After the stroke.
*/
void paintResponseMark (juce::Graphics&, juce::Rectangle<float> area, ResponseMode);

/** The name of the one output a row is sent to, right-aligned in `area` in a
    small rounded tag (in the warning colour, "(missing)" added, when it is not
    present). Returns the width it took, 0 for a row sent to every chosen output.
*/
int paintOutputDeviceMark (juce::Graphics&, juce::Rectangle<int> area, const juce::String& device, bool present);
/** The mark of a row whose notes last while held, drawn in `area` (the number
    cell): a short bar below the number, like a held note's tenuto. Faint when
    the row cannot hold a note as it stands (its output is no note, say).
*/
void paintNoteLengthMark (juce::Graphics&, juce::Rectangle<float> area, bool applies);

/** How a row reads its input, as a small tag right-aligned in `area`: "Endless"
    (with its speed above 1) for a relative row, "Pickup" for an absolute
    controller row with pickup, "Pick up" in the warning colour while it waits
    for its control to reach the output's value. Returns the width it took, 0
    for a row with none of these.
*/
int paintInputMark (juce::Graphics&, juce::Rectangle<int> area, const Mapping&, bool waitingForPickup);

/** The mark of a row that lights its controller: a small LED, drawn centred in
    `area` (a few pixels square) at the left of the number.
*/
void paintFeedbackMark (juce::Graphics&, juce::Rectangle<float> area);

} // namespace velmarr::tableMarks
