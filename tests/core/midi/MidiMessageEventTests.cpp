/*
 * Tests the MIDI message layer: classifying raw juce::MidiMessage bytes into typed events,
 * per-type value ranges, SysEx signatures and hashed values, display texts, normalisation, and the
 * two equality tests. classifyMidiMessage yields an event that keeps the raw message and its time
 * stamp, and carries a type, value, channel and optional data value. sameKey, describeMessage and
 * matchPriority then work on those fields.
 */
#include "midi/MidiMessageEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using velmarr::MidiMessageEvent;
using velmarr::MidiMessageKey;
using velmarr::MidiMessageType;

namespace
{
// Wraps the bytes in a juce::MidiMessage with the given time stamp.
juce::MidiMessage raw (std::vector<juce::uint8> bytes, double timeStamp = 0.0)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), timeStamp);
}

// Expects the classification to succeed, but returns a default event on failure so that later
// checks still run.
MidiMessageEvent classified (std::vector<juce::uint8> bytes)
{
    auto event = velmarr::classifyMidiMessage (raw (std::move (bytes)));
    EXPECT_TRUE (event.has_value());
    return event.value_or (MidiMessageEvent {});
}

// The string hash written out independently: h = 31 h + c over the characters, 32-bit wrap-around.
int expectedSysExValue (const juce::String& signature)
{
    // Unsigned arithmetic gives the 32-bit wrap. The mask clears bit 31, so the result is never
    // negative.
    juce::uint32 h = 0;

    for (auto c : signature)
        h = 31u * h + (juce::uint32) c;

    return (int) (h & 0x7FFFFFFFu);
}
}

TEST (MidiMessageRanges, ClampToEachTypesRange)
{
    struct Case
    {
        MidiMessageType type;
        int in, expected;
    };
    // The ranges shown are: Note 0–127, CC from 1, PC up to 128, PitchBend up to 16383, and 0 for
    // the clock types and SysEx.
    const Case cases[] = {
        { MidiMessageType::Note, -5, 0 },
        { MidiMessageType::Note, 200, 127 },
        { MidiMessageType::CC, 0, 1 },
        { MidiMessageType::PC, 129, 128 },
        { MidiMessageType::PitchBend, 20000, 16383 },
        { MidiMessageType::ClockStart, 5, 0 },
        { MidiMessageType::SysEx, -1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmarr::clampValue (c.type, c.in), c.expected) << (int) c.type << " " << c.in;

    // An enum value outside the known types falls back to the range 0–127, default 60 and priority
    // 0.
    const auto outside = static_cast<MidiMessageType> (42);
    EXPECT_EQ (velmarr::minimumValue (outside), 0);
    EXPECT_EQ (velmarr::maximumValue (outside), 127);
    EXPECT_EQ (velmarr::defaultValue (outside), 60);
    EXPECT_EQ (velmarr::matchPriority (outside), 0);
}

TEST (MidiMessageClassification, EveryKindOfChannelAndClockMessage)
{
    struct Case
    {
        std::vector<juce::uint8> bytes;
        MidiMessageType type;
        int value, channel, dataValue;
        bool hasDataValue;
    };

    // A note-on with velocity 0 and a note-off on 0x8F both classify as Note. PC values are the
    // program byte plus one, so 0x00 gives 1 and 0x7F gives 128. PitchBend has value 0 and no data
    // value. Clock messages report channel 1.
    const Case cases[] = {
        { { 0xFA }, MidiMessageType::ClockStart, 0, 1, 0, false },
        { { 0xFC }, MidiMessageType::ClockStop, 0, 1, 0, false },
        { { 0x90, 0x3C, 0x64 }, MidiMessageType::Note, 60, 1, 100, true },
        { { 0x90, 0x3C, 0x00 }, MidiMessageType::Note, 60, 1, 0, true },
        { { 0x8F, 0x3C, 0x40 }, MidiMessageType::Note, 60, 16, 64, true },
        { { 0xB0, 0x01, 0x40 }, MidiMessageType::CC, 1, 1, 64, true },
        { { 0xB9, 0x7F, 0x00 }, MidiMessageType::CC, 127, 10, 0, true },
        { { 0xC5, 0x00 }, MidiMessageType::PC, 1, 6, 0, false },
        { { 0xC0, 0x7F }, MidiMessageType::PC, 128, 1, 0, false },
        { { 0xE0, 0x00, 0x40 }, MidiMessageType::PitchBend, 0, 1, 0, false },
        { { 0xA2, 0x3C, 0x50 }, MidiMessageType::PolyAftertouch, 60, 3, 80, true },
        { { 0xD3, 0x50 }, MidiMessageType::Aftertouch, 0, 4, 80, true },
    };

    for (const auto& c : cases)
    {
        const auto message = raw (c.bytes, 12.5);
        const auto event = velmarr::classifyMidiMessage (message);
        ASSERT_TRUE (event.has_value()) << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());

        EXPECT_EQ (event->type, c.type);
        EXPECT_EQ (event->value, c.value);
        EXPECT_EQ (event->channel, c.channel);
        EXPECT_EQ (event->dataValue, c.dataValue);
        EXPECT_EQ (event->hasDataValue, c.hasDataValue);
        EXPECT_TRUE (event->signature.isEmpty());

        // The raw bytes and time stamp travel with the event.
        EXPECT_EQ (event->message.getRawDataSize(), (int) c.bytes.size());
        EXPECT_EQ (std::memcmp (event->message.getRawData(), c.bytes.data(), c.bytes.size()), 0);
        EXPECT_DOUBLE_EQ (event->message.getTimeStamp(), 12.5);
    }
}

TEST (MidiMessageClassification, IgnoredMessagesYieldNoEvent)
{
    // Bank select is CC 0, below the CC minimum of 1, so it yields no event, like the system
    // messages listed.
    const std::vector<std::vector<juce::uint8>> ignored = {
        { 0xB0, 0x00, 0x7F }, // bank select
        { 0xF8 },
        { 0xFB },
        { 0xFE },
        { 0xFF },
        { 0xF2, 0x10, 0x20 }, // song position
        { 0xF3, 0x01 },       // song select
        { 0xF6 },             // tune request
        { 0xF1, 0x21 },       // time code quarter frame
    };

    for (const auto& bytes : ignored)
        EXPECT_FALSE (velmarr::classifyMidiMessage (raw (bytes)).has_value())
            << juce::String::toHexString (bytes.data(), (int) bytes.size());
}

TEST (MidiMessageSysEx, SignatureValueAndIdentity)
{
    const std::vector<juce::uint8> bytes { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 };

    // The signature is the data bytes between F0 and F7 in upper-case hex separated by spaces. It
    // is empty for an empty SysEx and for any non-SysEx message.
    EXPECT_EQ (velmarr::sysExSignature (raw (bytes)), juce::String ("43 10 4C 00 00 7E 00"));
    EXPECT_TRUE (velmarr::sysExSignature (raw ({ 0xF0, 0xF7 })).isEmpty());
    EXPECT_TRUE (velmarr::sysExSignature (raw ({ 0x90, 0x3C, 0x40 })).isEmpty());

    // A SysEx reports channel 1 and no data value. Its value is the masked signature hash, so the
    // same bytes always give the same key.
    const auto a = classified (bytes);
    const auto b = classified (bytes);
    EXPECT_EQ (a.type, MidiMessageType::SysEx);
    EXPECT_EQ (a.channel, 1);
    EXPECT_FALSE (a.hasDataValue);
    EXPECT_EQ (a.value, expectedSysExValue ("43 10 4C 00 00 7E 00"));
    EXPECT_TRUE (velmarr::sameKey (a, b));

    // Changing a single data byte changes the signature and therefore the key.
    auto changed = bytes;
    changed[7] = 0x01;
    const auto c = classified (changed);
    EXPECT_NE (c.signature, a.signature);
    EXPECT_FALSE (velmarr::sameKey (a, c));

    // This signature's 32-bit hash is 0xB33E1921: bit 31 must be cleared, not the value negated.
    ASSERT_LT (juce::String ("43 10 4C 00 00 7E 00").hashCode(), 0);
    EXPECT_EQ (a.value, 0x333E1921);
}

// The texts show only the first eight data bytes, so a and b describe the same way even though
// their keys differ. For SysEx, the detailed text and the value text equal the short text. An
// empty SysEx reads just "SysEx".
TEST (MidiMessageSysEx, TextsShowEightBytesButMatchingComparesAll)
{
    const auto a = classified ({ 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF7 });
    const auto b = classified ({ 0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 0xF7 });

    EXPECT_EQ (velmarr::describeMessage (a), juce::String ("SysEx 01 02 03 04 05 06 07 08"));
    EXPECT_EQ (velmarr::describeMessage (a), velmarr::describeMessage (b));
    EXPECT_EQ (velmarr::describeMessageDetails (a), velmarr::describeMessage (a));
    EXPECT_EQ (velmarr::describeValue (a), velmarr::describeMessage (a));
    EXPECT_FALSE (velmarr::sameKey (a, b));

    EXPECT_EQ (velmarr::describeSysEx (classified ({ 0xF0, 0xF7 })), juce::String ("SysEx"));
}

TEST (MidiMessageTexts, ShortTextForEveryType)
{
    struct Case
    {
        MidiMessageKey key;
        const char* text;
    };
    // Note numbers are named with 60 as C3. 200 clamps to 127, which reads G8. Channels clamp into
    // 1–16 and CC 0 clamps to 1. Clock texts carry no channel, and the casts from 9 and -1 give
    // empty text.
    const Case cases[] = {
        { { MidiMessageType::Note, 60, 1, {} }, "Note C3 Ch 1" },
        { { MidiMessageType::Note, 0, 16, {} }, "Note C-2 Ch 16" },
        { { MidiMessageType::Note, 200, 20, {} }, "Note G8 Ch 16" },
        { { MidiMessageType::CC, 7, 2, {} }, "CC 7 Ch 2" },
        { { MidiMessageType::CC, 0, 0, {} }, "CC 1 Ch 1" },
        { { MidiMessageType::PC, 128, 3, {} }, "Program Change 128 Ch 3" },
        { { MidiMessageType::PitchBend, 0, 4, {} }, "Pitch Bend Ch 4" },
        { { MidiMessageType::PolyAftertouch, 61, 5, {} }, "Poly Aftertouch C#3 Ch 5" },
        { { MidiMessageType::Aftertouch, 0, 6, {} }, "Aftertouch Ch 6" },
        { { MidiMessageType::ClockStart, 0, 1, {} }, "Clock Start" },
        { { MidiMessageType::ClockStop, 0, 1, {} }, "Clock Stop" },
        { { static_cast<MidiMessageType> (9), 1, 1, {} }, "" },
        { { static_cast<MidiMessageType> (-1), 1, 1, {} }, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmarr::describeMessage (c.key), juce::String (c.text)) << c.text;
}

TEST (MidiMessageTexts, DetailedTextAddsTheData)
{
    struct Case
    {
        std::vector<juce::uint8> bytes;
        const char* text;
    };
    // Pitch bend joins its two 7-bit bytes with the second byte high, so 0x00 0x40 gives 64 × 128
    // = 8192. Program Change shows the program byte plus one. A velocity of 0 reads as Release.
    const Case cases[] = {
        { { 0x90, 0x3C, 0x64 }, "Note C3 Ch 1 Velocity 100" },
        { { 0x80, 0x3C, 0x00 }, "Note C3 Ch 1 Release" },
        { { 0x80, 0x3C, 0x40 }, "Note C3 Ch 1 Release" }, // a release velocity is no press
        { { 0x99, 0x24, 0x00 }, "Note C1 Ch 10 Release" },
        { { 0xB1, 0x07, 0x50 }, "CC 7 Value 80 Ch 2" },
        { { 0xE2, 0x00, 0x40 }, "Pitch Bend 8192 Ch 3" },
        { { 0xE0, 0x7F, 0x7F }, "Pitch Bend 16383 Ch 1" },
        { { 0xA0, 0x3C, 0x10 }, "Poly Aftertouch C3 Value 16 Ch 1" },
        { { 0xD3, 0x50 }, "Aftertouch 80 Ch 4" },
        { { 0xC0, 0x04 }, "Program Change 5 Ch 1" },
        { { 0xFA }, "Clock Start" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmarr::describeMessageDetails (classified (c.bytes)), juce::String (c.text)) << c.text;

    // Built events: no data flag means no data text, and a pitch bend without its bytes shows no amount.
    MidiMessageEvent built;
    built.type = MidiMessageType::CC;
    built.value = 20;
    EXPECT_EQ (velmarr::describeMessageDetails (built), juce::String ("CC 20 Ch 1"));

    built.type = MidiMessageType::Note;
    built.value = 60;
    EXPECT_EQ (velmarr::describeMessageDetails (built), juce::String ("Note C3 Ch 1"));
    built.hasDataValue = true; // as a preset row that learned a release
    EXPECT_EQ (velmarr::describeMessageDetails (built), juce::String ("Note C3 Ch 1 Release"));
    built.hasDataValue = false;

    built.type = MidiMessageType::PolyAftertouch;
    // Poly Aftertouch shows "Value 0" even without the data flag.
    EXPECT_EQ (velmarr::describeMessageDetails (built), juce::String ("Poly Aftertouch C3 Value 0 Ch 1"));

    built.type = MidiMessageType::PitchBend;
    built.value = 0;
    built.channel = 9;
    EXPECT_EQ (velmarr::describeMessageDetails (built), juce::String ("Pitch Bend Ch 9"));

    // A type outside the known set gives empty detailed text.
    built.type = static_cast<MidiMessageType> (12);
    EXPECT_TRUE (velmarr::describeMessageDetails (built).isEmpty());
}

TEST (MidiMessageTexts, ValueText)
{
    struct Case
    {
        MidiMessageKey key;
        const char* text;
    };
    // Value texts clamp first: CC 0 gives 1, PC 500 gives 128, Aftertouch -4 gives 0. Clock Stop
    // always reads 0.
    const Case cases[] = {
        { { MidiMessageType::Note, 127, 1, {} }, "G8" },
        { { MidiMessageType::CC, 0, 1, {} }, "1" },
        { { MidiMessageType::PC, 500, 1, {} }, "128" },
        { { MidiMessageType::PitchBend, 9000, 1, {} }, "9000" },
        { { MidiMessageType::Aftertouch, -4, 1, {} }, "0" },
        { { MidiMessageType::ClockStop, 3, 1, {} }, "0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmarr::describeValue (c.key), juce::String (c.text)) << c.text;
}

TEST (MidiMessageNormalisation, KeysAndEventsAreBroughtIntoRange)
{
    // normalizeKey clamps the value and the channel and drops the signature from non-SysEx keys. A
    // SysEx key keeps its signature and has its value clamped to 0.
    MidiMessageKey cc { MidiMessageType::CC, 0, 0, "X" };
    velmarr::normalizeKey (cc);
    EXPECT_TRUE (velmarr::sameKey (cc, MidiMessageKey { MidiMessageType::CC, 1, 1, {} }));

    MidiMessageKey pc { MidiMessageType::PC, 200, 17, {} };
    velmarr::normalizeKey (pc);
    EXPECT_EQ (pc.value, 128);
    EXPECT_EQ (pc.channel, 16);

    MidiMessageKey sysEx { MidiMessageType::SysEx, -3, 5, "01 02" };
    velmarr::normalizeKey (sysEx);
    EXPECT_EQ (sysEx.value, 0);
    EXPECT_EQ (sysEx.signature, juce::String ("01 02"));

    // normalizeEvent clamps the data value into 0–127 and the channel into range. It drops a stray
    // signature but keeps the data flag and the raw message.
    auto event = classified ({ 0x90, 0x3C, 0x64 });
    event.dataValue = 300;
    event.channel = -2;
    event.signature = "stray";
    velmarr::normalizeEvent (event);
    EXPECT_EQ (event.dataValue, 127);
    EXPECT_EQ (event.channel, 1);
    EXPECT_TRUE (event.signature.isEmpty());
    EXPECT_TRUE (event.hasDataValue);
    EXPECT_EQ (event.message.getRawDataSize(), 3);

    event.dataValue = -1;
    velmarr::normalizeEvent (event);
    EXPECT_EQ (event.dataValue, 0);
}

TEST (MidiMessageEquality, SameKeyIgnoresDataAndRawMessageSameMessageDoesNot)
{
    const auto soft = classified ({ 0x90, 0x3C, 0x10 });
    const auto loud = classified ({ 0x90, 0x3C, 0x7F });
    const auto release = classified ({ 0x80, 0x3C, 0x10 });

    // sameKey ignores the data value. sameMessage compares the data value and the data flag but
    // not the raw bytes, so a note-off with velocity 16 matches a note-on with velocity 16.
    EXPECT_TRUE (velmarr::sameKey (soft, loud));
    EXPECT_FALSE (velmarr::sameMessage (soft, loud));
    EXPECT_TRUE (velmarr::sameMessage (soft, release)); // raw bytes play no part

    auto withoutData = soft;
    withoutData.hasDataValue = false;
    EXPECT_FALSE (velmarr::sameMessage (soft, withoutData));

    // The channel and the type still separate keys. An event's key() compares equal to the event
    // itself.
    EXPECT_FALSE (velmarr::sameKey (soft, classified ({ 0x91, 0x3C, 0x10 })));
    EXPECT_FALSE (velmarr::sameKey (soft, classified ({ 0xA0, 0x3C, 0x10 })));
    EXPECT_TRUE (velmarr::sameKey (soft.key(), soft));
}

TEST (MidiMessagePriority, MostSignificantTypesWeighMost)
{
    using T = MidiMessageType;
    // Under matchPriority, SysEx weighs most. It is followed by PC, CC and PitchBend, then the
    // aftertouch and clock types tied at 2, and Note is lowest at 1.
    const std::pair<T, int> expected[] = {
        { T::SysEx, 6 },
        { T::PC, 5 },
        { T::CC, 4 },
        { T::PitchBend, 3 },
        { T::PolyAftertouch, 2 },
        { T::Aftertouch, 2 },
        { T::ClockStart, 2 },
        { T::ClockStop, 2 },
        { T::Note, 1 },
    };

    for (const auto& [type, priority] : expected)
        EXPECT_EQ (velmarr::matchPriority (type), priority) << (int) type;
}
