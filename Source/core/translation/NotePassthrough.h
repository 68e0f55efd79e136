#pragma once

#include "midi/MidiMapping.h"
#include "midi/MidiMessageEvent.h"
#include "translation/SoundingNotes.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace velmarr
{

/** Note On/Off, key and channel pressure, pitch bend, and the modulation,
    expression and sustain controllers.
*/
bool isPassthroughEligible (const juce::MidiMessage& message);
bool isPassthroughEligible (const MidiMessageEvent& event);

/** One copy of the message for each chosen channel, channel 1 first, with the
    status byte's channel replaced. System messages are copied unchanged.
*/
std::vector<juce::MidiMessage> passthroughCopies (const juce::MidiMessage& message,
                                                  const std::array<bool, 16>& channels);

/** The Master Keyboard channels as one atomic mask, so that the MIDI input thread
    can read them while the message thread replaces them.
*/
class PassthroughChannelFlags
{
public:
    PassthroughChannelFlags() = default;
    explicit PassthroughChannelFlags (const std::array<bool, 16>& channels) { set (channels); }

    void set (const std::array<bool, 16>& channels) noexcept;
    std::array<bool, 16> get() const noexcept;

    /** Bit c - 1 stands for channel c. */
    juce::uint16 mask() const noexcept { return bits.load (std::memory_order_relaxed); }

private:
    std::atomic<juce::uint16> bits { 1 };
};

/** Sends each eligible message at once on every chosen channel; meant to run on
    the MIDI input thread. Returns true if at least one copy was made, whether or
    not the send function delivered it.
*/
bool forwardToPassthroughChannels (const juce::MidiMessage& message,
                                   const PassthroughChannelFlags& channels,
                                   const std::function<void (const juce::MidiMessage&)>& send);

/** As above, and keeps the input's sounding notes up to date, so that nothing
    it started is left sounding: a Note On marks its key on every channel it is
    copied to; a release (Note Off, or Note On at velocity 0) goes to the
    channels where its key is sounding, which are those its Note On went to
    even if the chosen channels changed meanwhile, and to the chosen channels
    only when it is sounding nowhere. The sustain pedal is followed the same
    way. Marks are made before the copies are sent.
*/
bool forwardToPassthroughChannels (const juce::MidiMessage& message,
                                   const PassthroughChannelFlags& channels,
                                   SoundingNotes& notes,
                                   const std::function<void (const juce::MidiMessage&)>& send);

/** Which messages the Master Keyboard copies, beyond their kind: those of the
    chosen inputs only (none chosen: every input), and, with skipMapped, none
    that triggers a row ("rows take their notes").
*/
struct PassthroughSources
{
    std::vector<juce::String> identifiers;
    bool skipMapped = false;

    /** The name of the one output it plays on; empty: every chosen output. */
    juce::String outputDevice;

    bool isDefault() const noexcept { return identifiers.empty() && ! skipMapped && outputDevice.isEmpty(); }

    bool operator== (const PassthroughSources& other) const
    {
        return identifiers == other.identifiers && skipMapped == other.skipMapped && outputDevice == other.outputDevice;
    }

    bool operator!= (const PassthroughSources& other) const { return ! operator== (other); }
};

/** The number that stands for an input identifier on the MIDI thread. */
juce::uint64 passthroughInputTag (const juce::String& identifier) noexcept;

/** Decides on the MIDI thread, without allocating, locking or waiting, whether a
    message may be copied to the Master Keyboard channels, against a snapshot of
    the sources and of the rows' inputs that the message thread publishes when
    either changes.

    The snapshot lives in one of two preallocated slots. A reader announces
    itself on the slot it is about to read and checks that the slot is still the
    current one; the publisher fills the other slot once nobody reads it and
    then makes it current, so a reader never sees a half-written snapshot and
    the MIDI thread never waits for the message thread.
*/
class PassthroughSourceFilter
{
public:
    /** Inputs beyond this many chosen ones are not told apart: every input passes. */
    static constexpr int maximumSources = 64;

    PassthroughSourceFilter() = default;

    /** Message thread: the sources and the rows whose inputs "rows take their notes" looks at. */
    void publish (const PassthroughSources& sources, const std::vector<Mapping>& rows);

    /** Any thread: whether a message of the input with this tag may be copied. */
    bool admits (const juce::MidiMessage& message, juce::uint64 inputTag) const noexcept;

    /** Whether anything is filtered at all; when not, admits() is always true. */
    bool isActive() const noexcept { return active.load (std::memory_order_acquire); }

private:
    struct Snapshot
    {
        bool limitSources = false;
        int sourceCount = 0;
        std::array<juce::uint64, maximumSources> sources {};
        bool skipMapped = false;

        // One bit per kind of eligible message, channel and number: notes, key
        // pressure, the three performance controllers, channel pressure and pitch bend.
        std::array<juce::uint64, 5 * 16 * 128 / 64> mapped {};
    };

    static bool admitsBySnapshot (const Snapshot&, const juce::uint8* data, int size, juce::uint64 inputTag) noexcept;

    std::array<Snapshot, 2> slots;
    mutable std::array<std::atomic<int>, 2> readers {};
    std::atomic<int> current { 0 };
    std::atomic<bool> active { false };

    JUCE_DECLARE_NON_COPYABLE (PassthroughSourceFilter)
};

/** The pass-through hook with its own channel flags and send function, ready to be
    installed as an input monitor's pass-through callback.
*/
class NotePassthrough
{
public:
    /** Sends one message at once. Set before the hook is installed. */
    std::function<void (const juce::MidiMessage&)> send;

    /** Called on the message thread; applies to messages that arrive afterwards. */
    void setChannels (const std::array<bool, 16>& newChannels) noexcept { channels.set (newChannels); }
    std::array<bool, 16> getChannels() const noexcept { return channels.get(); }

    bool forwardToPassthroughChannels (const juce::MidiMessage& message) const;

    /** The same, following the input's sounding notes. */
    bool forwardToPassthroughChannels (const juce::MidiMessage& message, SoundingNotes& notes) const;

    /** Called on the message thread whenever the sources or the rows change. */
    void setSources (const PassthroughSources& newSources, const std::vector<Mapping>& rows);
    const PassthroughSources& getSources() const noexcept { return sources; }

    /** Whether the sources let a message of the input that the notes belong to
        through; true for every message while every input is copied and rows do
        not take their notes. The release of a key or pedal that the input has
        down through pass-through always goes through, so that changing the
        sources never leaves a note hanging. Any thread.
    */
    bool admits (const juce::MidiMessage& message, const SoundingNotes& notes) const noexcept;

private:
    PassthroughChannelFlags channels;
    PassthroughSources sources;
    PassthroughSourceFilter filter;
};

} // namespace velmarr
