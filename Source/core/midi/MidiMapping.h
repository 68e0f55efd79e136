#pragma once

// What a MIDI message and a mapping row are: the message model, the rows and
// output shaping's options. No threads, no devices, no files: plain values.

#include "midi/MidiMessageEvent.h"

#include <array>
#include <vector>

namespace velmarr
{

/** Where a row's sent value comes from. */
enum class OutputValueMode : int
{
    Fixed = 0,     // the row's own output value
    InputValue = 1 // the data value of the incoming message
};

/** When a row translates what matches its input. */
enum class ResponseMode : int
{
    afterStroke = 0, // once the stroke is over: the most significant message of the batch
    atOnce = 1,      // each message as it arrives, never waiting for the batch
    follow = 2       // each value of a moving control, at most one per row every few ms
};

/** How a row reads its input's data value. Absolute takes it as the control's
    position; the relative modes take it as steps of an endless encoder, which
    the row adds to a value of its own.
*/
enum class InputMode : int
{
    absolute = 0,
    relativeTwosComplement = 1, // 1..63 up, 127..65 down (127 = one step back)
    relativeSignMagnitude = 2,  // 1..63 up, 65..127 down (65 = one step back)
    relativeBinaryOffset = 3    // 65..127 up, 63..0 down, 64 no move
};

inline bool isRelative (InputMode mode) noexcept { return mode != InputMode::absolute; }

/** How long a row's output note lasts. */
enum class NoteLength : int
{
    automatic = 0, // a Note Off 100 ms after the Note On
    held = 1       // as long as the input is held: the input's release ends it
};

/** What a row does to the message it sends, beyond its type, value and channel.
    The default shapes nothing: the row sends what its value mode says.
*/
struct OutputShaping
{
    /** A controller row taking its value from the input sends its own controller
        number, not the input's.
    */
    bool numberFromRow = false;

    /** The data byte sent instead: a controller's value, a note's velocity. */
    std::optional<int> fixedData;

    /** Values taken from the input are scaled from 0..127 onto low..high;
        low above high inverts.
    */
    int rangeLow = 0;
    int rangeHigh = 127;

    /** Each press alternates: a controller sends the high value, then the low one;
        a note sends Note On, then Note Off on the next press.
    */
    bool toggle = false;

    bool isDefault() const noexcept { return *this == OutputShaping {}; }
    bool hasRange() const noexcept { return rangeLow != 0 || rangeHigh != 127; }

    bool operator== (const OutputShaping& other) const noexcept
    {
        return numberFromRow == other.numberFromRow && fixedData == other.fixedData && rangeLow == other.rangeLow
               && rangeHigh == other.rangeHigh && toggle == other.toggle;
    }

    bool operator!= (const OutputShaping& other) const noexcept { return ! operator== (other); }
};

/** Brings every number of the shaping into 0..127. */
void normalizeShaping (OutputShaping&);

/** What a row sends back to the controller its input comes from, so that a
    pad's LED shows the row's state. Off by default.
*/
struct FeedbackSettings
{
    bool enabled = false;

    /** The output the feedback goes to; empty: the output named like the
        device the row's input was learned from.
    */
    juce::String device;

    /** The data byte of the row's input message while the row is on, and while it is off. */
    int onValue = 127;
    int offValue = 0;

    /** Sends the state once more when the input is let go, for controllers
        that switch their own LED off on the release.
    */
    bool sendAfterRelease = false;

    bool isDefault() const noexcept { return *this == FeedbackSettings {}; }

    bool operator== (const FeedbackSettings& other) const noexcept
    {
        return enabled == other.enabled && device == other.device && onValue == other.onValue
               && offValue == other.offValue && sendAfterRelease == other.sendAfterRelease;
    }

    bool operator!= (const FeedbackSettings& other) const noexcept { return ! operator== (other); }
};

/** Brings the values into 0..127 and trims the device name. */
void normalizeFeedback (FeedbackSettings&);

/** What a row does to the setlist instead of sending a message. */
enum class SetlistStep : int
{
    next,
    previous,
    entry // the song at SetlistAction::entry
};

struct SetlistAction
{
    SetlistStep step = SetlistStep::next;
    int entry = 1; // the song's number in the list, from 1; used with SetlistStep::entry only

    /** The highest song number a row can name. */
    static constexpr int maximumEntry = 1024;

    bool operator== (const SetlistAction& other) const noexcept
    {
        return step == other.step && (step != SetlistStep::entry || entry == other.entry);
    }

    bool operator!= (const SetlistAction& other) const noexcept { return ! operator== (other); }
};

/** One row of the translation table. */
struct Mapping
{
    /** The message that triggers the row; empty until one of the stroke's messages is chosen. */
    std::optional<MidiMessageKey> input;

    /** Carried by preset files only; every normalisation clears it. */
    std::optional<int> inputDataValue;

    /** The distinct messages captured while the row learned, in arrival order. */
    std::vector<MidiMessageEvent> stroke;

    /** The message the row sends: always a Note, CC or PC. */
    MidiMessageKey output;

    OutputValueMode valueMode = OutputValueMode::Fixed;

    ResponseMode response = ResponseMode::afterStroke;

    /** How the input's data value counts; a relative row keeps its own value. */
    InputMode inputMode = InputMode::absolute;

    /** A relative row's steps are multiplied by this: 1, 2 or 4. */
    int relativeSpeed = 1;

    /** An absolute controller row sends nothing until its input reaches or
        crosses the value its output controller last had.
    */
    bool pickup = false;

    OutputShaping shaping;
    NoteLength noteLength = NoteLength::automatic;

    /** The name of the one output the row sends to; empty: every chosen output. */
    juce::String outputDevice;

    /** The name of the input device the row was learned from, or whose message
        was picked as its input; empty when not known. Feedback goes to the
        output of that name unless the row names another.
    */
    juce::String inputDevice;

    FeedbackSettings feedback;

    /** When set, the row switches songs of the setlist when its input is
        pressed, and sends nothing; output keeps the message it had before.
    */
    std::optional<SetlistAction> setlistAction;

    /** True for the current learning row only; derived, never stored. */
    bool learning = false;
};

/** The model always holds exactly this many rows. */
constexpr int mappingRowCount = 127;

/** The most distinct messages learning puts into a row's stroke: a knob turned
    through all its values, twice over. Learning ends a gesture whose stroke is
    this long.
*/
constexpr size_t maximumStrokeMessages = 256;

/** The longest output name a row, the Master Keyboard or the tempo controller
    is sent to by. No driver names a device with more; a longer name in a file
    is cut there when it is read, so that it still names no output.
*/
constexpr int maximumOutputNameLength = 1024;

/** What a preset holds: the listening channels and the rows. */
struct PresetState
{
    /** Element c - 1 says whether MIDI channel c is listened to. */
    std::array<bool, 16> listeningChannels { true, true, true, true, true, true, true, true,
                                             true, true, true, true, true, true, true, true };

    std::vector<Mapping> rows = std::vector<Mapping> ((size_t) mappingRowCount);
};

/** One value edit for one row, as the table produces it. */
struct OutputValueEdit
{
    int row = 0;
    OutputValueMode valueMode = OutputValueMode::Fixed;
    int value = 0; // used with Fixed only
};

/** One output-channel edit for one row, as the table produces it. */
struct OutputChannelEdit
{
    int row = 0;
    int channel = 1;
};

/** One shaping edit for one row. */
struct OutputShapingEdit
{
    int row = 0;
    OutputShaping shaping;

    /** A controller row's number (its output value, 1..127), set with the
        shaping; nothing leaves the number, and other rows ignore it.
    */
    std::optional<int> controllerNumber;
};

/** Whether "While held" can apply to the row: its output is a note that is not
    toggled, and its input (once picked) is a note or a controller, which have a
    release (a Note Off, a value falling to 0).
*/
bool noteLengthApplies (const Mapping&);

/** How long the row's notes last in fact: a held row that cannot hold (see
    noteLengthApplies) plays its notes for the automatic length.
*/
NoteLength effectiveNoteLength (const Mapping&);

/** Whether pickup can apply to the row: an absolute input whose value goes to
    a controller output.
*/
bool pickupApplies (const Mapping&);

/** A speed a relative row may have: 1, 2 or 4 (anything else becomes 1). */
int limitRelativeSpeed (int speed) noexcept;

/** Turns an output key into one a row may send: unsupported types become Note 60,
    and value, channel and signature are brought into range.
*/
void normalizeOutput (MidiMessageKey& output);

/** Brings a row read from a preset into a valid state. */
void normalizeMapping (Mapping& mapping);

/** The rows with the selected row and the learning row. No operation notifies
    anybody and row indices out of range are ignored; the owner refreshes and
    saves afterwards.
*/
class MidiTranslatorModel
{
public:
    MidiTranslatorModel();

    std::vector<Mapping> rows;
    int selectedRow = 0;
    std::optional<int> learningRow;

    bool isValidRow (int row) const noexcept { return row >= 0 && row < (int) rows.size(); }

    void resetRows();
    void replaceRows (std::vector<Mapping> newRows);
    void setSelectedRow (int row);

    void startLearning (int row);
    void stopLearning();
    void toggleLearning (int row);
    void updateLearningFlags();

    /** Makes the event the only stroke message of the learning row and moves learning
        on to the next row (or ends it after the last one). Returns the filled row,
        or nothing when no row is learning.
    */
    std::optional<int> captureLearnedMessage (MidiMessageEvent event);

    /** Appends a further message of a gesture unless the stroke already holds the
        same message or maximumStrokeMessages of them.
    */
    void addStrokeMessage (int row, MidiMessageEvent event);

    /** Gives each listed row the stroke message that best fits the event as its input.
        Returns how many rows got an input.
    */
    int assignInputFromMessage (const std::vector<int>& rowsToAssign, MidiMessageEvent event);

    void clearRows (const std::vector<int>& rowsToClear);
    void setOutputType (const std::vector<int>& rowsToChange, MidiMessageType type);
    void applyOutputValueEdits (const std::vector<OutputValueEdit>& edits);
    void applyOutputChannelEdits (const std::vector<OutputChannelEdit>& edits);
    void applyOutputShapingEdits (const std::vector<OutputShapingEdit>& edits);

    /** Returns whether any row's mode changed. */
    bool setResponseMode (const std::vector<int>& rowsToChange, ResponseMode mode);

    /** Returns whether any row's note length changed. */
    bool setNoteLength (const std::vector<int>& rowsToChange, NoteLength length);

    /** Gives the listed rows the input mode (an absolute row's speed goes back
        to 1). Returns whether any row changed.
    */
    bool setInputMode (const std::vector<int>& rowsToChange, InputMode mode);

    /** Gives the listed relative rows the speed (1, 2 or 4). Returns whether any row changed. */
    bool setRelativeSpeed (const std::vector<int>& rowsToChange, int speed);

    /** Returns whether any row's pickup changed. */
    bool setPickup (const std::vector<int>& rowsToChange, bool pickup);

    /** Gives the listed rows the feedback settings. Returns whether any row changed. */
    bool setFeedback (const std::vector<int>& rowsToChange, const FeedbackSettings& settings);

    /** The lowest row whose input is the event's key. */
    std::optional<int> findRowByInput (const MidiMessageEvent& event) const;
};

} // namespace velmarr
