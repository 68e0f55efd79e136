/*
 * Checks that clampValue pins values into each message type's range, and that a value outside the
 * enumeration falls back to minimum 0, maximum 127, default 60 and match priority 0.
 */
#include "midi/MidiMessageEvent.h"

#include <gtest/gtest.h>

using velmarr::MidiMessageType;

TEST (MidiMessageRanges, ClampToEachTypesRange)
{
    struct Case { MidiMessageType type; int in, expected; };
    // CC clamps 0 to 1 and PC clamps 129 to 128, so those ranges are 1 to 127 and 0 to 128;
    // PitchBend tops out at 16383.
    const Case cases[] = {
        { MidiMessageType::Note, -5, 0 },     { MidiMessageType::Note, 200, 127 },
        { MidiMessageType::CC, 0, 1 },        { MidiMessageType::PC, 129, 128 },
        { MidiMessageType::PitchBend, 20000, 16383 },
        { MidiMessageType::ClockStart, 5, 0 }, { MidiMessageType::SysEx, -1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmarr::clampValue (c.type, c.in), c.expected) << (int) c.type << " " << c.in;

    const auto outside = static_cast<MidiMessageType> (42);
    EXPECT_EQ (velmarr::minimumValue (outside), 0);
    EXPECT_EQ (velmarr::maximumValue (outside), 127);
    EXPECT_EQ (velmarr::defaultValue (outside), 60);
    EXPECT_EQ (velmarr::matchPriority (outside), 0);
}
