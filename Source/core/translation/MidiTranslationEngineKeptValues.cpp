// The values a row keeps for itself: a relative row's value, and where a
// pickup row's input is against the value its output controller last had.

#include "translation/MidiTranslationEngine.h"
#include "translation/RelativeInput.h"

#include <algorithm>

namespace velmarr
{

void MidiTranslationEngine::respondRelative (int row, const Mapping& mapping, const MidiMessageEvent& event, int steps)
{
    if (steps == 0 || row < 0 || row >= mappingRowCount)
        return;

    // From where the output controller last was, so that the knob carries on
    // from whatever moved it; else from the row's own value, else from 0.
    auto& kept = relativeValues[(size_t) row];
    auto current = juce::jmax (0, kept);

    if (mapping.output.type == MidiMessageType::CC)
    {
        const auto probe = shapeRelativeOutputs (mapping, event, 0);

        if (! probe.messages.empty())
        {
            const auto& message = probe.messages.front();

            if (const auto last = sentValues.lastValue (mapping.outputDevice, message.getChannel(), message.getControllerNumber()))
                current = *last;
        }
    }

    const auto& shaping = mapping.shaping;
    const auto next = applyRelativeSteps (current, steps, mapping.relativeSpeed, shaping.rangeLow, shaping.rangeHigh);

    // Held against the range's end, a further turn sends nothing new.
    if (next == kept && next == current)
        return;

    kept = next;
    send (row, mapping.outputDevice, shapeRelativeOutputs (mapping, event, next));
}

bool MidiTranslationEngine::pickedUp (int row, const Mapping& mapping, const RowOutput& output)
{
    if (output.messages.empty() || row < 0 || row >= mappingRowCount)
        return true;

    const auto& message = output.messages.front();

    if (! message.isController())
        return true;

    const auto value = message.getControllerValue();
    auto& previous = pickupPositions[(size_t) row];
    const auto before = previous;
    previous = value;

    const auto target = sentValues.lastValue (mapping.outputDevice, message.getChannel(), message.getControllerNumber());

    // Nothing to pick up; the output still has what the row sent; the input
    // reached it; or it passed it since its last value, from either side.
    const auto takes = ! target.has_value() || pickupSent[(size_t) row] == *target || value == *target
                       || (before >= 0 && ((before < *target && value > *target) || (before > *target && value < *target)));

    if (takes)
        pickupSent[(size_t) row] = value;

    pickupWaiting[(size_t) row].store (! takes, std::memory_order_relaxed);
    return takes;
}

bool MidiTranslationEngine::isWaitingForPickup (int row) const noexcept
{
    return row >= 0 && row < mappingRowCount && pickupWaiting[(size_t) row].load (std::memory_order_relaxed);
}

void MidiTranslationEngine::updateKeptValues()
{
    // A row that now reads another control or drives another output starts afresh.
    std::array<bool, (size_t) mappingRowCount> newOwner {}, waits {};
    std::vector<juce::String> outputNames;

    for (size_t r = 0; r < model.rows.size() && r < keptValuesOwners.size(); ++r)
    {
        const auto& row = model.rows[r];
        const auto input = row.input.value_or (MidiMessageKey {});
        auto owner = juce::String ((int) row.input.has_value()) + " " + juce::String ((int) input.type) + " "
                     + juce::String (input.value) + " " + juce::String (input.channel) + " "
                     + juce::String ((int) row.output.type) + " " + juce::String (row.output.value) + " "
                     + juce::String (row.output.channel) + " " + row.outputDevice;

        newOwner[r] = owner != keptValuesOwners[r];
        waits[r] = ! newOwner[r] && row.pickup && pickupApplies (row);
        keptValuesOwners[r] = std::move (owner);

        if (row.outputDevice.isNotEmpty() && std::find (outputNames.begin(), outputNames.end(), row.outputDevice) == outputNames.end())
            outputNames.push_back (row.outputDevice);
    }

    const juce::ScopedLock sl (*stateLock);
    sentValues.useOutputs (outputNames);

    for (size_t r = 0; r < newOwner.size(); ++r)
    {
        if (newOwner[r])
            relativeValues[r] = pickupPositions[r] = pickupSent[r] = -1;

        if (! waits[r])
            pickupWaiting[r].store (false, std::memory_order_relaxed);
    }
}

} // namespace velmarr
