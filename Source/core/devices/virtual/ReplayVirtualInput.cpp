/*
 * Provides an input port that plays a shared list of timed byte chunks on a thread of its own.
 * start() clears the stop flag under the mutex and launches run(), which waits until each entry's
 * offset from the start and then pushes its bytes through a MidiDataConcatenator to the callback.
 * stop() sets the flag under the same mutex, notifies and joins, so a sleeping wait ends at once.
 * When the last entry is sent the thread ends, but it stays joinable until stop() joins it.
 */
#include "devices/virtual/ReplayVirtualInput.h"

#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmarr
{

namespace
{
    /** Replays its timed bytes on a thread of its own, from the moment it starts. */
    class ReplayInput final : public MidiInputPort
    {
    public:
        ReplayInput (juce::MidiDeviceInfo infoToUse,
                     std::shared_ptr<const std::vector<TimedMidiBytes>> replayToUse,
                     juce::MidiInputCallback& callbackToUse)
            : info (std::move (infoToUse)), replay (std::move (replayToUse)), callback (callbackToUse)
        {
        }

        ~ReplayInput() override
        {
            stop();
        }

        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

        void start() override
        {
            // A replay that has finished still leaves the thread joinable, so start() does nothing
            // until stop() has joined it.
            if (thread.joinable())
                return;

            {
                const std::lock_guard<std::mutex> guard (mutex);
                // Clearing the flag under the mutex keeps it ordered with the checks made in
                // waitUntil().
                stopRequested = false;
            }

            thread = std::thread ([this] { run(); });
        }

        void stop() override
        {
            {
                const std::lock_guard<std::mutex> guard (mutex);
                // The flag is set under the mutex that waitUntil() holds between its check and its
                // wait, so the notify below cannot be lost.
                stopRequested = true;
            }

            wakeUp.notify_all();

            if (thread.joinable())
                thread.join();
        }

    private:
        void run()
        {
            // Each start replays from the beginning, with the byte assembly of a
            // freshly opened driver.
            juce::MidiDataConcatenator concatenator (4096);
            const auto startMs = juce::Time::getMillisecondCounterHiRes();

            for (const auto& entry : *replay)
            {
                // Offsets are from this start: startMs 5000 and timeMs 250 wait until 5250; an
                // entry already due is sent at once.
                if (! waitUntil (startMs + entry.timeMs))
                    return;

                const auto nowMs = juce::Time::getMillisecondCounterHiRes();
                // The timestamp, in seconds, is the moment of sending, not the due time.
                concatenator.pushMidiData (entry.bytes.data(), (int) entry.bytes.size(), nowMs * 0.001,
                                           static_cast<juce::MidiInput*> (nullptr), callback);
            }
        }

        /** False if stopped before the time came. */
        bool waitUntil (double dueMs)
        {
            std::unique_lock<std::mutex> guard (mutex);

            for (;;)
            {
                if (stopRequested)
                    return false;

                const auto remainingMs = dueMs - juce::Time::getMillisecondCounterHiRes();

                if (remainingMs <= 0.0)
                    return true;

                // The extra microsecond keeps truncation from waking early: 0.0004 ms left becomes
                // 1 µs, not 0.
                wakeUp.wait_for (guard, std::chrono::microseconds ((juce::int64) (remainingMs * 1000.0) + 1));
            }
        }

        const juce::MidiDeviceInfo info;
        // Shared and const, so several ports can replay one list without copying it.
        const std::shared_ptr<const std::vector<TimedMidiBytes>> replay;
        juce::MidiInputCallback& callback;

        std::mutex mutex;
        std::condition_variable wakeUp;
        bool stopRequested = false;
        std::thread thread;
    };
} // namespace

std::unique_ptr<MidiInputPort> openReplayVirtualInput (juce::MidiDeviceInfo info,
                                                       std::shared_ptr<const std::vector<TimedMidiBytes>> replay,
                                                       juce::MidiInputCallback& callback)
{
    return std::make_unique<ReplayInput> (std::move (info), std::move (replay), callback);
}

} // namespace velmarr
