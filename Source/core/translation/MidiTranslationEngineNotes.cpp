// The engine's latched and held notes: where a row's toggle or held note is
// ended (by its release, Panic, an edit of the row, an input or output that goes).

#include "MidiTranslationEngine.h"

#include <algorithm>

namespace velmarr
{

// Ends the rows' latched and held notes whenever they go stale: when an input goes away, when
// outputs are no longer chosen, on Panic, or after an edit of the rows. Each path takes the state
// lock and hands the note to endToggle or endHeldNote. Those send the Note Off through sendLatched
// with sendingDevice set to the output the note started on, then report the row's activity. The
// lock is a juce::CriticalSection, which is re-entrant, so those helpers can lock it again while a
// caller already holds it. The toggle and holding queries read under that same lock.
bool MidiTranslationEngine::isToggledOn (int row) const noexcept
{
    const juce::ScopedLock sl (*stateLock);
    return row >= 0 && row < (int) toggles.size() && toggles[(size_t) row].on;
}

bool MidiTranslationEngine::isHolding (int row) const noexcept
{
    const juce::ScopedLock sl (*stateLock);
    return heldNotes.isSounding (row);
}

int MidiTranslationEngine::endHeldNotesOf (juce::uint64 inputTag)
{
    const juce::ScopedLock sl (*stateLock);
    int ended = 0;

    // Counts only the rows whose held note was actually sounding and ended.
    for (int row = 0; row < mappingRowCount; ++row)
        if (heldNotes.isHeldBy (row, inputTag))
            ended += endHeldNote (row) ? 1 : 0;

    return ended;
}

void MidiTranslationEngine::endNotesForOutputsOtherThan (const std::vector<juce::String>& names)
{
    const juce::ScopedLock sl (*stateLock);
    // An empty device stands for every chosen output, so it is never gone.
    const auto goneFrom = [&names] (const juce::String& device) {
        return device.isNotEmpty() && std::find (names.begin(), names.end(), device) == names.end();
    };

    for (auto& toggle : toggles)
        if (toggle.on && goneFrom (toggle.device))
            endToggle (toggle);

    for (int row = 0; row < mappingRowCount; ++row)
        if (heldNotes.isSounding (row) && goneFrom (heldNotes.deviceOf (row)))
            endHeldNote (row);
}

bool MidiTranslationEngine::endHeldNote (int row)
{
    const juce::ScopedLock sl (*stateLock);
    auto release = heldNotes.take (row);

    if (! release.has_value())
        return false;

    // On the output the note was started on.
    const juce::ScopedValueSetter<juce::String> destination (sendingDevice, release->device);
    // sendingDevice returns to its previous value when destination leaves scope, so
    // getSendingDevice names this note's output only during this send.
    sendLatched (release->noteOff);
    tell (row, RowActivity::noteEnded);
    return true;
}

void MidiTranslationEngine::endToggle (ToggleState& toggle)
{
    const juce::ScopedLock sl (*stateLock);

    // A latched note ends on the output it was started on.
    const juce::ScopedValueSetter<juce::String> destination (sendingDevice, toggle.device);

    // A CC toggle (note -1) sends no Note Off here, but if it was on it is still reported as
    // toggled off.
    const auto wasOn = toggle.on;

    if (toggle.on && toggle.note >= 0)
        sendLatched (juce::MidiMessage::noteOff (toggle.channel, toggle.note, (juce::uint8) 0));

    toggle = {};

    // The row index comes from the toggle's position in toggles, so toggle must be an element of
    // that vector.
    if (wasOn)
        tell ((int) (&toggle - toggles.data()), RowActivity::toggledOff);
}

int MidiTranslationEngine::releaseLatchedNotes()
{
    const juce::ScopedLock sl (*stateLock);
    int released = 0;

    for (auto& toggle : toggles)
    {
        // Only toggles holding a latched note end here; a CC toggle that is high stays on.
        if (toggle.note >= 0)
        {
            released += toggle.on ? 1 : 0;
            endToggle (toggle);
        }
    }

    for (int row = 0; row < mappingRowCount; ++row)
        released += endHeldNote (row) ? 1 : 0;

    // Held notes carried over from replaced rows end as well, and the flag is cleared afterwards
    // so hasCarriedNotes reads false.
    for (const auto& release : heldNotes.takeAllCarried())
    {
        sendRelease (release);
        ++released;
    }

    carriedNotes.store (false, std::memory_order_release);
    return released;
}

void MidiTranslationEngine::reconcileToggles()
{
    const juce::ScopedLock sl (*stateLock);

    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto& toggle = toggles[i];

        if (! toggle.on)
            continue;

        if (i >= model.rows.size())
        {
            endToggle (toggle);
            continue;
        }

        const auto& row = model.rows[i];
        const auto& output = row.output;
        // A PC output never toggles.
        const auto stillToggles = row.shaping.toggle && output.type != MidiMessageType::PC;
        // A latched note survives only while the row still sends the same key and channel: note 60
        // on channel 1 stays on while the output is Note 60 on channel 1.
        const auto sameSound = toggle.note < 0
                                   ? output.type == MidiMessageType::CC
                                   : output.type == MidiMessageType::Note && output.value == toggle.note
                                         && output.channel == toggle.channel;

        if (! stillToggles || ! sameSound || row.outputDevice != toggle.device)
            endToggle (toggle);
        else
            toggle.device = row.outputDevice; // shared with the rows, so that a MIDI thread never frees it
    }

    for (int r = 0; r < mappingRowCount; ++r)
    {
        if (! heldNotes.isSounding (r))
            continue;

        const auto& row = model.rows[(size_t) r];
        // The output's key and channel are clamped before comparing, so a value of 200 is compared
        // as key 127.
        const auto stillHeld = effectiveNoteLength (row) == NoteLength::held
                               && heldNotes.sounds (r, juce::jlimit (0, 127, row.output.value), juce::jlimit (1, 16, row.output.channel))
                               && heldNotes.deviceOf (r) == row.outputDevice;

        if (stillHeld)
            heldNotes.setDevice (r, row.outputDevice);
        else
            endHeldNote (r);
    }
}

} // namespace velmarr
