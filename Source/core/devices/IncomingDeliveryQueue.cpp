#include "devices/IncomingDeliveryQueue.h"

namespace velmarr
{

IncomingDeliveryQueue::IncomingDeliveryQueue()
    : slots ((size_t) capacity),
      nextSlot ((size_t) capacity),
      slotNumber ((size_t) capacity, 0),
      slotLane ((size_t) capacity, 0),
      latestOfControl ((size_t) continuousControls, 0),
      latestSlotOfControl ((size_t) continuousControls, 0)
{
    for (int i = 0; i < capacity; ++i)
        nextSlot[(size_t) i] = i + 1 < capacity ? i + 1 : -1;
}

int IncomingDeliveryQueue::continuousControlOf (const juce::MidiMessage& message) noexcept
{
    if (message.getRawDataSize() < 2)
        return -1;

    const auto* raw = message.getRawData();
    const auto channel = raw[0] & 0x0F;
    const auto number = raw[1] & 0x7F;

    switch (raw[0] & 0xF0)
    {
        case 0xB0: return channel * 128 + number;
        case 0xA0: return 16 * 128 + channel * 128 + number;
        case 0xE0: return 2 * 16 * 128 + channel;
        case 0xD0: return 2 * 16 * 128 + 16 + channel;
        default: return -1;
    }
}

bool IncomingDeliveryQueue::post (IncomingDelivery&& delivery, int control, int lane) noexcept
{
    jassert (lane >= 0 && lane < laneCount);
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    auto& own = lanes[(size_t) lane];

    if (control >= 0)
    {
        // The control's newest value, if it still waits in this lane and the
        // lane is behind, may take the new value in its place: when no discrete
        // message of the lane came after the value, or (moving the value ahead
        // of those) when the queue's discrete part is full. A lane that keeps
        // up is never superseded, whatever the others do.
        const auto number = latestOfControl[(size_t) control];
        const auto slot = latestSlotOfControl[(size_t) control];
        const auto stillWaiting = number != 0 && slotNumber[(size_t) slot] == number && slotLane[(size_t) slot] == lane;

        if (stillWaiting && own.waiting >= coalescingBacklog
            && (own.lastDiscrete < number || waiting >= maximumWaitingDiscrete))
        {
            own.keepingOrder += (delivery.keepsOrder ? 1 : 0) - (slots[(size_t) slot].keepsOrder ? 1 : 0);
            slots[(size_t) slot] = std::move (delivery);
            supersededCount.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
    }

    const auto full = waiting >= capacity || (control < 0 && waiting >= maximumWaitingDiscrete);

    if (full && ! makeRoomFor (lane))
    {
        lostCount.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    // Moved into a slot the message thread emptied: no allocation for a
    // message that fits inside juce::MidiMessage.
    const auto slot = takeSlot();
    own.keepingOrder += delivery.keepsOrder ? 1 : 0;
    slots[(size_t) slot] = std::move (delivery);
    slotNumber[(size_t) slot] = ++numbered;
    slotLane[(size_t) slot] = lane;
    appendToLane (lane, slot);

    if (control >= 0)
    {
        latestOfControl[(size_t) control] = numbered;
        latestSlotOfControl[(size_t) control] = slot;
    }
    else
    {
        own.lastDiscrete = numbered;
    }

    if (waiting > mostWaiting.load (std::memory_order_relaxed))
        mostWaiting.store (waiting, std::memory_order_relaxed);

    return true;
}

std::optional<IncomingDelivery> IncomingDeliveryQueue::take()
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    while (turnCount > 0)
    {
        const auto lane = turns[(size_t) turnFront];
        turnFront = (turnFront + 1) % laneCount;
        --turnCount;

        auto& turn = lanes[(size_t) lane];

        if (turn.waiting == 0)
        {
            turn.inTurn = false; // emptied by a flood making room
            continue;
        }

        const auto slot = removeHead (turn);
        std::optional<IncomingDelivery> delivery (std::move (slots[(size_t) slot]));
        delivery->lane = lane;
        slots[(size_t) slot] = {};
        slotNumber[(size_t) slot] = 0;
        nextSlot[(size_t) slot] = freeHead;
        freeHead = slot;

        // Back to the end of the ring: every other lane's turn comes first.
        if (turn.waiting > 0)
            turns[(size_t) ((turnFront + turnCount++) % laneCount)] = lane;
        else
            turn.inTurn = false;

        return delivery;
    }

    return std::nullopt;
}

void IncomingDeliveryQueue::finished (const IncomingDelivery& delivery) noexcept
{
    if (! delivery.keepsOrder)
        return;

    const juce::SpinLock::ScopedLockType scopedLock (lock);
    --lanes[(size_t) delivery.lane].keepingOrder;
}

bool IncomingDeliveryQueue::isKeepingOrder (int lane) const noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return lanes[(size_t) lane].keepingOrder > 0;
}

int IncomingDeliveryQueue::getWaitingCount() const noexcept
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return waiting;
}

int IncomingDeliveryQueue::takeSlot() noexcept
{
    jassert (freeHead >= 0);
    const auto slot = freeHead;
    freeHead = nextSlot[(size_t) slot];
    return slot;
}

void IncomingDeliveryQueue::appendToLane (int lane, int slot) noexcept
{
    auto& target = lanes[(size_t) lane];
    nextSlot[(size_t) slot] = -1;

    if (target.tail >= 0)
        nextSlot[(size_t) target.tail] = slot;
    else
        target.head = slot;

    target.tail = slot;
    ++target.waiting;
    ++waiting;

    if (! target.inTurn)
    {
        target.inTurn = true;
        turns[(size_t) ((turnFront + turnCount++) % laneCount)] = lane;
    }
}

int IncomingDeliveryQueue::removeHead (Lane& lane) noexcept
{
    const auto slot = lane.head;
    lane.head = nextSlot[(size_t) slot];

    if (lane.head < 0)
        lane.tail = -1;

    --lane.waiting;
    --waiting;
    return slot;
}

bool IncomingDeliveryQueue::makeRoomFor (int lane) noexcept
{
    // Only when full, so the scan of the lanes costs nothing while the message
    // thread keeps up.
    auto longest = lane;

    for (int i = 0; i < laneCount; ++i)
        if (lanes[(size_t) i].waiting > lanes[(size_t) longest].waiting)
            longest = i;

    if (lanes[(size_t) longest].waiting == 0)
        return false;

    // The flood's oldest delivery goes, also when the flood is the message's
    // own input: its newest messages (the release that ends a held note) always
    // get through. Its slot keeps the delivery until the next post moves
    // another into it.
    const auto slot = removeHead (lanes[(size_t) longest]);
    lanes[(size_t) longest].keepingOrder -= slots[(size_t) slot].keepsOrder ? 1 : 0;
    slots[(size_t) slot].keepsOrder = false;
    slotNumber[(size_t) slot] = 0;
    nextSlot[(size_t) slot] = freeHead;
    freeHead = slot;
    lostCount.fetch_add (1, std::memory_order_relaxed);
    return true;
}

} // namespace velmarr
