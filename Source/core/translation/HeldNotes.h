#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <utility>
#include <vector>

namespace velmarr
{

/** The notes that "While held" rows have sounding, one per row at most, each
    waiting for its input's release. The engine keeps it under its state lock.
*/
class HeldNotes
{
public:
    explicit HeldNotes (int rowCount) : notes ((size_t) rowCount) {}

    bool isSounding (int row) const noexcept { return isValid (row) && notes[(size_t) row].note >= 0; }

    /** The row's note, from the Note On that started it on the output named
        device (empty: every chosen output), held by a control of the input
        with this tag.
    */
    void start (int row, const juce::MidiMessage& noteOn, const juce::String& device, juce::uint64 inputTag)
    {
        if (isValid (row))
            notes[(size_t) row] = { noteOn.getNoteNumber(), noteOn.getChannel(), device, inputTag };
    }

    /** Whether the row's note is held by the input with this tag. */
    bool isHeldBy (int row, juce::uint64 inputTag) const noexcept
    {
        return isSounding (row) && notes[(size_t) row].inputTag == inputTag;
    }

    /** The Note Off that ends a held note, and the output it sounds on. */
    struct Release
    {
        juce::MidiMessage noteOff;
        juce::String device;
    };

    /** Forgets the row's note and returns what ends it, if one sounds. */
    std::optional<Release> take (int row)
    {
        if (! isSounding (row))
            return std::nullopt;

        auto held = std::exchange (notes[(size_t) row], Held {});
        return Release { juce::MidiMessage::noteOff (held.channel, held.note, (juce::uint8) 0), std::move (held.device) };
    }

    /** The output the row's note sounds on. */
    const juce::String& deviceOf (int row) const noexcept
    {
        static const juce::String none;
        return isValid (row) ? notes[(size_t) row].device : none;
    }

    /** Shares the device's text with the rows', so that a MIDI thread never frees it. */
    void setDevice (int row, const juce::String& device)
    {
        if (isSounding (row))
            notes[(size_t) row].device = device;
    }

    /** Whether the row's sounding note is the given key on the given channel. */
    bool sounds (int row, int note, int channel) const noexcept
    {
        return isSounding (row) && notes[(size_t) row].note == note && notes[(size_t) row].channel == channel;
    }

private:
    struct Held
    {
        int note = -1;
        int channel = 1;
        juce::String device;
        juce::uint64 inputTag = 0;
    };

    bool isValid (int row) const noexcept { return row >= 0 && row < (int) notes.size(); }

    std::vector<Held> notes;
};

} // namespace velmarr
