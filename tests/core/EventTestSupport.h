#pragma once

#include "midi/MidiMessageEvent.h"

namespace velmarr::testing
{

/** An event as classification would make it, without the raw message. */
inline MidiMessageEvent event (MidiMessageType type, int value, int channel = 1, int data = 0, bool hasData = true)
{
    MidiMessageEvent e;
    e.type = type;
    e.value = value;
    e.channel = channel;
    e.dataValue = data;
    e.hasDataValue = hasData;
    return e;
}

} // namespace velmarr::testing
