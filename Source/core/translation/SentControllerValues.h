#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <optional>
#include <vector>

namespace velmarr
{

/** The value each controller of each channel last had on each output, as
    Velmarr sent it: what a pickup row waits for and where a relative row
    starts. Outputs are known by the name a row sends to; the empty name is
    "every chosen output", and what goes there reaches every named output too.

    Fixed storage: noting and looking up allocate nothing, so a MIDI thread
    may do both (under the owner's send lock). The names are given on the
    message thread (useOutputs), under the same lock.
*/
class SentControllerValues final
{
public:
    /** Named outputs beyond this many share what is sent to every output only. */
    static constexpr size_t maximumNamedOutputs = 16;

    SentControllerValues();

    /** The named outputs to keep values for; those no longer named are forgotten. */
    void useOutputs (const std::vector<juce::String>& names);

    /** Remembers a controller message sent to the output (anything else is ignored). */
    void note (const juce::String& output, const juce::MidiMessage&) noexcept;
    void note (const juce::String& output, int channel, int controller, int value) noexcept;

    /** The value last sent; nothing when none was (or the output is not kept). */
    std::optional<int> lastValue (const juce::String& output, int channel, int controller) const noexcept;

    void forgetAll() noexcept;

private:
    struct Output
    {
        juce::String name;
        bool used = false;
        std::array<juce::int8, 16 * 128> values;
    };

    Output* find (const juce::String& name) noexcept;
    const Output* find (const juce::String& name) const noexcept;
    static void set (Output&, int channel, int controller, int value) noexcept;

    Output everyOutput;
    std::array<Output, maximumNamedOutputs> named;
};

} // namespace velmarr
