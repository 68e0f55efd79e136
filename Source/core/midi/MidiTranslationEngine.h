#pragma once

#include "midi/BatchTimer.h"
#include "midi/MidiMapping.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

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

/** What a row sends for one event, and what that does to the row's toggle. */
struct RowOutput
{
    std::vector<juce::MidiMessage> messages; // at most one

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

/** The message the row sends for the event, with the row's toggle off. */
std::vector<juce::MidiMessage> buildOutputs (const Mapping& row, const MidiMessageEvent& event);

/** The event that clicking a row sends through the row: its input, carrying the
    output's own value as data, pressed rather than released.
*/
MidiMessageEvent makeSelectToSendEvent (const Mapping& row);

//==============================================================================
/** Learns, matches, batches and translates incoming events for the mapping rows.
    Everything here runs on the message thread. The owner wires the callbacks:
    where outputs go, where unmatched messages go, and what to redraw and save.

    A message that an At once or Follow row takes is translated by the lowest
    such row as it arrives and never joins the batch; the batch is for After the
    stroke rows alone. A Follow row sends at most one value every
    followIntervalMilliseconds: a value that comes sooner waits, replaced by any
    newer one, and goes out when the interval is over.
*/
class MidiTranslationEngine
{
public:
    using Clock = std::function<juce::uint32()>;

    /** Milliseconds with their fractions, for the Follow rows' intervals. */
    using PreciseClock = std::function<double()>;

    static constexpr int batchIntervalMilliseconds = 20;

    /** A batch closes at once when it holds this many messages: a stream that
        never pauses for a batch interval (a flood) would otherwise keep it open,
        growing, for as long as it lasts.
    */
    static constexpr size_t maximumBatchEvents = 1024;
    /** A learned gesture goes on while each message follows the one before
        within this time, and until its row's stroke holds maximumStrokeMessages.
    */
    static constexpr int strokeWindowMilliseconds = 350;
    static constexpr int followIntervalMilliseconds = 5;

    /** Without a timer the batch runs on a JuceBatchTimer (never early), and so do
        the Follow rows' waiting values without a follow timer; without a clock the
        millisecond counter is juce::Time::getMillisecondCounter(), and without a
        follow clock juce::Time::getMillisecondCounterHiRes().
    */
    explicit MidiTranslationEngine (std::unique_ptr<BatchTimer> timer = nullptr, Clock clock = nullptr,
                                    std::unique_ptr<BatchTimer> followTimer = nullptr,
                                    PreciseClock followClock = nullptr);
    ~MidiTranslationEngine();

    /** Sends a message that a row produced (a Note On is followed by its Note Off). */
    std::function<void (const juce::MidiMessage&)> onOutputMessage;

    /** Sends a message of a toggle row at once, without an automatic Note Off: the
        Note On of a latched note and the Note Off that ends it. Without it those
        go to onOutputMessage.
    */
    std::function<void (const juce::MidiMessage&)> onLatchedMessage;

    /** A message that no row takes and that the MIDI thread did not pass through:
        the owner may still copy it to the Master Keyboard channels.
    */
    std::function<void (const MidiMessageEvent&)> onPassThrough;

    /** The model changed: the owner redraws what shows it. */
    std::function<void()> onRefresh;

    /** A learned message changed a row's stroke: the owner stores its settings. */
    std::function<void()> onSave;

    /** Handles one classified incoming message, in arrival order. passedThrough says
        whether the MIDI thread already forwarded it to the Master Keyboard channels.
    */
    void handleIncomingEvent (MidiMessageEvent event, bool passedThrough);

    /** Closes the batch: translates its most significant matching event. */
    void runBatch();

    /** Sends the waiting values of the Follow rows whose interval is over. */
    void runFollow();

    /** The Learn button of a row: starts or stops learning there and ends a gesture under way. */
    void learnClicked (int row);

    /** Stops learning and ends a gesture under way. */
    void stopLearning();

    /** Ends a gesture under way: the next learned message starts a new one. */
    void endGesture() noexcept;

    /** How many gestures have started filling a row so far: a new gesture
        changes the count, a message that extends one does not.
    */
    juce::uint64 getGestureCount() const noexcept { return gestureCount; }

    /** A row was selected in the table; sends its output when Select to Send is on. */
    void selectedRowChanged (int row);

    /** Whether the row's toggle is on (a latched note sounding, or a controller high). */
    bool isToggledOn (int row) const noexcept;

    /** Ends every latched note with its Note Off and turns those toggles off. */
    void releaseLatchedNotes();

    /** After rows changed: a toggle whose row no longer toggles, or no longer sends
        what it latched, is turned off, and a latched note it leaves is ended.
    */
    void reconcileToggles();

    /** The rows. Edits through the model's own operations; the owner refreshes and saves;
        call reconcileToggles() after an edit of the outputs.
    */
    const MidiTranslatorModel& getModel() const noexcept { return model; }
    MidiTranslatorModel& getModel() noexcept { return model; }

    /** Element c - 1 says whether channel c is listened to. */
    const std::array<bool, 16>& getListeningChannels() const noexcept { return listeningChannels; }
    void setListeningChannels (const std::array<bool, 16>& channels) noexcept { listeningChannels = channels; }

    bool isSelectToSendOn() const noexcept { return selectToSend; }
    void setSelectToSend (bool on) noexcept { selectToSend = on; }

    bool isListened (const MidiMessageEvent& event) const noexcept;

    /** The events waiting for the batch to close. */
    const std::vector<MidiMessageEvent>& getPendingEvents() const noexcept { return pendingEvents; }

    /** The row that the gesture under way fills, or nothing between gestures. */
    std::optional<int> getStrokeRow() const noexcept;

    /** While onOutputMessage or onLatchedMessage runs: the output the message is
        meant for (a row's named output, or the one a latched note was started on);
        empty for every chosen output.
    */
    const juce::String& getSendingDevice() const noexcept { return sendingDevice; }

    BatchTimer& getBatchTimer() noexcept { return *batchTimer; }
    BatchTimer& getFollowTimer() noexcept { return *followTimer; }

private:
    /** What a Follow row last sent and the value waiting to go next. */
    struct FollowState
    {
        bool hasSent = false;
        double lastSent = 0.0;
        bool waiting = false;
        MidiMessageEvent value;
    };

    void refresh();
    void save();
    void send (int row, const MidiMessageEvent& event);

    /** The lowest At once or Follow row that takes the event. */
    std::optional<int> findRespondingRow (const MidiMessageEvent& event) const;
    void follow (int row, MidiMessageEvent event);
    void startFollowTimer (double now);

    /** Sends what a row produced and follows its toggle. */
    void send (int row, const RowOutput& output);
    void sendLatched (const juce::MidiMessage&);

    /** The state of one row's toggle; a latched note remembers where it sounds. */
    struct ToggleState
    {
        bool on = false;
        int note = -1;       // a latched Note On's key, else -1
        int channel = 0;     // and its channel, 1..16
        juce::String device; // the output it was turned on for
    };

    void endToggle (ToggleState&);

    MidiTranslatorModel model;
    juce::String sendingDevice;
    std::array<bool, 16> listeningChannels { true, true, true, true, true, true, true, true,
                                             true, true, true, true, true, true, true, true };
    bool selectToSend = false;

    bool strokeCaptureActive = false;
    int strokeRow = -1;
    juce::uint32 lastStrokeTime = 0;
    juce::uint64 gestureCount = 0;
    std::vector<MidiMessageEvent> pendingEvents;
    std::vector<ToggleState> toggles = std::vector<ToggleState> ((size_t) mappingRowCount);

    std::unique_ptr<BatchTimer> batchTimer;
    Clock clock;
    std::vector<MidiMessageEvent> batchEvents;

    std::unique_ptr<BatchTimer> followTimer;
    PreciseClock followClock;
    std::array<FollowState, (size_t) mappingRowCount> followStates;
    double followDeadline = 0.0;

    JUCE_DECLARE_NON_COPYABLE (MidiTranslationEngine)
};

} // namespace velmarr
