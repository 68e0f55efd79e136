#include "NotePassthrough.h"

namespace velmarr
{

namespace
{
    bool isPerformanceController (int controller)
    {
        return controller == 1 || controller == 11 || controller == 64;
    }

    juce::MidiMessage onChannel (const juce::MidiMessage& message, int channel)
    {
        juce::MidiMessage copy (message);

        if (copy.getRawDataSize() > 0)
            copy.setChannel (channel); // leaves system messages as they are

        return copy;
    }
}

bool isPassthroughEligible (const juce::MidiMessage& message)
{
    const auto size = message.getRawDataSize();

    if (size <= 0)
        return false;

    const auto* data = message.getRawData();

    switch (data[0] & 0xF0)
    {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xD0:
        case 0xE0:
            return true;

        case 0xB0:
            return size > 1 && isPerformanceController (data[1]);

        default:
            return false;
    }
}

bool isPassthroughEligible (const MidiMessageEvent& event)
{
    switch (event.type)
    {
        case MidiMessageType::Note:
        case MidiMessageType::PitchBend:
        case MidiMessageType::PolyAftertouch:
        case MidiMessageType::Aftertouch:
            return true;

        case MidiMessageType::CC:
            return isPerformanceController (event.value);

        case MidiMessageType::PC:
        case MidiMessageType::SysEx:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop:
            break;
    }

    return false;
}

std::vector<juce::MidiMessage> passthroughCopies (const juce::MidiMessage& message,
                                                  const std::array<bool, 16>& channels)
{
    std::vector<juce::MidiMessage> copies;
    copies.reserve (16);

    for (int channel = 1; channel <= 16; ++channel)
        if (channels[(size_t) channel - 1])
            copies.push_back (onChannel (message, channel));

    return copies;
}

//==============================================================================
void PassthroughChannelFlags::set (const std::array<bool, 16>& channels) noexcept
{
    juce::uint16 newBits = 0;

    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i])
            newBits = (juce::uint16) (newBits | (1u << i));

    bits.store (newBits, std::memory_order_relaxed);
}

std::array<bool, 16> PassthroughChannelFlags::get() const noexcept
{
    const auto current = mask();
    std::array<bool, 16> channels {};

    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = (current & (1u << i)) != 0;

    return channels;
}

bool forwardToPassthroughChannels (const juce::MidiMessage& message,
                                   const PassthroughChannelFlags& channels,
                                   const std::function<void (const juce::MidiMessage&)>& send)
{
    if (! isPassthroughEligible (message))
        return false;

    // One read of the mask, so a change made meanwhile applies to the next message as a whole.
    const auto current = channels.mask();
    bool copied = false;

    for (int channel = 1; channel <= 16; ++channel)
    {
        if ((current & (1u << (channel - 1))) == 0)
            continue;

        copied = true;

        if (send)
            send (onChannel (message, channel));
    }

    return copied;
}

bool NotePassthrough::forwardToPassthroughChannels (const juce::MidiMessage& message) const
{
    return velmarr::forwardToPassthroughChannels (message, channels, send);
}

} // namespace velmarr
