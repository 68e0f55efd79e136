#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace velmarr
{

/** The kinds of incoming message Velmarr recognises. Preset files store the
    enumerator names, never the numbers.
*/
enum class MidiMessageType : int
{
    Note = 0,
    CC = 1,
    PC = 2,
    SysEx = 3,
    PitchBend = 4,
    PolyAftertouch = 5,
    Aftertouch = 6,
    ClockStart = 7,
    ClockStop = 8
};

/** The identity of a message: what matching compares. */
struct MidiMessageKey
{
    MidiMessageType type = MidiMessageType::Note;
    int value = 60;
    int channel = 1;
    juce::String signature;
};

/** One classified message: its key, the raw message and its data value. */
struct MidiMessageEvent
{
    MidiMessageType type = MidiMessageType::Note;
    int value = 60;
    int channel = 1;
    juce::String signature;

    /** The raw message as received; a default message (F0 F7) for built events. */
    juce::MidiMessage message;
    int dataValue = 0;
    bool hasDataValue = false;

    /** The input it came from (passthroughInputTag of its identifier; the input
        monitor knows the name); 0 for built events and direct callers.
    */
    juce::uint64 inputTag = 0;

    MidiMessageKey key() const { return { type, value, channel, signature }; }
};

/** Turns a received message into an event, or nothing for messages Velmarr ignores
    (Timing Clock, Continue, Active Sensing, bank select, system common...).
    Safe to call on any thread.
*/
std::optional<MidiMessageEvent> classifyMidiMessage (const juce::MidiMessage&);

/** The data bytes between F0 and the closing F7 as upper-case hex pairs joined by
    single spaces; empty for anything that is not a SysEx message.
*/
juce::String sysExSignature (const juce::MidiMessage&);

/** The longest System Exclusive message a row learns or a file holds as a
    row's input, in data bytes between F0 and F7: enough for any control's
    message, far below a sound bank's dump. Its signature is three characters a
    byte, less the last space.
*/
inline constexpr int maximumSysExBytes = 1024;
inline constexpr int maximumSysExSignatureLength = 3 * maximumSysExBytes - 1;

/** Whether a message is too long a SysEx for a row to learn or keep. */
inline bool isOverlongSysEx (const MidiMessageKey& key) noexcept
{
    return key.signature.length() > maximumSysExSignatureLength;
}

/** The value under which a SysEx event with this signature is matched: the
    string hash with the sign bit cleared.
*/
int sysExValue (const juce::String& signature);

int minimumValue (MidiMessageType);
int maximumValue (MidiMessageType);
int defaultValue (MidiMessageType);
int clampValue (MidiMessageType, int value);

void normalizeKey (MidiMessageKey&);
void normalizeEvent (MidiMessageEvent&);

bool sameKey (const MidiMessageKey&, const MidiMessageKey&);
bool sameKey (const MidiMessageEvent&, const MidiMessageEvent&);
bool sameKey (const MidiMessageKey&, const MidiMessageEvent&);
bool sameKey (const MidiMessageEvent&, const MidiMessageKey&);
bool sameMessage (const MidiMessageEvent&, const MidiMessageEvent&);

int matchPriority (MidiMessageType);

/** True when the raw message is a Note On with a velocity above 0. */
bool isNoteOnWithVelocity (const juce::MidiMessage&);

/** True for a note event that releases its key: a Note Off or a Note On with
    velocity 0, or, for a built event without note bytes, a data value of 0.
*/
bool isNoteRelease (const MidiMessageEvent&);

/** A note name with sharps and octave number, middle C (60) being "C3". */
juce::String noteName (int noteNumber);

juce::String describeMessage (const MidiMessageKey&);
juce::String describeMessage (const MidiMessageEvent&);
juce::String describeMessageDetails (const MidiMessageEvent&);
juce::String describeValue (const MidiMessageKey&);
juce::String describeValue (const MidiMessageEvent&);
juce::String describeSysEx (const MidiMessageKey&);
juce::String describeSysEx (const MidiMessageEvent&);

} // namespace velmarr
