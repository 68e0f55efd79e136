#pragma once

namespace velmarr
{

/** Asks the system to run the calling MIDI input thread ahead of ordinary
    threads, once per thread: pass-through copies and At once rows are made on
    it, and a busy machine (a DAW, soft synths, a compiler) would otherwise
    make it wait for a core between two messages, or between a copy and its
    translation.

    On Linux the thread gets a low real-time priority (SCHED_FIFO) when the
    system allows it: for root, or a user with a real-time limit (the usual
    "audio" group set-up); otherwise it stays as it was. Elsewhere the drivers'
    MIDI threads already run at a raised priority of their own, which this
    leaves alone. Allocates nothing; safe on any thread. Returns whether the
    calling thread runs at the raised priority.
*/
bool raiseThisMidiThread() noexcept;

} // namespace velmarr
