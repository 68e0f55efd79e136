#pragma once

// Translation: a message in, a row's output out. The engine (learning, batching,
// the rows' runtime state), the At once answer on the MIDI thread, the row outputs,
// held and sounding notes (where every note is ended), pass-through and the tempo.

#include "midi/MidiMapping.h"
#include "timing/BatchTimer.h"
#include "translation/AtOnceAnswer.h"
#include "translation/HeldNotes.h"
#include "translation/RowActivity.h"
#include "translation/RowOutputs.h"
#include "translation/SentControllerValues.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace velmarr
{

/** Learns, matches, batches and translates incoming events for the mapping rows.
    Everything here runs on the message thread but answerAtOnce, which a MIDI
    thread calls. The owner wires the callbacks: where outputs go, where
    unmatched messages go, and what to redraw and save.

    At once rows answer on the MIDI thread that received the message, from a
    copy of those rows that the message thread publishes (publishAnsweringRows)
    after every change of the rows: the MIDI thread never waits for the message
    thread to translate a pad. The rows' runtime state (toggles, held notes, the
    output a message is meant for) is shared by both threads under the state
    lock, which the owner makes its send lock, so that a MIDI thread holds it
    only while it translates and sends.

    A message that an At once or Follow row takes is translated by the lowest
    such row as it arrives and never joins the batch; the batch is for After the
    stroke rows alone, but the release of a note that a "While held" row has
    sounding ends it at once. A held row's note that starts and ends within one
    batch (a tap) plays for the automatic length. A Follow row sends at most one value every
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

    /** A row sent, started or ended a held note, toggled, or its control was
        let go: whoever follows the rows' states (the controller feedback) hears
        of it. Called where the translation runs: on the message thread, or on
        the MIDI thread that answers an At once row, under the state lock.
    */
    std::function<void (int row, RowActivity)> onRowActivity;

    /** Whether the input with this tag has gone (closed) since the message
        came; message thread. A "While held" press of an input that has gone
        plays for the automatic length, as nothing would release it.
    */
    std::function<bool (juce::uint64 inputTag)> isInputGone;

    /** A row whose output is a setlist action was pressed. Called on the
        message thread once the engine has done everything the message made it
        do, so that the owner may replace the rows.
    */
    std::function<void (const SetlistAction&)> onSetlistAction;

    /** The model changed: the owner redraws what shows it. */
    std::function<void()> onRefresh;

    /** A learned message changed a row's stroke: the owner stores its settings. */
    std::function<void()> onSave;

    /** Handles one classified incoming message, in arrival order. passedThrough says
        whether the MIDI thread already forwarded it to the Master Keyboard channels;
        answeredRow is the row that answerAtOnce translated it with, if any, so that
        only the view follows it here.
    */
    void handleIncomingEvent (MidiMessageEvent event, bool passedThrough, int answeredRow = -1);

    /** On a MIDI thread: translates an event that an At once row takes, as the
        message thread would, and sends what it produces. Holds the state lock
        meanwhile; allocates nothing for a message that fits in a juce::MidiMessage.
        Follow rows that pace their values are left to the message thread.
    */
    AtOnceAnswer answerAtOnce (const MidiMessageEvent& event);

    /** Makes the rows as they are now the ones answerAtOnce answers with. Call on
        the message thread after the rows changed (the session does it with every edit).
    */
    void publishAnsweringRows();

    /** The lock shared with answerAtOnce; the engine has one of its own until then. */
    void setStateLock (const juce::CriticalSection& lock) noexcept { stateLock = &lock; }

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

    /** Ends every latched note and every held note with its Note Off and turns
        those toggles off; returns how many notes it ended.
    */
    int releaseLatchedNotes();

    /** Whether the row's "While held" note is sounding. */
    bool isHolding (int row) const noexcept;

    /** The input with this tag went away: the held notes its controls started
        end, since their releases will never come. Returns how many ended.
    */
    int endHeldNotesOf (juce::uint64 inputTag);

    /** The outputs of these names are the ones chosen now: a latched or held
        note meant for another output alone ends, and its toggle is off (that
        output released the note as it went).
    */
    void endNotesForOutputsOtherThan (const std::vector<juce::String>& names);

    /** The rows are about to be replaced by another preset's (a song switch):
        every latched note ends now with its Note Off and every toggle turns
        off, while each "While held" note is kept until its input is released,
        whatever the new rows make of that input. Message thread; the automatic
        Note Offs already scheduled are the output's and go out as planned.
    */
    void carryNotesOver();

    /** Whether held notes of replaced rows still wait for their release. */
    bool hasCarriedNotes() const noexcept { return carriedNotes.load (std::memory_order_acquire); }

    /** After rows changed: a toggle whose row no longer toggles, or no longer sends
        what it latched, is turned off, and a latched note it leaves is ended; so
        is a held note whose row no longer holds it, or no longer sends it.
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

    /** What each output controller last had from Velmarr. Every message a row
        sends is noted here; the owner notes what it sends itself (Panic) and
        names the outputs the rows send to.
    */
    SentControllerValues& getSentValues() noexcept { return sentValues; }

    /** Whether the row has pickup and its input has not yet reached the value
        its output controller last had. Any thread.
    */
    bool isWaitingForPickup (int row) const noexcept;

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
    void tell (int row, RowActivity);

    /** Translates an event through a row (the model's, or the MIDI thread's copy of it). */
    void respond (int row, const Mapping& mapping, const MidiMessageEvent& event);
    void respond (int row, const MidiMessageEvent& event);

    /** The lowest At once or Follow row that takes the event. */
    std::optional<int> findRespondingRow (const MidiMessageEvent& event) const;
    void follow (int row, MidiMessageEvent event);

    /** A "While held" row: a press starts its note (ending a sounding one
        first when the input is a note), a release ends it.
    */
    void hold (int row, const Mapping& mapping, const MidiMessageEvent& event);

    /** The After the stroke row whose held note the release ends, so that the
        release need not wait for the batch.
    */
    std::optional<int> findHeldRowReleasedBy (const MidiMessageEvent& event) const;
    void startFollowTimer (double now);

    /** After the rows changed (message thread): a row that reads another
        control or drives another output forgets what it kept; the outputs the
        rows name are the ones whose controller values are kept.
    */
    void updateKeptValues();

    /** A relative row: moves its value by the steps and sends it. */
    void respondRelative (int row, const Mapping& mapping, const MidiMessageEvent& event, int steps);

    /** A pickup row: whether the value it would send now may go out, and
        remembers where its input was.
    */
    bool pickedUp (int row, const Mapping& mapping, const RowOutput& output);

    /** Sends what a row produced to its output device and follows its toggle. */
    void send (int row, const juce::String& device, const RowOutput& output);

    /** Whether a held note's pacing keeps a Follow row's values on the message thread. */
    static bool isPaced (const Mapping&);

    void updateAnswering() noexcept;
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

    /** Tells the owner of the setlist action a row took, if any. */
    void fireSetlistAction();

    /** Ends the row's held note on its output; returns whether one sounded. */
    bool endHeldNote (int row);

    /** Ends the held note of replaced rows that this release ends, if any; under the state lock. */
    bool endCarriedNote (const MidiMessageEvent& release);
    void sendRelease (const HeldNotes::Release&);

    MidiTranslatorModel model;

    juce::CriticalSection ownStateLock;
    const juce::CriticalSection* stateLock = &ownStateLock;

    /** The rows answerAtOnce may use (every row that responds before the
        stroke ends), in row order; replaced whole under the state lock.
    */
    struct AnsweringRow
    {
        int row = 0;
        Mapping mapping;
    };

    std::unique_ptr<std::vector<AnsweringRow>> answeringRows;
    std::atomic<bool> answering { true }; // false while learning
    std::atomic<bool> anyAnsweringRows { false };

    // Under the state lock.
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
    HeldNotes heldNotes { mappingRowCount };
    SentControllerValues sentValues;

    /** What a relative row last sent (-1: nothing yet), for outputs no controller memory covers. */
    std::array<int, (size_t) mappingRowCount> relativeValues;

    /** Where a pickup row's input last was, in the output's values, and the
        value it last sent (-1: not known); forgotten when the row's input or
        output changes (publishAnsweringRows).
    */
    std::array<int, (size_t) mappingRowCount> pickupPositions;
    std::array<int, (size_t) mappingRowCount> pickupSent;

    /** Message thread: what each row's kept values belong to, as last published. */
    std::array<juce::String, (size_t) mappingRowCount> keptValuesOwners;
    std::array<std::atomic<bool>, (size_t) mappingRowCount> pickupWaiting {};

    std::atomic<bool> carriedNotes { false }; // whether heldNotes carries any, read without the lock
    std::optional<SetlistAction> pendingSetlistAction;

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
