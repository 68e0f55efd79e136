/*
 * Turns raw JUCE MIDI messages into typed events and supplies the per-type value rules and labels
 * used elsewhere. classifyMidiMessage reads the status byte to pick a type, a key value, a channel
 * and, where the message carries one, a data byte. The key value is a note, controller or program
 * number, or a hash of the SysEx bytes. rangeOf is the one table from which the clamp, default and
 * normalise functions take their ranges. sameKey and sameMessage decide equality for matching and
 * de-duplication, and the describe functions build the text shown for keys and events.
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

    // PC runs 1..128 because classification adds 1 to the raw program byte. CC starts at 1,
    // matching classification, which rejects controller 0. SysEx spans every non-negative int
    // because its value is a hash. An unknown enum value falls back to the note range.
    TypeRange rangeOf (MidiMessageType type)
    {
        switch (type)
        {
            case MidiMessageType::Note: return { 0, 127, 60 };
            case MidiMessageType::CC: return { 1, 127, 1 };
            case MidiMessageType::PC: return { 1, 128, 1 };
            case MidiMessageType::SysEx: return { 0, 2147483647, 0 };
            case MidiMessageType::PitchBend: return { 0, 16383, 0 };
            case MidiMessageType::PolyAftertouch: return { 0, 127, 0 };
            case MidiMessageType::Aftertouch: return { 0, 127, 0 };
            case MidiMessageType::ClockStart: return { 0, 0, 0 };
            case MidiMessageType::ClockStop: return { 0, 0, 0 };
        }

        return { 0, 127, 60 };
    }

    int limit (int value, int lowest, int highest)
    {
        return value < lowest ? lowest : (value > highest ? highest : value);
    }

    // Reads a byte of the raw message; missing bytes of a truncated message read as 0.
    int byteAt (const juce::MidiMessage& message, int index)
    {
        return index < message.getRawDataSize() ? (int) message.getRawData()[index] : 0;
    }

    // The raw message is kept in the event, so isNoteRelease and describeMessageDetails can later
    // read its bytes.
    MidiMessageEvent makeEvent (const juce::MidiMessage& message, MidiMessageType type, int value, int channel,
                                int dataValue, bool hasDataValue)
    {
        MidiMessageEvent event;
        event.type = type;
        event.value = value;
        event.channel = channel;
        event.message = message;
        event.dataValue = dataValue;
        event.hasDataValue = hasDataValue;
        return event;
    }

    // Serves every pairing of MidiMessageKey and MidiMessageEvent, since both expose these four
    // fields. The data value is not part of a key.
    template <typename A, typename B>
    bool sameKeyFields (const A& a, const B& b)
    {
        // The cheap integer fields first: the signature is compared only when they agree.
        return a.type == b.type && a.value == b.value && a.channel == b.channel && a.signature == b.signature;
    }

    juce::String channelText (int channel)
    {
        // The channel is clamped, so an out-of-range channel still shows as 1..16.
        return " Ch " + juce::String (limit (channel, 1, 16));
    }
}

std::optional<MidiMessageEvent> classifyMidiMessage (const juce::MidiMessage& message)
{
    if (message.getRawDataSize() <= 0)
        return std::nullopt;

    const auto status = byteAt (message, 0);
    const auto d1 = byteAt (message, 1);
    const auto d2 = byteAt (message, 2);
    // Low nibble plus one: status 0x93 gives channel 4. System messages ignore this and use
    // channel 1.
    const auto channel = (status & 0x0F) + 1;

    if (status == 0xFA)
        return makeEvent (message, MidiMessageType::ClockStart, 0, 1, 0, false);

    if (status == 0xFC)
        return makeEvent (message, MidiMessageType::ClockStop, 0, 1, 0, false);

    switch (status & 0xF0)
    {
        // Note On and Note Off share one type; which one it was stays in the raw message for
        // isNoteRelease. jmin caps any data byte above 127.
        case 0x80:
        case 0x90:
            return makeEvent (message, MidiMessageType::Note, juce::jmin (d1, 127), channel, juce::jmin (d2, 127), true);

        case 0xB0:
            // Controller 0 and bytes above 127 produce no event.
            if (d1 < 1 || d1 > 127)
                return std::nullopt;

            return makeEvent (message, MidiMessageType::CC, d1, channel, juce::jmin (d2, 127), true);

        case 0xC0:
            // A raw program 0 becomes 1 and 127 becomes 128.
            return makeEvent (message, MidiMessageType::PC, juce::jmin (d1 + 1, 128), channel, 0, false);

        case 0xE0:
            // The bend amount is not kept in the key, so every bend on a channel is the same key.
            return makeEvent (message, MidiMessageType::PitchBend, 0, channel, 0, false);

        case 0xA0:
            return makeEvent (message, MidiMessageType::PolyAftertouch, juce::jmin (d1, 127), channel, juce::jmin (d2, 127), true);

        case 0xD0:
            // Channel pressure sits in the first data byte and becomes the data value; the key
            // value stays 0.
            return makeEvent (message, MidiMessageType::Aftertouch, 0, channel, juce::jmin (d1, 127), true);

        default:
            break;
    }

    if (status == 0xF0)
    {
        auto event = makeEvent (message, MidiMessageType::SysEx, 0, 1, 0, false);
        // Equal byte content gives an equal signature and hash, so identical SysEx messages share
        // a key.
        event.signature = sysExSignature (message);
        event.value = sysExValue (event.signature);
        return event;
    }

    // Any other status, such as other system messages, is not classified.
    return std::nullopt;
}

juce::String sysExSignature (const juce::MidiMessage& message)
{
    const auto size = message.getRawDataSize();

    // Hex of each byte between the leading F0 and the final byte, upper case and space-separated:
    // F0 01 02 F7 gives "01 02". Two bytes or fewer give an empty string.
    if (size <= 0 || message.getRawData()[0] != 0xF0)
        return {};

    const auto* bytes = message.getRawData();
    juce::String signature;
    signature.preallocateBytes ((size_t) juce::jmax (0, size - 2) * 3);

    for (int i = 1; i <= size - 2; ++i)
    {
        if (i > 1)
            signature << ' ';

        signature << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2).toUpperCase();
    }

    return signature;
}

int sysExValue (const juce::String& signature)
{
    // The sign bit of the string hash is masked off, so the value is never negative and fits
    // SysEx's range in rangeOf.
    return (int) ((juce::uint32) signature.hashCode() & 0x7FFFFFFFu);
}

int minimumValue (MidiMessageType type) { return rangeOf (type).minimum; }
int maximumValue (MidiMessageType type) { return rangeOf (type).maximum; }
int defaultValue (MidiMessageType type) { return rangeOf (type).defaultValue; }

// clampValue (PC, 0) gives 1, and clampValue (PitchBend, 20000) gives 16383.
int clampValue (MidiMessageType type, int value)
{
    const auto range = rangeOf (type);
    return limit (value, range.minimum, range.maximum);
}

void normalizeKey (MidiMessageKey& key)
{
    key.value = clampValue (key.type, key.value);
    key.channel = limit (key.channel, 1, 16);

    // The signature is kept only for SysEx, so other keys compare on type, value and channel
    // alone.
    if (key.type != MidiMessageType::SysEx)
        key.signature.clear();
}

void normalizeEvent (MidiMessageEvent& event)
{
    event.value = clampValue (event.type, event.value);
    event.channel = limit (event.channel, 1, 16);

    if (event.type != MidiMessageType::SysEx)
        event.signature.clear();

    // hasDataValue is left untouched; only the number is brought into 0..127.
    event.dataValue = limit (event.dataValue, 0, 127);
}

bool sameKey (const MidiMessageKey& a, const MidiMessageKey& b) { return sameKeyFields (a, b); }
bool sameKey (const MidiMessageEvent& a, const MidiMessageEvent& b) { return sameKeyFields (a, b); }
bool sameKey (const MidiMessageKey& a, const MidiMessageEvent& b) { return sameKeyFields (a, b); }
bool sameKey (const MidiMessageEvent& a, const MidiMessageKey& b) { return sameKeyFields (a, b); }

// Unlike sameKey, this also compares the data value, so CC 7 at 10 and CC 7 at 11 are different
// messages.
bool sameMessage (const MidiMessageEvent& a, const MidiMessageEvent& b)
{
    return sameKeyFields (a, b) && a.hasDataValue == b.hasDataValue && a.dataValue == b.dataValue;
}

// Higher numbers rank a type above lower ones, from SysEx at 6 down to Note at 1. An unknown value
// gives 0.
int matchPriority (MidiMessageType type)
{
    switch (type)
    {
        case MidiMessageType::SysEx: return 6;
        case MidiMessageType::PC: return 5;
        case MidiMessageType::CC: return 4;
        case MidiMessageType::PitchBend: return 3;
        case MidiMessageType::PolyAftertouch:
        case MidiMessageType::Aftertouch:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop: return 2;
        case MidiMessageType::Note: return 1;
    }

    return 0;
}

bool isNoteOnWithVelocity (const juce::MidiMessage& message)
{
    // A Note On with velocity 0 returns false here, so it counts as a release.
    return (byteAt (message, 0) & 0xF0) == 0x90 && byteAt (message, 2) > 0;
}

// Raw 0x80, or 0x90 with velocity 0, is a release. An event whose raw bytes are not a note falls
// back to its data value, where 0 means release.
bool isNoteRelease (const MidiMessageEvent& event)
{
    if (event.type != MidiMessageType::Note)
        return false;

    const auto status = byteAt (event.message, 0) & 0xF0;

    if (status == 0x80 || status == 0x90)
        return ! isNoteOnWithVelocity (event.message);

    return event.hasDataValue && event.dataValue == 0;
}

juce::String noteName (int noteNumber)
{
    // Sharps and octave numbers are used, with middle C in octave 3, so 60 shows as "C3".
    return juce::MidiMessage::getMidiNoteName (limit (noteNumber, 0, 127), true, true, 3);
}

juce::String describeSysEx (const MidiMessageKey& key)
{
    if (key.signature.isEmpty())
        return "SysEx";

    // The first eight bytes; matching always compares the whole signature.
    return "SysEx " + key.signature.substring (0, 23);
}

juce::String describeSysEx (const MidiMessageEvent& event)
{
    return describeSysEx (event.key());
}

juce::String describeValue (const MidiMessageKey& key)
{
    // Notes show by name (60 as C3) and SysEx by its bytes. Every other type shows its number
    // clamped to the type's range.
    switch (key.type)
    {
        case MidiMessageType::Note:
            return noteName (key.value);

        case MidiMessageType::SysEx:
            return describeSysEx (key);

        case MidiMessageType::PitchBend:
        case MidiMessageType::PolyAftertouch:
        case MidiMessageType::Aftertouch:
            return juce::String (limit (key.value, 0, maximumValue (key.type)));

        case MidiMessageType::CC:
        case MidiMessageType::PC:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop:
            break;
    }

    return juce::String (clampValue (key.type, key.value));
}

juce::String describeValue (const MidiMessageEvent& event)
{
    return describeValue (event.key());
}

juce::String describeMessage (const MidiMessageKey& key)
{
    // CC value 7 on channel 2 reads "CC 7 Ch 2". Clock messages carry no channel text.
    switch (key.type)
    {
        case MidiMessageType::Note:
            return "Note " + noteName (key.value) + channelText (key.channel);

        case MidiMessageType::CC:
            return "CC " + juce::String (limit (key.value, 1, 127)) + channelText (key.channel);

        case MidiMessageType::PC:
            return "Program Change " + juce::String (limit (key.value, 1, 128)) + channelText (key.channel);

        case MidiMessageType::SysEx:
            return describeSysEx (key);

        case MidiMessageType::PitchBend:
            return "Pitch Bend" + channelText (key.channel);

        case MidiMessageType::PolyAftertouch:
            return "Poly Aftertouch " + noteName (key.value) + channelText (key.channel);

        case MidiMessageType::Aftertouch:
            return "Aftertouch" + channelText (key.channel);

        case MidiMessageType::ClockStart:
            return "Clock Start";

        case MidiMessageType::ClockStop:
            return "Clock Stop";
    }

    return {};
}

juce::String describeMessage (const MidiMessageEvent& event)
{
    return describeMessage (event.key());
}

// Adds the data value where the event has one, for example "Note C3 Ch 1 Velocity 100" or "Note C3
// Ch 1 Release".
juce::String describeMessageDetails (const MidiMessageEvent& event)
{
    const auto data = juce::String (limit (event.dataValue, 0, 127));

    switch (event.type)
    {
        case MidiMessageType::CC:
            return "CC " + juce::String (limit (event.value, 1, 127))
                   + (event.hasDataValue ? " Value " + data : juce::String())
                   + channelText (event.channel);

        case MidiMessageType::SysEx:
            return describeSysEx (event);

        case MidiMessageType::PitchBend:
        {
            // A built event (from a preset or a learned row) carries no pitch-bend bytes.
            const auto& raw = event.message;

            if (raw.getRawDataSize() < 3 || (raw.getRawData()[0] & 0xF0) != 0xE0)
                return describeMessage (event);

            // The 14-bit amount puts the second data byte above the first: bytes 0 and 64 give
            // 8192, the centre.
            const auto amount = byteAt (raw, 2) * 128 + byteAt (raw, 1);
            return "Pitch Bend " + juce::String (amount) + channelText (event.channel);
        }

        case MidiMessageType::PolyAftertouch:
            return "Poly Aftertouch " + noteName (event.value) + " Value " + data + channelText (event.channel);

        case MidiMessageType::Aftertouch:
            return "Aftertouch " + data + channelText (event.channel);

        case MidiMessageType::Note:
            if (isNoteRelease (event))
                return describeMessage (event) + " Release";

            return describeMessage (event) + (event.hasDataValue ? " Velocity " + data : juce::String());

        case MidiMessageType::PC:
        case MidiMessageType::ClockStart:
        case MidiMessageType::ClockStop:
            break;
    }

    return describeMessage (event);
}

} // namespace velmarr
