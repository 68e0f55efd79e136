#pragma once

#include "midi/MidiMapping.h"

#include <initializer_list>
#include <optional>
#include <vector>

namespace velmarr
{

/** Whether a row's input is a control that moves through values (controllers,
    pitch bend, channel and key pressure), which a Follow row can follow.
*/
bool isContinuousInput (MidiMessageType);

/** How a row responds in fact: a Follow row whose input does not move through
    values (a note, a program change...) responds At once.
*/
ResponseMode effectiveResponse (const Mapping&);

/** The row and the event that a batch translates. */
struct TranslationMatch
{
    int row = 0;
    MidiMessageEvent event;
};

/** Picks the event of the most significant type (the latest among equals) that
    some row's input matches, with the lowest such row. Only After the stroke rows
    take part. A released note never wins over a press of the same key in the same
    batch, so a quick tap translates its press.
*/
std::optional<TranslationMatch> findBestMatch (const std::vector<Mapping>& rows,
                                               const std::vector<MidiMessageEvent>& events);

/** A value taken from the input (0..127) scaled linearly onto low..high and
    rounded to the nearest integer; low above high inverts.
*/
int scaleToRange (int value, int low, int high) noexcept;

/** Whether the event lets go of a toggle row's control rather than pressing it:
    a note release, or a controller falling to 0.
*/
bool isToggleRelease (const MidiMessageEvent& event);

/** The message a row sends for one event, if any: kept in place, so that
    shaping an event allocates nothing (a MIDI thread does it).
*/
class RowMessages
{
public:
    RowMessages() = default;
    RowMessages (std::initializer_list<juce::MidiMessage> list)
    {
        jassert (list.size() <= 1);

        for (const auto& m : list)
        {
            message = m;
            count = 1;
        }
    }

    bool empty() const noexcept { return count == 0; }
    size_t size() const noexcept { return count; }
    const juce::MidiMessage& front() const noexcept { return message; }
    const juce::MidiMessage* begin() const noexcept { return &message; }
    const juce::MidiMessage* end() const noexcept { return &message + count; }

    std::vector<juce::MidiMessage> toVector() const { return { begin(), end() }; }

private:
    juce::MidiMessage message;
    size_t count = 0;
};

/** What a row sends for one event, and what that does to the row's toggle. */
struct RowOutput
{
    RowMessages messages;

    /** The press switched the row's toggle over. */
    bool flipsToggle = false;

    /** A Note On that stays on until the row's next press: no automatic Note Off. */
    bool latched = false;
};

/** The message the row sends for the event, shaped by the row's OutputShaping;
    toggledOn says whether a toggle row is on before this event. Nothing when
    the row's input does not match, when a released note meets a controller or
    program output, or when a toggle row's control is let go.
*/
RowOutput shapeOutputs (const Mapping& row, const MidiMessageEvent& event, bool toggledOn);

/** The message a relative row sends for the event: `value` (already within
    the row's range) as its controller value or velocity, unscaled.
*/
RowOutput shapeRelativeOutputs (const Mapping& row, const MidiMessageEvent& event, int value);

/** Whether the row reads its input as an endless encoder's steps: a relative
    mode on a controller input.
*/
bool readsRelative (const Mapping&) noexcept;

/** The message the row sends for the event, with the row's toggle off. */
std::vector<juce::MidiMessage> buildOutputs (const Mapping& row, const MidiMessageEvent& event);

/** The event that clicking a row sends through the row: its input, carrying the
    output's own value as data, pressed rather than released.
*/
MidiMessageEvent makeSelectToSendEvent (const Mapping& row);

} // namespace velmarr
