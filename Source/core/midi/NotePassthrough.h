#pragma once

#include "midi/MidiMessageEvent.h"
#include "midi/SoundingNotes.h"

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

private:
    PassthroughChannelFlags channels;
};

} // namespace velmarr
