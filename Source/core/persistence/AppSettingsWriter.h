#pragma once

#include "persistence/AppSettings.h"
#include "persistence/LatestValueWriter.h"
#include "timing/BatchTimer.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

namespace velmarr
{

/** Keeps the settings file up to date without making the message thread wait
    for the disk.

    Each change is only noted. The first change after a write starts a
    countdown of writeDelayMilliseconds; further changes do not prolong it.
    When it ends, the live settings are captured once, on the message thread,
    and handed to a LatestValueWriter, whose thread writes them. So a run of
    changes becomes one write, a crash loses at most the changes of the last
    quarter second, and flush() (also called by the destructor) writes whatever
    is still unwritten and waits for it.

    changed(), flush() and the countdown belong to the message thread; the
    write function runs on the writer's thread, one write at a time, in order.
    What the writes gave comes back to the message thread: onWriteFinished.
*/
class AppSettingsWriter : private juce::AsyncUpdater
{
public:
    /** Returns the live settings; called on the message thread. */
    using Capture = std::function<AppSettings()>;

    /** Writes settings somewhere and says whether, or why not, that worked;
        called on the writer's thread.
    */
    using Write = std::function<juce::Result (const AppSettings&)>;

    /** Short enough that, with the time a write takes, no change stays
        unwritten for more than 250 ms.
    */
    static constexpr int writeDelayMilliseconds = 200;

    /** Without a timer the countdown is a JuceBatchTimer, which never ends early. */
    AppSettingsWriter (Capture capture, Write write, std::unique_ptr<BatchTimer> timer = nullptr);

    /** Writes what is unwritten, waits for it, then ends the writer's thread. */
    ~AppSettingsWriter() override;

    /** A write function for the settings file at that path. */
    static Write writeToFile (juce::File file);

    /** The settings changed: they will be written within writeDelayMilliseconds. */
    void changed();

    /** Writes the live settings now if anything is unwritten, and waits until
        every write has finished.
    */
    void flush();

    /** Whether a change is waiting for its countdown. */
    bool hasUnwrittenChanges() const noexcept { return unwritten; }

    /** Waits until the writer's thread has written everything it was given. */
    void waitUntilWritten();

    /** How many writes have finished. */
    int getWriteCount() const { return writer.getWriteCount(); }

    /** What the latest finished write gave; ok before the first. Any thread. */
    juce::Result getLastWriteResult() const;

    /** Called on the message thread after writes finished, with the result of
        the latest of them (one call may stand for several writes), so that a
        failure can be shown. A write the writer is destroyed with is not told.
    */
    std::function<void (const juce::Result&)> onWriteFinished;

    BatchTimer& getTimer() noexcept { return *timer; }

private:
    void handOver();
    void handleAsyncUpdate() override;

    Capture capture;
    std::unique_ptr<BatchTimer> timer;
    bool unwritten = false;

    mutable std::mutex resultMutex;
    juce::Result lastResult = juce::Result::ok();

    // Last, so that its thread ends before anything it reports to goes.
    LatestValueWriter<AppSettings> writer;

    JUCE_DECLARE_NON_COPYABLE (AppSettingsWriter)
};

} // namespace velmarr
