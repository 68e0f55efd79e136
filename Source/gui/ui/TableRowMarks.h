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

} // namespace velmarr::tableMarks
