/*
 * Gives each MIDI message type a value range, a default value and a match rank, all from switch
 * tables. The range table is shared by minimumValue, maximumValue, defaultValue and clampValue, so
 * a change to one row changes all four.
 */
#include "MidiMessageEvent.h"

namespace velmarr
{

namespace
{
    struct TypeRange
    {
        int minimum, maximum, defaultValue;
    };

    // A type that matches no enumerator falls past the switch and gets the Note range, 0..127 with
    // default 60.
    TypeRange rangeOf (MidiMessageType type)
    {
        switch (type)
        {
            case MidiMessageType::Note:           return { 0, 127, 60 };
            case MidiMessageType::CC:             return { 1, 127, 1 };
            case MidiMessageType::PC:             return { 1, 128, 1 };
            case MidiMessageType::SysEx:          return { 0, 2147483647, 0 };
            case MidiMessageType::PitchBend:      return { 0, 16383, 0 };
            case MidiMessageType::PolyAftertouch: return { 0, 127, 0 };
            case MidiMessageType::Aftertouch:     return { 0, 127, 0 };
            case MidiMessageType::ClockStart:     return { 0, 0, 0 };
            case MidiMessageType::ClockStop:      return { 0, 0, 0 };
        }

        return { 0, 127, 60 };
    }
}

int minimumValue (MidiMessageType type)  { return rangeOf (type).minimum; }
int maximumValue (MidiMessageType type)  { return rangeOf (type).maximum; }
int defaultValue (MidiMessageType type)  { return rangeOf (type).defaultValue; }

int clampValue (MidiMessageType type, int value)
{
    // Clamps into the type's range. For example, a CC value 0 becomes 1 and a PC value 200 becomes
    // 128. ClockStart and ClockStop always give 0.
    const auto range = rangeOf (type);
    return value < range.minimum ? range.minimum : (value > range.maximum ? range.maximum : value);
}

// SysEx ranks highest at 6 and Note lowest at 1. The two aftertouch and two clock types share rank
// 2, and a value outside the enumerators gets 0.
int matchPriority (MidiMessageType type)
{
    switch (type)
    {
        case MidiMessageType::SysEx:          return 6;
        case MidiMessageType::PC:             return 5;
        case MidiMessageType::CC:             return 4;
        case MidiMessageType::PitchBend:      return 3;
        case MidiMessageType::PolyAftertouch:
        case MidiMessageType::Aftertouch:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop:      return 2;
        case MidiMessageType::Note:           return 1;
    }

    return 0;
}

} // namespace velmarr
