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

    /** The row's note, from the Note On that started it. */
    void start (int row, const juce::MidiMessage& noteOn)
    {
        if (isValid (row))
            notes[(size_t) row] = { noteOn.getNoteNumber(), noteOn.getChannel() };
    }

    /** Forgets the row's note and returns the Note Off that ends it, if one sounds. */
    std::optional<juce::MidiMessage> take (int row)
    {
        if (! isSounding (row))
            return std::nullopt;

        const auto held = std::exchange (notes[(size_t) row], Held {});
        return juce::MidiMessage::noteOff (held.channel, held.note, (juce::uint8) 0);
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
    };

    bool isValid (int row) const noexcept { return row >= 0 && row < (int) notes.size(); }

    std::vector<Held> notes;
};

} // namespace velmarr
