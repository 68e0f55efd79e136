#pragma once

#include "devices/MidiDeviceLayer.h"
#include "devices/virtual/VirtualOutputLog.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace velmarr
{

/** The virtual outputs that files name: a regular file "NAME.out" in the
    virtual-device folder is an output named NAME, whose identifier is
    "velmarr-virtual-out:NAME", and what it is sent is appended to that same
    file, in the output log's format (a header comment, then one line per
    message). Creating the file plugs the output in, removing it pulls it out;
    an open output that was pulled out drops what it is sent.
*/
class VirtualNamedOutputs final
{
public:
    static constexpr const char* extension = ".out";

    static juce::String identifierFor (const juce::String& name);

    /** The logs' times count from epochMs (juce::Time::getMillisecondCounterHiRes). */
    explicit VirtualNamedOutputs (double epochMs);
    ~VirtualNamedOutputs();

    /** Reads the folder again (nothing when it is gone); true when an output came or went. */
    bool rescan (const juce::File& folder);

    /** Adds the outputs present, in name order. */
    void addAvailable (juce::Array<juce::MidiDeviceInfo>&) const;

    /** The output of that identifier; null when it is not one of these or not present. */
    std::unique_ptr<MidiOutputPort> open (const juce::String& identifier);

    /** Writes out what every output has logged so far. */
    void flush();

private:
    struct Output;
    class Port;

    const double epochMs;
    mutable std::mutex mutex; // the message thread rescans while tests may list from elsewhere
    std::vector<std::shared_ptr<Output>> outputs;

    JUCE_DECLARE_NON_COPYABLE (VirtualNamedOutputs)
};

} // namespace velmarr
