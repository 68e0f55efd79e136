/*
 * Copies a MIDI input's performance messages onto the Master Keyboard channels and decides which
 * messages may be copied. Eligibility is read from the raw status byte, and each copy is a
 * duplicate with its channel replaced. The chosen channels live in PassthroughChannelFlags' 16-bit
 * mask. The SoundingNotes variant sends each release to the channels its note or pedal went down
 * on. PassthroughSourceFilter keeps two snapshot slots: publish fills the one that is not current
 * and then flips current, while admits reads the current one under a per-slot reader count.
 */
#include "NotePassthrough.h"

#include <algorithm>
#include <thread>

namespace velmarr
{

namespace
{
    // Controller numbers 1, 11 and 64 are modulation, expression and sustain in standard MIDI.
    // Both eligibility checks and the filter's row lookup share this test.
    bool isPerformanceController (int controller)
    {
        return controller == 1 || controller == 11 || controller == 64;
    }

    // Returns a duplicate of the message with its status byte's channel set to channel (1..16); an
    // empty message comes back unchanged.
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

    // An empty message has no status byte to inspect, so it is never copied.
    if (size <= 0)
        return false;

    const auto* data = message.getRawData();

    // The high nibble picks the kind whatever the channel. Note Off, Note On, key pressure,
    // channel pressure and pitch bend always pass; program change (0xC0) and system messages
    // (0xF0) fall to the default.
    switch (data[0] & 0xF0)
    {
        case 0x80:
        case 0x90:
        case 0xA0:
        case 0xD0:
        case 0xE0:
            return true;

        case 0xB0:
            // A controller passes only when its number byte is present and names a performance
            // controller: B0 07 is refused, B0 40 passes.
            return size > 1 && isPerformanceController (data[1]);

        default:
            return false;
    }
}

bool isPassthroughEligible (const MidiMessageEvent& event)
{
    // The same decision made on a parsed event, where a CC's number is held in value.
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
    // Reserves the largest possible result, one copy per channel, so the loop never reallocates.
    copies.reserve (16);

    // Array index channel - 1 stands for channel. With channels 2 and 5 set, the result holds two
    // copies, on 2 and then 5.
    for (int channel = 1; channel <= 16; ++channel)
        if (channels[(size_t) channel - 1])
            copies.push_back (onChannel (message, channel));

    return copies;
}

//==============================================================================
void PassthroughChannelFlags::set (const std::array<bool, 16>& channels) noexcept
{
    // Bit i is set for channels[i], that is, channel i + 1: choosing channels 1 and 3 gives 0b101
    // = 5.
    juce::uint16 newBits = 0;

    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i])
            newBits = (juce::uint16) (newBits | (1u << i));

    // Written with a single atomic store, so a reader sees either the whole old mask or the whole
    // new one.
    bits.store (newBits, std::memory_order_relaxed);
}

std::array<bool, 16> PassthroughChannelFlags::get() const noexcept
{
    // Reads the mask once and expands it back, the inverse of set: mask 5 gives true at indexes 0
    // and 2.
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
    // Ineligible messages report false without calling send.
    if (! isPassthroughEligible (message))
        return false;

    // One read of the mask, so a change made meanwhile applies to the next message as a whole.
    const auto current = channels.mask();
    bool copied = false;

    for (int channel = 1; channel <= 16; ++channel)
    {
        if ((current & (1u << (channel - 1))) == 0)
            continue;

        // Set before the send check, so with an empty send the result is still true whenever any
        // channel is chosen.
        copied = true;

        if (send)
            send (onChannel (message, channel));
    }

    return copied;
}

namespace
{
    /** Where the message's copies go, and whether it was handled: the release
        of a key or pedal that was already ended for it (by Panic, or before an
        output change) goes nowhere and counts as handled.
    */
    struct Copies
    {
        SoundingNotes::ChannelMask channels;
        // False only when no channel is chosen and the message is not a release that SoundingNotes
        // already settled.
        bool handled;
    };

    /** Marks what the message starts or ends on the chosen channels and says
        which channels its copies go to.
    */
    Copies followSoundingNotes (const juce::uint8* data, int size, SoundingNotes::ChannelMask chosen, SoundingNotes& notes) noexcept
    {
        const auto status = data[0] & 0xF0;

        // The size check guards the read of data[2]. Shorter note messages fall through to the
        // last return and go to the chosen channels.
        if ((status == 0x90 || status == 0x80) && size >= 3)
        {
            // A Note On with a nonzero velocity is a press. Velocity 0 is handled below as a
            // release, the same as Note Off.
            if (status == 0x90 && data[2] != 0)
            {
                // Records the key against the chosen mask; that mask is where its release goes
                // later, even if the channels change meanwhile.
                notes.addNote (data[1], chosen);
                return { chosen, chosen != 0 };
            }

            // A release first goes wherever takeNote reports the key sounding. For example, a key
            // pressed while channels 1 and 2 were chosen and released after switching to 3 still
            // releases on 1 and 2.
            const auto sounding = notes.takeNote (data[1]);

            if (sounding != 0)
                return { sounding, true };

            // If the key sounds nowhere, a release that SoundingNotes still owes goes to the
            // chosen channels; any other release is dropped but still reported as handled.
            return notes.takeReleaseOwed (data[1]) ? Copies { chosen, chosen != 0 } : Copies { 0, true };
        }

        // The sustain pedal (controller 64) is tracked like a key: a value of 64 or more means
        // down, below 64 means up.
        if (status == 0xB0 && size >= 3 && data[1] == 64)
        {
            if (data[2] >= 64)
            {
                notes.addPedal (chosen);
                return { chosen, chosen != 0 };
            }

            // Pedal up goes to the channels the pedal went down on. Failing that, it goes to the
            // chosen channels if a release is owed, and otherwise nowhere.
            const auto down = notes.takePedal();

            if (down != 0)
                return { down, true };

            return notes.takePedalReleaseOwed() ? Copies { chosen, chosen != 0 } : Copies { 0, true };
        }

        // Every other eligible message, such as pitch bend or modulation, simply goes to the
        // chosen channels.
        return { chosen, chosen != 0 };
    }
}

bool forwardToPassthroughChannels (const juce::MidiMessage& message,
                                   const PassthroughChannelFlags& channels,
                                   SoundingNotes& notes,
                                   const std::function<void (const juce::MidiMessage&)>& send)
{
    if (! isPassthroughEligible (message))
        return false;

    // The notes are updated whether or not send is set, so the bookkeeping follows every eligible
    // message seen.
    const auto copies = followSoundingNotes (message.getRawData(), message.getRawDataSize(), channels.mask(), notes);

    if (send)
        SoundingNotes::forEachChannel (copies.channels, [&] (int channel) { send (onChannel (message, channel)); });

    // Unlike the overload without notes, this returns handled rather than whether copies exist, so
    // a dropped stray release still reports true.
    return copies.handled;
}

bool NotePassthrough::forwardToPassthroughChannels (const juce::MidiMessage& message, SoundingNotes& notes) const
{
    return velmarr::forwardToPassthroughChannels (message, channels, notes, send);
}

bool NotePassthrough::forwardToPassthroughChannels (const juce::MidiMessage& message) const
{
    return velmarr::forwardToPassthroughChannels (message, channels, send);
}

} // namespace velmarr

namespace velmarr
{

juce::uint64 passthroughInputTag (const juce::String& identifier) noexcept
{
    if (identifier.isEmpty())
        return 0;

    // Built from the string's 64-bit hash, so equal identifiers always get the same tag.
    const auto hash = (juce::uint64) identifier.hashCode64();
    return hash != 0 ? hash : 1; // 0 stays for callers that are no input
}

namespace
{
    /** The bit of an eligible message in PassthroughSourceFilter's map, or -1. */
    int mappedBit (int status, int number) noexcept
    {
        // The bit index is (kind * 16 + channel) * 128 + number. A Note On on channel 3 (0x92) for
        // key 60 gives (0 * 16 + 2) * 128 + 60 = 316. Pitch bend on channel 16 gives 79 * 128 =
        // 10112, within the snapshot's 10240 bits.
        const auto channel = status & 0x0F;
        int kind = -1;

        switch (status & 0xF0)
        {
            case 0x80:
            // Note Off and Note On share kind 0, so a mapped key also matches its own release.
            case 0x90: kind = 0; break;
            case 0xA0: kind = 1; break;
            case 0xB0: kind = 2; break;
            case 0xD0:
                kind = 3;
                // Channel pressure and pitch bend carry no number: the second byte is ignored and
                // each channel uses one bit.
                number = 0;
                break;
            case 0xE0:
                kind = 4;
                number = 0;
                break;
            default: return -1;
        }

        return (kind * 16 + channel) * 128 + (number & 0x7F);
    }

    /** The status byte and number of the eligible messages that a row's input
        stands for; nothing for inputs that pass-through never sees.
    */
    std::optional<std::pair<int, int>> eligibleMessageOf (const MidiMessageKey& key)
    {
        // The channel is held to 1..16 and turned into a status nibble, so a channel of 0 lands on
        // channel 1 and 17 on channel 16.
        const auto nibble = juce::jlimit (1, 16, key.channel) - 1;

        switch (key.type)
        {
            case MidiMessageType::Note: return std::pair { 0x90 | nibble, key.value };
            case MidiMessageType::PolyAftertouch: return std::pair { 0xA0 | nibble, key.value };
            case MidiMessageType::Aftertouch: return std::pair { 0xD0 | nibble, 0 };
            case MidiMessageType::PitchBend: return std::pair { 0xE0 | nibble, 0 };
            case MidiMessageType::CC:
                // Only performance controllers can ever be eligible, so other controller rows add
                // no bit.
                if (isPerformanceController (key.value))
                    return std::pair { 0xB0 | nibble, key.value };
                break;

            case MidiMessageType::PC:
            case MidiMessageType::SysEx:
            case MidiMessageType::ClockStart:
            case MidiMessageType::ClockStop:
                break;
        }

        return std::nullopt;
    }
}

void PassthroughSourceFilter::publish (const PassthroughSources& sources, const std::vector<Mapping>& rows)
{
    // Writes into the slot that is not current, leaving the one that readers are pointed at
    // untouched.
    const auto next = 1 - current.load();

    // Whoever still reads the old snapshot in this slot is done within a few
    // instructions; a reader arriving now sees that the slot is not current
    // and moves on to the other one.
    while (readers[(size_t) next].load() != 0)
        std::this_thread::yield();

    auto& snapshot = slots[(size_t) next];
    // Reset first so nothing from this slot's earlier snapshot survives.
    snapshot = Snapshot {};

    // Each distinct tag once, looked up among the few found so far: one more
    // than the snapshot holds is enough to know that every input passes, so the
    // pass ends there and its cost stays linear however long the list.
    std::array<juce::uint64, maximumSources + 1> tags {};
    size_t tagCount = 0;

    for (const auto& identifier : sources.identifiers)
    {
        const auto tag = passthroughInputTag (identifier);
        const auto end = tags.begin() + (std::ptrdiff_t) tagCount;

        // Tag 0 (an empty identifier) and repeated tags are skipped: identifiers {a, b, a} give
        // two tags.
        if (tag == 0 || std::find (tags.begin(), end, tag) != end)
            continue;

        tags[tagCount++] = tag;

        if (tagCount == tags.size())
            break;
    }

    // Limiting applies only with 1..64 distinct tags. With none chosen, or more than 64, every
    // input gets through.
    snapshot.limitSources = tagCount > 0 && tagCount <= (size_t) maximumSources;

    if (snapshot.limitSources)
    {
        snapshot.sourceCount = (int) tagCount;
        std::copy (tags.begin(), tags.begin() + (std::ptrdiff_t) tagCount, snapshot.sources.begin());
    }

    snapshot.skipMapped = sources.skipMapped;

    if (snapshot.skipMapped)
    {
        for (const auto& row : rows)
        {
            // A row without an input cannot trigger, so it reserves no messages.
            if (! row.input.has_value())
                continue;

            if (const auto message = eligibleMessageOf (*row.input))
            {
                const auto bit = mappedBit (message->first, message->second);
                snapshot.mapped[(size_t) bit / 64] |= (juce::uint64) 1 << (bit % 64);
            }
        }
    }

    // The slot becomes current only after it is fully written; the next publish writes the other
    // slot.
    current.store (next);
    active.store (snapshot.limitSources || snapshot.skipMapped);
}

bool PassthroughSourceFilter::admits (const juce::MidiMessage& message, juce::uint64 inputTag) const noexcept
{
    // Retries until it holds a reader count on a slot that was still current after the count was
    // taken.
    for (;;)
    {
        const auto slot = current.load();
        // The count goes up before current is rechecked, so a publish waiting on this slot sees
        // it. If a flip happened in between, the recheck catches it.
        readers[(size_t) slot].fetch_add (1);

        if (current.load() == slot)
        {
            const auto result = admitsBySnapshot (slots[(size_t) slot], message.getRawData(), message.getRawDataSize(), inputTag);
            readers[(size_t) slot].fetch_sub (1);
            return result;
        }

        // current moved between the two loads, so the count is dropped and the reader tries again
        // with the new current slot.
        readers[(size_t) slot].fetch_sub (1);
    }
}

bool PassthroughSourceFilter::admitsBySnapshot (const Snapshot& snapshot, const juce::uint8* data, int size,
                                                juce::uint64 inputTag) noexcept
{
    // With a source list, an input whose tag is not in it is refused. The list never holds 0, so a
    // message tagged 0 is refused as well.
    if (snapshot.limitSources)
    {
        const auto* end = snapshot.sources.begin() + snapshot.sourceCount;

        if (std::find (snapshot.sources.begin(), end, inputTag) == end)
            return false;
    }

    // Only messages that have a mappedBit are checked; the others (bit -1) pass. A one-byte
    // message uses number 0.
    if (snapshot.skipMapped && size > 0)
    {
        const auto bit = mappedBit (data[0], size > 1 ? data[1] : 0);

        if (bit >= 0 && (snapshot.mapped[(size_t) bit / 64] & ((juce::uint64) 1 << (bit % 64))) != 0)
            return false;
    }

    return true;
}

bool NotePassthrough::admits (const juce::MidiMessage& message, const SoundingNotes& notes) const noexcept
{
    // A message passes at once if nothing is filtered or the snapshot admits it. Below this, only
    // releases of what pass-through already holds down get through.
    if (! filter.isActive() || filter.admits (message, notes.getInputTag()))
        return true;

    const auto size = message.getRawDataSize();

    // A release needs its key or value byte; shorter messages are refused.
    if (size < 3)
        return false;

    const auto* data = message.getRawData();
    const auto status = data[0] & 0xF0;

    // A Note Off or zero-velocity Note On passes only while its key still sounds on some channel
    // for this input.
    if (status == 0x80 || (status == 0x90 && data[2] == 0))
        return notes.channelsOf (data[1]) != 0;

    // Pedal up (controller 64 with a value below 64) passes only while the pedal is down on some
    // channel.
    if (status == 0xB0 && data[1] == 64 && data[2] < 64)
        return notes.pedalChannels() != 0;

    return false;
}

void NotePassthrough::setSources (const PassthroughSources& newSources, const std::vector<Mapping>& rows)
{
    // Keeps a copy for getSources, then builds the snapshot the MIDI thread reads.
    sources = newSources;
    filter.publish (sources, rows);
}

} // namespace velmarr
