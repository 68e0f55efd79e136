#pragma once

#include "DeviceTestSupport.h"
#include "midi/MidiMapping.h"

#include <gtest/gtest.h>

namespace velmarr::testing
{

/** The event that classification makes of the bytes. */
inline MidiMessageEvent classified (const Bytes& bytes)
{
    auto event = classifyMidiMessage (juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0));
    EXPECT_TRUE (event.has_value());
    return event.value_or (MidiMessageEvent {});
}

inline MidiMessageKey noteKey (int n, int channel = 1) { return { MidiMessageType::Note, n, channel, {} }; }
inline MidiMessageKey ccKey (int n, int channel = 1) { return { MidiMessageType::CC, n, channel, {} }; }

/** A preset with rows 0 (Note 36 to Note 60) and 1 (CC 7 to CC 20 from the input value). */
inline PresetState twoRowPreset()
{
    PresetState state;
    state.rows[0].input = noteKey (36);
    state.rows[0].output = noteKey (60);
    state.rows[1].input = ccKey (7);
    state.rows[1].output = ccKey (20);
    state.rows[1].valueMode = OutputValueMode::InputValue;
    return state;
}

} // namespace velmarr::testing
