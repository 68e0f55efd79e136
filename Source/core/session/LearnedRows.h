#pragma once

#include "midi/MidiMapping.h"
#include "persistence/Preferences.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmarr
{

/** The message of the stroke that stands for its one control, when every
    message of the stroke belongs to that control (one note's press and
    release, one controller's values, one program); nothing when the stroke is
    empty or holds messages of several controls.
*/
std::optional<MidiMessageEvent> clearStrokeInput (const std::vector<MidiMessageEvent>& stroke);

/** What to tell the user about a row that has a stroke and no input: it
    translates nothing until one of the stroke's messages is ticked. Empty for
    any other row.
*/
juce::String strokeWithoutInputHint (const MidiTranslatorModel&, int row);

/** What to tell the user about a row whose stroke looks like an endless
    encoder's (single steps both ways, in one of the relative encodings) while
    the row still reads it as absolute; empty otherwise. Nothing changes by
    itself: the user chooses the input mode.
*/
juce::String encoderHint (const MidiTranslatorModel&, int row);

/** Gives a row that a gesture has just started to fill what the preferences
    ask for: their response and note length where they differ from the default.
    Returns whether the row changed.
*/
bool applyLearnedRowPreferences (Mapping& row, const Preferences&);

} // namespace velmarr
