#include "shell/MainWindowPlacement.h"

namespace velmarr
{

namespace
{
    constexpr int designWidth = 1253;
    constexpr int designHeight = 834;
    constexpr int freeMargin = 48;
}

juce::Rectangle<int> defaultWindowSize (juce::Rectangle<int> userArea) noexcept
{
    const auto roomWidth = (float) juce::jmax (0, userArea.getWidth() - freeMargin);
    const auto roomHeight = (float) juce::jmax (0, userArea.getHeight() - freeMargin);
    const auto scale = juce::jmin (roomHeight / (float) designHeight, roomWidth / (float) designWidth, 1.0f);

    return { juce::jmax (1, juce::roundToInt (scale * (float) designWidth)),
             juce::jmax (1, juce::roundToInt (scale * (float) designHeight)) };
}

juce::Rectangle<int> withWidthFittedToRatio (juce::Rectangle<int> window, double ratio) noexcept
{
    const auto newWidth = juce::roundToInt (window.getHeight() * ratio);
    return { window.getX() + (window.getWidth() - newWidth) / 2, window.getY(), newWidth, window.getHeight() };
}

CoalescingPlacementWriter::CoalescingPlacementWriter (WriteFunction writeFunction)
    : write (std::move (writeFunction)),
      worker ([this] { run(); })
{
}

CoalescingPlacementWriter::~CoalescingPlacementWriter()
{
    flush();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }

    wake.notify_one();
    worker.join();
}

void CoalescingPlacementWriter::submit (juce::Rectangle<int> bounds)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (lastSubmitted == bounds)
            return;

        lastSubmitted = bounds;
        pending = bounds;
    }

    wake.notify_one();
}

void CoalescingPlacementWriter::flush()
{
    std::unique_lock<std::mutex> lock (mutex);
    idle.wait (lock, [this] { return ! pending.has_value() && ! writing; });
}

void CoalescingPlacementWriter::run()
{
    std::unique_lock<std::mutex> lock (mutex);

    for (;;)
    {
        wake.wait (lock, [this] { return pending.has_value() || stopping; });

        if (! pending.has_value())
            return;

        const auto bounds = *pending;
        pending.reset();
        writing = true;

        lock.unlock();
        [[maybe_unused]] const auto written = write (bounds); // a failed write keeps the previous file
        lock.lock();

        writing = false;
        idle.notify_all();
    }
}

} // namespace velmarr
