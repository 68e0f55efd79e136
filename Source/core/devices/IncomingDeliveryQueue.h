#pragma once

#include "midi/MidiMessageEvent.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <optional>
#include <vector>

namespace velmarr
{

/** One thing for the message thread: an event, or a clock tick's time. */
struct IncomingDelivery
{
    bool isClockTick = false;
    double clockTimeMs = 0.0;
    bool passedThrough = false;
    MidiMessageEvent event;

    /** The row that answered the event on its MIDI thread, or -1. */
    int answeredRow = -1;

    /** The event must be translated on the message thread before anything
        from its input is answered on the MIDI thread again.
    */
    bool keepsOrder = false;

    /** Set by take(): the lane it came from. */
    int lane = 0;
};

/** What waits for the message thread, in a fixed amount of memory, with a lane
    for each input so that one input's flood never crowds out the others.

    The MIDI threads post; the message thread takes. Both hold the spin lock
    for one delivery at a time, and a post never allocates (for a message that
    fits inside juce::MidiMessage): every slot is made beforehand.

    Each lane keeps its deliveries in arrival order, and the lanes with
    something waiting take turns, one delivery each: a quiet input's message
    waits behind at most one delivery of every other lane, never behind a
    whole backlog.

    When a lane falls behind (coalescingBacklog or more of its own wait), a
    continuous value (a controller, pitch bend, channel or key pressure) of
    that lane that is still waiting is replaced by a newer value of the same
    control, unless a discrete message of the lane came between them (should
    maximumWaitingDiscrete deliveries wait, whatever came between); each value
    replaced counts as superseded. A lane that keeps up is never superseded.
    Discrete messages (notes, program changes, SysEx, clock) are never
    replaced. Once maximumWaitingDiscrete deliveries wait, a discrete message
    (and, once the queue is full, any message that takes no place of its own)
    takes the place of the oldest delivery of the lane with the most waiting,
    also when that is the message's own lane, so that a flood's last messages
    (the releases that end it) always arrive. One delivery is lost, and
    counted: always the oldest of the input that floods.
*/
class IncomingDeliveryQueue
{
public:
    /** The lanes: lane 0 and as many inputs; inputs beyond share lanes. */
    static constexpr int laneCount = 64;

    /** How many deliveries may wait before discrete ones start to be lost. */
    static constexpr int maximumWaitingDiscrete = 16384;

    /** The continuous controls, each with a place of its own: controllers and
        key pressure per channel and number, pitch bend and channel pressure per
        channel.
    */
    static constexpr int continuousControls = 16 * 128 * 2 + 16 * 2;

    /** The queue's size: whatever arrives, never more waits. */
    static constexpr int capacity = maximumWaitingDiscrete + continuousControls;

    /** From this many waiting deliveries of one lane on, its newer values supersede waiting ones. */
    static constexpr int coalescingBacklog = 256;

    IncomingDeliveryQueue();

    /** The place of a continuous control's value, or -1 for a message that is not one. */
    static int continuousControlOf (const juce::MidiMessage&) noexcept;

    /** Any thread. Returns whether the delivery now waits as a new one (false
        when it superseded a waiting value or was lost).
    */
    bool post (IncomingDelivery&&, int control, int lane) noexcept;

    /** The message thread: the next delivery in the lanes' turn, if any waits. */
    std::optional<IncomingDelivery> take();

    /** The message thread, once a delivery taken is handled. */
    void finished (const IncomingDelivery&) noexcept;

    /** Whether a delivery of the lane that keeps its order waits or is being
        handled: then nothing of the lane may overtake it. Any thread.
    */
    bool isKeepingOrder (int lane) const noexcept;

    int getWaitingCount() const noexcept;
    int getMostWaiting() const noexcept { return mostWaiting.load (std::memory_order_relaxed); }
    juce::uint64 getSupersededCount() const noexcept { return supersededCount.load (std::memory_order_relaxed); }
    juce::uint64 getLostCount() const noexcept { return lostCount.load (std::memory_order_relaxed); }

private:
    struct Lane
    {
        int head = -1, tail = -1; // slots, linked through nextSlot
        int waiting = 0;
        juce::uint64 lastDiscrete = 0; // the number of the lane's newest discrete delivery
        bool inTurn = false;           // in the ring of lanes waiting their turn
        int keepingOrder = 0;          // deliveries that keep their order, waiting or being handled
    };

    int takeSlot() noexcept;
    void appendToLane (int lane, int slot) noexcept;
    int removeHead (Lane&) noexcept;
    bool makeRoomFor (int lane) noexcept;

    // Slots hold deliveries; a free slot is linked into the free list, a
    // waiting one into its lane. Each delivery has a number, counting every
    // delivery ever written, so that a control's table entry can tell whether
    // its slot still holds that value.
    std::vector<IncomingDelivery> slots;
    std::vector<int> nextSlot;
    std::vector<juce::uint64> slotNumber; // 0 while free
    std::vector<int> slotLane;
    int freeHead = 0;

    std::array<Lane, laneCount> lanes;
    std::array<int, laneCount> turns {}; // a ring of the lanes with something waiting
    int turnFront = 0, turnCount = 0;

    std::vector<juce::uint64> latestOfControl; // the number of each control's newest value
    std::vector<int> latestSlotOfControl;

    juce::uint64 numbered = 0;
    int waiting = 0;

    mutable juce::SpinLock lock;
    std::atomic<juce::uint64> supersededCount { 0 }, lostCount { 0 };
    std::atomic<int> mostWaiting { 0 };

    JUCE_DECLARE_NON_COPYABLE (IncomingDeliveryQueue)
};

} // namespace velmarr
