#pragma once

#include "midi/BatchTimer.h"
#include "midi/MidiMapping.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace velmarr
{

/** The row and the event that a batch translates. */
struct TranslationMatch
{
    int row = 0;
    MidiMessageEvent event;
};

/** Picks the event of the most significant type (the latest among equals) that
    some row's input matches, with the lowest such row. A released note never wins
    over a press of the same key in the same batch, so a quick tap translates its
    press.
*/
std::optional<TranslationMatch> findBestMatch (const std::vector<Mapping>& rows,
                                               const std::vector<MidiMessageEvent>& events);

/** The message the row sends for the event: at most one, none when the row's input
    does not match or when a released note meets a controller or program output.
*/
std::vector<juce::MidiMessage> buildOutputs (const Mapping& row, const MidiMessageEvent& event);

/** The event that clicking a row sends through the row: its input, carrying the
    output's own value as data, pressed rather than released.
*/
MidiMessageEvent makeSelectToSendEvent (const Mapping& row);

//==============================================================================
/** Learns, matches, batches and translates incoming events for the mapping rows.
    Everything here runs on the message thread. The owner wires the callbacks:
    where outputs go, where unmatched messages go, and what to redraw and save.
*/
class MidiTranslationEngine
{
public:
    using Clock = std::function<juce::uint32()>;

    static constexpr int batchIntervalMilliseconds = 20;

    /** A batch closes at once when it holds this many messages: a stream that
        never pauses for a batch interval (a flood) would otherwise keep it open,
        growing, for as long as it lasts.
    */
    static constexpr size_t maximumBatchEvents = 1024;
    static constexpr int strokeWindowMilliseconds = 350;

    /** Without a timer the batch runs on a JuceBatchTimer (never early); without
        a clock the millisecond counter is juce::Time::getMillisecondCounter().
    */
    explicit MidiTranslationEngine (std::unique_ptr<BatchTimer> timer = nullptr, Clock clock = nullptr);
    ~MidiTranslationEngine();

    /** Sends a message that a row produced (a Note On is followed by its Note Off). */
    std::function<void (const juce::MidiMessage&)> onOutputMessage;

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

    /** The rows. Edits through the model's own operations; the owner refreshes and saves. */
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

    BatchTimer& getBatchTimer() noexcept { return *batchTimer; }

private:
    void refresh();
    void save();

    MidiTranslatorModel model;
    std::array<bool, 16> listeningChannels { true, true, true, true, true, true, true, true,
                                             true, true, true, true, true, true, true, true };
    bool selectToSend = false;

    bool strokeCaptureActive = false;
    int strokeRow = -1;
    juce::uint32 lastStrokeTime = 0;
    juce::uint64 gestureCount = 0;
    std::vector<MidiMessageEvent> pendingEvents;

    std::unique_ptr<BatchTimer> batchTimer;
    Clock clock;
    std::vector<MidiMessageEvent> batchEvents;

    JUCE_DECLARE_NON_COPYABLE (MidiTranslationEngine)
};

} // namespace velmarr
