/*
 * Keeps a ledger for one output of which notes and sustain pedals sound on its device, which
 * releases are owed to it and which must be held back, with each key and the pedals tracked as
 * 16-bit channel masks. Each message is first checked with admits, then recorded with delivered if
 * it reached the device or missed if it did not. deviceWentAway and oweReleasesSince move what
 * sounds, or was released recently, into the owed set. withholdReleasesOf seeds the withheld set
 * from another ledger. A withheld bit swallows exactly one later release of that note or pedal.
 */
#include "devices/OutputNoteLedger.h"

#include <limits>

namespace velmarr
{

namespace
{
    /** What a message does to the notes of its channel. */
    struct NoteEffect
    {
        enum Kind
        {
            none,
            noteStarts,
            noteEnds,
            pedalDown,
            pedalUp,
            allNotesEnd // All Notes Off, All Sound Off
        };

        Kind kind = none;
        int note = 0;
        juce::uint16 channelBit = 0;
    };

    // Messages shorter than three bytes have no effect; the channel becomes a one-bit mask, so
    // channel 5 gives 0x0020.
    NoteEffect effectOf (const juce::MidiMessage& message) noexcept
    {
        if (message.getRawDataSize() < 3)
            return {};

        const auto* data = message.getRawData();
        const auto status = data[0] & 0xF0;
        const auto bit = (juce::uint16) (1u << (data[0] & 0x0F));

        if (status == 0x90 && data[2] != 0)
            return { NoteEffect::noteStarts, data[1] & 0x7F, bit };

        // A Note On with velocity 0 lands here and counts as a release.
        if (status == 0x80 || status == 0x90)
            return { NoteEffect::noteEnds, data[1] & 0x7F, bit };

        // Sustain is down at values 64 to 127; a value of 63 or less counts as up.
        if (status == 0xB0 && data[1] == 64)
            return { data[2] >= 64 ? NoteEffect::pedalDown : NoteEffect::pedalUp, 0, bit };

        if (status == 0xB0 && (data[1] == 120 || data[1] == 123))
            return { NoteEffect::allNotesEnd, 0, bit };

        return {};
    }

    // Gives the position of the single set bit: 0x0020 shifts right five times and returns 5. It
    // is only used with the mask of a release, which always has one bit set.
    int channelIndex (juce::uint16 bit) noexcept
    {
        int index = 0;

        while (bit > 1)
        {
            bit = (juce::uint16) (bit >> 1);
            ++index;
        }

        return index;
    }

    // Negative infinity lets no finite time satisfy the `>=` test in oweReleasesSince, so a key
    // never released is never owed.
    constexpr auto never = -std::numeric_limits<double>::infinity();
}

OutputNoteLedger::OutputNoteLedger() noexcept
{
    for (auto& key : releasedAt)
        key.fill (never);

    pedalReleasedAt.fill (never);
}

bool OutputNoteLedger::admits (const juce::MidiMessage& message) noexcept
{
    const auto effect = effectOf (message);

    // A release whose note never sounded here is dropped once, and the withheld bit is cleared so
    // the next release passes.
    if (effect.kind == NoteEffect::noteEnds && (withheld[(size_t) effect.note] & effect.channelBit) != 0)
    {
        withheld[(size_t) effect.note] &= (Mask) ~effect.channelBit;
        return false;
    }

    if (effect.kind == NoteEffect::pedalUp && (pedalsWithheld & effect.channelBit) != 0)
    {
        pedalsWithheld &= (Mask) ~effect.channelBit;
        return false;
    }

    return true;
}

void OutputNoteLedger::delivered (const juce::MidiMessage& message, double timeMs) noexcept
{
    const auto effect = effectOf (message);
    const auto clear = (Mask) ~effect.channelBit;

    switch (effect.kind)
    {
        case NoteEffect::noteStarts:
            sounding[(size_t) effect.note] |= effect.channelBit;
            withheld[(size_t) effect.note] &= clear;
            break;

        case NoteEffect::noteEnds:
            sounding[(size_t) effect.note] &= clear;
            releasedAt[(size_t) effect.note][(size_t) channelIndex (effect.channelBit)] = timeMs;
            break;

        case NoteEffect::pedalDown:
            pedalsDown |= effect.channelBit;
            pedalsWithheld &= clear;
            break;

        case NoteEffect::pedalUp:
            pedalsDown &= clear;
            pedalReleasedAt[(size_t) channelIndex (effect.channelBit)] = timeMs;
            break;

        // Only the note bits of this channel are cleared; the pedal state stays as it was.
        case NoteEffect::allNotesEnd:
            for (auto& channels : sounding)
                channels &= clear;
            break;

        case NoteEffect::none:
            break;
    }
}

void OutputNoteLedger::missed (const juce::MidiMessage& message) noexcept
{
    const auto effect = effectOf (message);
    const auto clear = (Mask) ~effect.channelBit;

    switch (effect.kind)
    {
        case NoteEffect::noteStarts:
            // It never sounded there, so its release has nothing to end there.
            withheld[(size_t) effect.note] |= effect.channelBit;
            break;

        case NoteEffect::noteEnds:
            // A missed release is owed only if the ledger saw its note sounding. Otherwise there
            // is nothing on the device for it to end.
            if ((sounding[(size_t) effect.note] & effect.channelBit) != 0)
            {
                sounding[(size_t) effect.note] &= clear;
                owed[(size_t) effect.note] |= effect.channelBit;
            }
            break;

        // A pedal press that never arrived makes its matching pedal-up withheld, so that release
        // goes nowhere.
        case NoteEffect::pedalDown: pedalsWithheld |= effect.channelBit; break;

        case NoteEffect::pedalUp:
            if ((pedalsDown & effect.channelBit) != 0)
            {
                pedalsDown &= clear;
                pedalsOwed |= effect.channelBit;
            }
            break;

        case NoteEffect::allNotesEnd:
        case NoteEffect::none:
            break;
    }
}

// What sounded becomes both owed and withheld: the owed release stands in for the one the sender
// will send later, which the withheld bit then drops.
void OutputNoteLedger::deviceWentAway() noexcept
{
    for (size_t note = 0; note < sounding.size(); ++note)
    {
        const auto channels = std::exchange (sounding[note], Mask {});
        owed[note] |= channels;
        withheld[note] |= channels;
    }

    const auto pedals = std::exchange (pedalsDown, Mask {});
    pedalsOwed |= pedals;
    pedalsWithheld |= pedals;
}

// For example, with a release delivered at 1000 ms and timeMs at 950, the key becomes owed again
// even though it was sent.
void OutputNoteLedger::oweReleasesSince (double timeMs) noexcept
{
    for (size_t note = 0; note < releasedAt.size(); ++note)
        for (size_t channel = 0; channel < 16; ++channel)
            if (releasedAt[note][channel] >= timeMs)
                owed[note] |= (Mask) (1u << channel);

    for (size_t channel = 0; channel < 16; ++channel)
        if (pedalReleasedAt[channel] >= timeMs)
            pedalsOwed |= (Mask) (1u << channel);
}

void OutputNoteLedger::withholdReleasesOf (const OutputNoteLedger& other) noexcept
{
    for (size_t note = 0; note < withheld.size(); ++note)
        withheld[note] |= other.sounding[note];

    pedalsWithheld |= other.pedalsDown;
}

bool OutputNoteLedger::owesNothing() const noexcept
{
    for (const auto channels : owed)
        if (channels != 0)
            return false;

    return pedalsOwed == 0;
}

} // namespace velmarr
