#pragma once

#include "devices/MidiDeviceLayer.h"
#include "devices/virtual/StopSignal.h"

#include <functional>
#include <memory>

namespace velmarr
{

/** Whether live virtual inputs (named pipes) work on this system. */
bool liveVirtualInputsSupported() noexcept;

/** Whether the file is a named pipe that a live input can read. */
bool isNamedPipe (const juce::File&);

/** Parses one line that a live input received: hex bytes ("90 3C 64"), '#'
    starting a comment. False, with the reason, for anything else; an empty
    line (or a comment) gives true and no bytes.
*/
bool parseLiveInputLine (const char* line, size_t length, std::vector<juce::uint8>& bytes, juce::String& error);

/** A virtual input whose bytes arrive when something writes lines of hex bytes
    into a named pipe. It reads on a thread of its own while started and sends
    each line at once, in arrival order, through the same byte assembly as a
    driver. A writer may come and go: the pipe has a reader at every moment
    while the input runs, so a writer is never refused or cut off between two
    others. A line that cannot be read, or that a writer left half-written, is
    dropped and reported through reportProblem. When the path stops being a
    named pipe (a plain file put in its place), nothing more is read from it.

    While nothing arrives the reader sleeps in poll() until a writer writes or
    leaves, or a stop is requested: an idle input never wakes. stopSignal, when
    given, lets its owner wake and end the reader before stop() (so that many
    inputs pulled out at once end together); stop() then only joins it.
*/
std::unique_ptr<MidiInputPort> openLiveVirtualInput (juce::MidiDeviceInfo info,
                                                     juce::File pipe,
                                                     juce::MidiInputCallback& callback,
                                                     std::function<void (const juce::String&)> reportProblem,
                                                     std::shared_ptr<StopSignal> stopSignal = nullptr);

} // namespace velmarr
