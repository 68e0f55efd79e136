#pragma once

#include <atomic>

namespace velmarr
{

/** Says that MIDI went by since it was last looked at.

    The MIDI and sending threads only mark it (one relaxed atomic store, no
    allocation, no lock, no wake-up); the message thread takes the mark while
    it shows traffic, and nobody looks while nothing flows.
*/
class TrafficFlag
{
public:
    void mark() noexcept { flag.store (true, std::memory_order_relaxed); }

    /** Whether it was marked since the last call; clears the mark. */
    bool take() noexcept { return flag.exchange (false, std::memory_order_relaxed); }

private:
    std::atomic<bool> flag { false };
};

} // namespace velmarr
