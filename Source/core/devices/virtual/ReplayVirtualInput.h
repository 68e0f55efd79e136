#pragma once

#include "devices/MidiDeviceLayer.h"
#include "devices/virtual/TimedMidiText.h"

#include <memory>
#include <vector>

namespace velmarr
{

/** A virtual input that replays timed bytes on a thread of its own, as a driver
    would: each start() plays them again from the first, their times counting
    from that moment, through the byte assembly of a freshly opened driver, so
    running status, real-time bytes and partial System Exclusive data reach the
    callback as from a real device. After the last entry it stays silent.
*/
std::unique_ptr<MidiInputPort> openReplayVirtualInput (juce::MidiDeviceInfo info,
                                                       std::shared_ptr<const std::vector<TimedMidiBytes>> replay,
                                                       juce::MidiInputCallback& callback);

} // namespace velmarr
