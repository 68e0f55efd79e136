/*
 * Copies live MIDI input straight onto a chosen set of output channels, sending only notes, key
 * and channel pressure, pitch bend and three performance controllers. The choice of channels is
 * held as a 16-bit atomic mask: the message thread writes it and the input thread reads it once
 * per message. The plain forwarding path sends each eligible message on every chosen channel. The
 * note-following path first records in SoundingNotes what each Note On or sustain press started,
 * so that later releases go where their notes actually went. NotePassthrough bundles a mask with a
 * send function and hands both to these free functions.
 */
#include "NotePassthrough.h"

namespace velmarr
{

namespace
{
    bool isPerformanceController (int controller)
    {
        // Only modulation (1), expression (11) and sustain (64) count; any other controller number
        // is refused.
        return controller == 1 || controller == 11 || controller == 64;
    }

    juce::MidiMessage onChannel (const juce::MidiMessage& message, int channel)
    {
        juce::MidiMessage copy (message);

        // An empty message has no status byte, so there is no channel to rewrite.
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

    // The top nibble picks the message kind. System messages (0xF0 to 0xFF) fall to the default
    // case and are refused.
    switch (data[0] & 0xF0)
    {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xD0:
        case 0xE0:
            return true;

        case 0xB0:
            // A controller message needs its number byte before it can be judged, so a one-byte
            // 0xB0 is refused.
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
            // These kinds are never passed through; they fall out of the switch to the false
            // below.
            break;
    }

    return false;
}

std::vector<juce::MidiMessage> passthroughCopies (const juce::MidiMessage& message,
                                                  const std::array<bool, 16>& channels)
{
    std::vector<juce::MidiMessage> copies;
    copies.reserve (16);

    // Loops from channel 1 upward, so the vector holds copies in channel order. For example, with
    // indices 0 and 2 set it holds copies for channels 1 and 3.
    for (int channel = 1; channel <= 16; ++channel)
        if (channels[(size_t) channel - 1])
            copies.push_back (onChannel (message, channel));

    return copies;
}

//==============================================================================
void PassthroughChannelFlags::set (const std::array<bool, 16>& channels) noexcept
{
    juce::uint16 newBits = 0;

    // Index i becomes bit i. For example, {true, false, true, false...} gives 0b101 = 5. The whole
    // mask is then stored at once, so a reader sees either the old set or the new one, never a
    // mix.
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i])
            newBits = (juce::uint16) (newBits | (1u << i));

    bits.store (newBits, std::memory_order_relaxed);
}

std::array<bool, 16> PassthroughChannelFlags::get() const noexcept
{
    const auto current = mask();
    std::array<bool, 16> channels {};

    // The inverse of set: mask 5 gives true at indices 0 and 2.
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

        // A set bit counts as a copy even when send is empty, so the result reports the channels'
        // state, not delivery.
        copied = true;

        if (send)
            send (onChannel (message, channel));
    }

    return copied;
}

namespace
{
    /** Marks what the message starts or ends on the chosen channels and says
        which channels its copies go to.
    */
    SoundingNotes::ChannelMask followSoundingNotes (const juce::uint8* data, int size,
                                                    SoundingNotes::ChannelMask chosen, SoundingNotes& notes) noexcept
    {
        const auto status = data[0] & 0xF0;

        // A Note message shorter than three bytes has no key or velocity. It is forwarded to the
        // chosen channels without being recorded.
        if ((status == 0x90 || status == 0x80) && size >= 3)
        {
            // Note On with velocity 0 falls through to the release branch below, like Note Off.
            if (status == 0x90 && data[2] != 0)
            {
                notes.addNote (data[1], chosen);
                return chosen;
            }

            const auto sounding = notes.takeNote (data[1]);
            // A release of a key that was not recorded (takeNote returns 0) still goes to the
            // current choice, so it is not lost.
            return sounding != 0 ? sounding : chosen;
        }

        if (status == 0xB0 && size >= 3 && data[1] == 64)
        {
            // Sustain at 64 or above counts as down and below 64 as up. For example, value 63
            // releases the pedal on the channels it was pressed on.
            if (data[2] >= 64)
            {
                notes.addPedal (chosen);
                return chosen;
            }

            const auto down = notes.takePedal();
            return down != 0 ? down : chosen;
        }

        return chosen;
    }
}

bool forwardToPassthroughChannels (const juce::MidiMessage& message,
                                   const PassthroughChannelFlags& channels,
                                   SoundingNotes& notes,
                                   const std::function<void (const juce::MidiMessage&)>& send)
{
    if (! isPassthroughEligible (message))
        return false;

    // The mask is read once here and passed down, so the recording and the sending both use the
    // same channel set.
    const auto target = followSoundingNotes (message.getRawData(), message.getRawDataSize(), channels.mask(), notes);

    if (send)
        SoundingNotes::forEachChannel (target, [&] (int channel) { send (onChannel (message, channel)); });

    // The result is true when the message went to at least one channel, whether that channel came
    // from the recorded notes or from the current choice.
    return target != 0;
}

bool NotePassthrough::forwardToPassthroughChannels (const juce::MidiMessage& message, SoundingNotes& notes) const
{
    // Qualified with the namespace because the member of the same name hides the free overloads.
    return velmarr::forwardToPassthroughChannels (message, channels, notes, send);
}

bool NotePassthrough::forwardToPassthroughChannels (const juce::MidiMessage& message) const
{
    return velmarr::forwardToPassthroughChannels (message, channels, send);
}

} // namespace velmarr
