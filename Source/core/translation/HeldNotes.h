#pragma once

#include "midi/MidiMessageEvent.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace velmarr
{

/** The notes that "While held" rows have sounding, one per row at most, each
    waiting for its input's release. The engine keeps it under its state lock.

    A note whose rows were replaced by another preset's (a song switch) is
    carried: it no longer belongs to a row, and ends on the release of the
    input that started it, whatever the rows now say about that input.
*/
class HeldNotes
{
public:
    explicit HeldNotes (int rowCount) : notes ((size_t) rowCount), carried ((size_t) rowCount) {}

    bool isSounding (int row) const noexcept { return isValid (row) && notes[(size_t) row].note >= 0; }

    /** The row's note, from the Note On that started it on the output named
        device (empty: every chosen output), held by a control of the input
        with this tag.
    */
    void start (int row, const juce::MidiMessage& noteOn, const juce::String& device, juce::uint64 inputTag)
    {
        if (isValid (row))
            notes[(size_t) row] = { noteOn.getNoteNumber(), noteOn.getChannel(), device, std::nullopt, inputTag };
    }

    /** Whether the row's note is held by the input with this tag. */
    bool isHeldBy (int row, juce::uint64 inputTag) const noexcept
    {
        return isSounding (row) && notes[(size_t) row].inputTag == inputTag;
    }

    /** The same, remembering the input whose release ends the note, should the
        row be replaced while it sounds.
    */
    void start (int row, const juce::MidiMessage& noteOn, const juce::String& device, const MidiMessageEvent& input)
    {
        start (row, noteOn, device, input.inputTag);

        if (isValid (row))
            notes[(size_t) row].releasedBy = { input.type, input.value, input.channel };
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

    //==============================================================================
    /** The rows are about to be replaced: every sounding note leaves its row and
        waits for its input's release. Message thread, under the state lock.
        Returns what could not be carried (no room, or no input known), for the
        caller to end now.
    */
    std::vector<Release> carryAll()
    {
        std::vector<Release> endNow;

        for (int row = 0; row < (int) notes.size(); ++row)
        {
            if (! isSounding (row))
                continue;

            auto& held = notes[(size_t) row];
            auto* slot = held.releasedBy.has_value() ? freeCarriedSlot() : nullptr;

            if (slot != nullptr)
                *slot = std::exchange (held, Held {});
            else if (auto release = take (row))
                endNow.push_back (std::move (*release));
        }

        return endNow;
    }

    bool anyCarried() const noexcept
    {
        return std::any_of (carried.begin(), carried.end(), [] (const Held& h) { return h.note >= 0; });
    }

    /** The carried note that this release ends, if any: forgotten, its Note Off
        returned. The output's name stays in the slot until forgetEndedCarried(),
        so that a MIDI thread that ends a note frees nothing.
    */
    std::optional<Release> takeCarriedReleasedBy (const MidiMessageEvent& release)
    {
        for (auto& held : carried)
        {
            if (held.note < 0 || ! held.releasedBy.has_value() || held.releasedBy->type != release.type
                || held.releasedBy->value != release.value || held.releasedBy->channel != release.channel)
                continue;

            const auto noteOff = juce::MidiMessage::noteOff (held.channel, held.note, (juce::uint8) 0);
            held.note = -1;
            held.releasedBy.reset();
            return Release { noteOff, held.device };
        }

        return std::nullopt;
    }

    /** Every carried note, forgotten, with what ends each (Panic, quitting). */
    std::vector<Release> takeAllCarried()
    {
        std::vector<Release> releases;

        for (auto& held : carried)
            if (held.note >= 0)
                releases.push_back ({ juce::MidiMessage::noteOff (held.channel, held.note, (juce::uint8) 0),
                                      std::exchange (held, Held {}).device });

        return releases;
    }

    /** Message thread: lets go of the names of the outputs that ended carried notes played on. */
    void forgetEndedCarried()
    {
        for (auto& held : carried)
            if (held.note < 0)
                held = {};
    }

private:
    /** What ends a note: its input, by kind, number and channel. */
    struct Input
    {
        MidiMessageType type = MidiMessageType::Note;
        int value = 0;
        int channel = 1;
    };

    struct Held
    {
        int note = -1;
        int channel = 1;
        juce::String device;
        std::optional<Input> releasedBy;
        juce::uint64 inputTag = 0;
    };

    Held* freeCarriedSlot() noexcept
    {
        for (auto& held : carried)
            if (held.note < 0)
                return &held;

        return nullptr;
    }

    bool isValid (int row) const noexcept { return row >= 0 && row < (int) notes.size(); }

    std::vector<Held> notes;
    std::vector<Held> carried; // as many as there are rows: one switch's worth, and more once some end
};

} // namespace velmarr
