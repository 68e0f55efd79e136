#pragma once

#include "persistence/WindowPlacement.h"

#include <juce_graphics/juce_graphics.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace velmarr
{

inline WindowBounds toWindowBounds (juce::Rectangle<int> r) noexcept
{
    return { r.getX(), r.getY(), r.getWidth(), r.getHeight() };
}

inline juce::Rectangle<int> toRectangle (WindowBounds b) noexcept
{
    return { b.x, b.y, b.width, b.height };
}

/** The main window's size when no placement is saved: the design size 1253 × 834
    where the user area has room for it with 48 pixels to spare each way,
    otherwise the largest size of that ratio that leaves those 48 pixels. The
    result lies at (0, 0).
*/
juce::Rectangle<int> defaultWindowSize (juce::Rectangle<int> userArea) noexcept;

/** The window with its width set from its height by the ratio, keeping its
    horizontal centre (the offset truncated toward zero) and its height.
*/
juce::Rectangle<int> withWidthFittedToRatio (juce::Rectangle<int> window, double ratio) noexcept;

/** Writes window placements on a thread of its own, so that a window being
    dragged never waits for the disk.

    submit() only stores the bounds and wakes the writer; while a write is
    under way, further bounds replace each other and only the last one is
    written next. Bounds equal to the last submitted ones are not written
    again (a window that is shown again reports its unchanged size). flush() waits until the last submitted bounds are written;
    the destructor flushes too, so the last bounds reach the file at quit.
*/
class CoalescingPlacementWriter
{
public:
    using WriteFunction = std::function<bool (juce::Rectangle<int>)>;

    /** The function is called on the writer's thread, one call at a time. */
    explicit CoalescingPlacementWriter (WriteFunction write);
    ~CoalescingPlacementWriter();

    void submit (juce::Rectangle<int> bounds);
    void flush();

    CoalescingPlacementWriter (const CoalescingPlacementWriter&) = delete;
    CoalescingPlacementWriter& operator= (const CoalescingPlacementWriter&) = delete;

private:
    void run();

    WriteFunction write;
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::optional<juce::Rectangle<int>> pending, lastSubmitted;
    bool writing = false, stopping = false;
    std::thread worker;
};

} // namespace velmarr
