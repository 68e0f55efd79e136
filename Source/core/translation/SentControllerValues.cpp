/*
 * Keeps the last controller value sent per output, channel and controller in fixed 16×128 int8
 * tables, with -1 meaning nothing known. useOutputs binds names to a fixed pool of slots. note
 * writes into one bound slot, or into everyOutput and every bound slot when the name is empty.
 * lastValue reads one table back through find, which maps the empty name to everyOutput and any
 * other name to its slot only while it is bound.
 */
#include "translation/SentControllerValues.h"

#include <algorithm>

namespace velmarr
{

namespace
{
    // set clamps every stored value to 0..127, so -1 can never be a real value.
    constexpr juce::int8 unknown = -1;

    bool validAddress (int channel, int controller) noexcept
    {
        return channel >= 1 && channel <= 16 && controller >= 0 && controller <= 127;
    }

    // Channel 1..16 and controller 0..127 map to one of 2048 slots; for example, channel 2,
    // controller 7 gives 1 * 128 + 7 = 135.
    size_t indexOf (int channel, int controller) noexcept { return (size_t) ((channel - 1) * 128 + controller); }
}

SentControllerValues::SentControllerValues()
{
    everyOutput.used = true;
    // The value arrays are not initialised where they are declared, so every table is marked
    // unknown here before any lookup.
    forgetAll();
}

void SentControllerValues::useOutputs (const std::vector<juce::String>& names)
{
    // Outputs still named keep their values and their place.
    for (auto& output : named)
    {
        if (output.used && std::find (names.begin(), names.end(), output.name) == names.end())
        {
            output.used = false;
            output.name = {};
        }
    }

    for (const auto& name : names)
    {
        if (name.isEmpty() || find (name) != nullptr)
            continue;

        const auto free = std::find_if (named.begin(), named.end(), [] (const Output& o) { return ! o.used; });

        // Once every slot is taken, the remaining names get no table, so notes sent to them are
        // dropped and lookups for them return nothing.
        if (free == named.end())
            break;

        free->name = name;
        free->used = true;
        // The slot may still hold another name's values, so they are cleared and the new output
        // starts out unknown.
        free->values.fill (unknown);
    }
}

SentControllerValues::Output* SentControllerValues::find (const juce::String& name) noexcept
{
    if (name.isEmpty())
        return &everyOutput;

    for (auto& output : named)
        if (output.used && output.name == name)
            return &output;

    return nullptr;
}

const SentControllerValues::Output* SentControllerValues::find (const juce::String& name) const noexcept
{
    return const_cast<SentControllerValues*> (this)->find (name);
}

void SentControllerValues::set (Output& output, int channel, int controller, int value) noexcept
{
    output.values[indexOf (channel, controller)] = (juce::int8) juce::jlimit (0, 127, value);
}

void SentControllerValues::note (const juce::String& outputName, const juce::MidiMessage& message) noexcept
{
    if (message.isController())
        note (outputName, message.getChannel(), message.getControllerNumber(), message.getControllerValue());
}

void SentControllerValues::note (const juce::String& outputName, int channel, int controller, int value) noexcept
{
    if (! validAddress (channel, controller))
        return;

    if (outputName.isNotEmpty())
    {
        if (auto* output = find (outputName))
            set (*output, channel, controller, value);

        // A named message updates only that output's table and not everyOutput, so lastValue for
        // the empty name does not see it.
        return;
    }

    // Every chosen output had it.
    set (everyOutput, channel, controller, value);

    for (auto& output : named)
        if (output.used)
            set (output, channel, controller, value);
}

std::optional<int> SentControllerValues::lastValue (const juce::String& outputName, int channel, int controller) const noexcept
{
    if (! validAddress (channel, controller))
        return std::nullopt;

    const auto* output = find (outputName);

    if (output == nullptr)
        return std::nullopt;

    const auto value = output->values[indexOf (channel, controller)];
    return value == unknown ? std::nullopt : std::optional<int> (value);
}

void SentControllerValues::forgetAll() noexcept
{
    everyOutput.values.fill (unknown);

    for (auto& output : named)
        output.values.fill (unknown);
}

} // namespace velmarr
