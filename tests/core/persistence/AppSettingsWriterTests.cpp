/*
 * Tests AppSettingsWriter, which batches change notices behind a countdown on an injected
 * ManualBatchTimer that the tests advance by hand. When the countdown ends, the capture function
 * builds settings from the live state and the write function stores them away from the message
 * thread. Each result is then passed to onWriteFinished on the message thread. flush and
 * destruction write any change still waiting, and a stuck write never blocks new captures.
 */
#include "ManualBatchTimer.h"
#include "PersistenceTestSupport.h"
#include "persistence/AppSettingsWriter.h"
#include "persistence/XmlFileHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace velmarr;

namespace
{
/** A writer whose countdown the test drives, capturing a number that stands for
    the live state and recording every write.
*/
struct WriterFixture
{
    // The timer's ownership passes to the writer, so a raw pointer is kept for the test to drive
    // it. When no write function is given, the default one records the output identifier and the
    // calling thread under the mutex, because writes run on another thread.
    explicit WriterFixture (AppSettingsWriter::Write writeToUse = {})
    {
        auto manual = std::make_unique<ManualBatchTimer>();
        timer = manual.get();

        if (writeToUse == nullptr)
            writeToUse = [this] (const AppSettings& settings) {
                const std::lock_guard<std::mutex> guard (mutex);
                written.push_back (settings.midiOutputIdentifier.value_or ("none"));
                writerThreads.push_back (std::this_thread::get_id());
                return juce::Result::ok();
            };

        // The capture turns liveState into the output identifier, so each recorded write shows
        // which change it holds, and it counts how many times it ran.
        writer = std::make_unique<AppSettingsWriter> ([this] {
            AppSettings settings;
            settings.midiOutputIdentifier = juce::String (liveState);
            ++captures;
            return settings;
        },
                                                      std::move (writeToUse), std::move (manual));
    }

    /** The state changes and the writer is told, as the view does. */
    void change()
    {
        ++liveState;
        writer->changed();
    }

    // Waits for writes still in flight before reading the list, so the result does not depend on
    // thread timing.
    std::vector<juce::String> writes()
    {
        writer->waitUntilWritten();
        const std::lock_guard<std::mutex> guard (mutex);
        return written;
    }

    int liveState = 0, captures = 0;
    ManualBatchTimer* timer = nullptr;
    std::mutex mutex;
    std::vector<juce::String> written;
    std::vector<std::thread::id> writerThreads;
    std::unique_ptr<AppSettingsWriter> writer;
};
}

// Changes 1 to 67 fall at 0 to 198 ms inside the first 200 ms countdown, so that write holds "67".
// Change 68 at 201 ms starts a second countdown, which the loop leaves running at 300 ms, and the
// extra 200 ms lets it write "100".
TEST (AppSettingsWriter, ChangesWithinTheDelayBecomeOneWriteOfTheLatestState)
{
    WriterFixture f;

    // A fader learned message by message: a change every 3 ms.
    for (int i = 0; i < 100; ++i)
    {
        f.change();
        f.timer->elapse (3);
    }

    // Changes do not prolong the countdown: the first write came 200 ms after the first change.
    EXPECT_EQ (f.timer->getStartCount(), 2);
    EXPECT_EQ (f.writes(), (std::vector<juce::String> { "67" }));
    EXPECT_EQ (f.captures, 1);
    EXPECT_TRUE (f.writer->hasUnwrittenChanges());

    f.timer->elapse (200);
    EXPECT_EQ (f.writes(), (std::vector<juce::String> { "67", "100" }));
    EXPECT_FALSE (f.writer->hasUnwrittenChanges());

    // Without a change the countdown stays off and nothing is written.
    f.timer->elapse (1000);
    EXPECT_FALSE (f.timer->isRunning());
    EXPECT_EQ (f.writer->getWriteCount(), 2);
    EXPECT_NE (f.writerThreads[0], std::this_thread::get_id());
}

// The first write blocks until diskReady is set. The two later fires still capture, which makes
// three captures, but the write of state 2 is replaced by state 3 before the disk frees, giving
// "1" then "3".
TEST (AppSettingsWriter, SlowDiskNeverHoldsUpTheMessageThread)
{
    std::promise<void> diskReady, firstWriteStarted;
    auto diskReadyFuture = diskReady.get_future().share();
    std::vector<juce::String> written;

    WriterFixture f ([&] (const AppSettings& settings) {
        if (written.empty())
            firstWriteStarted.set_value();

        diskReadyFuture.wait();
        written.push_back (settings.midiOutputIdentifier.value_or ("none"));
        return juce::Result::ok();
    });

    // The first write is stuck on the disk; changes and countdowns go on regardless,
    // and of the two that queue up behind it only the later is written.
    f.change();
    f.timer->fire();
    firstWriteStarted.get_future().wait();
    f.change();
    f.timer->fire();
    f.change();
    f.timer->fire();
    EXPECT_EQ (f.captures, 3);

    diskReady.set_value();
    f.writer->waitUntilWritten();
    EXPECT_EQ (written, (std::vector<juce::String> { "1", "3" }));
}

// Running the dispatch loop for 20 ms lets the result posted to the message thread arrive. A
// failure is reported on each write, not only when the result changes.
TEST (AppSettingsWriter, WriteResultsReachTheMessageThread)
{
    std::atomic<bool> diskFull { true };
    WriterFixture f ([&] (const AppSettings&) {
        return diskFull ? juce::Result::fail ("No space left on device") : juce::Result::ok();
    });

    std::vector<juce::String> told;
    std::vector<bool> onMessageThread;
    f.writer->onWriteFinished = [&] (const juce::Result& result) {
        told.push_back (result.wasOk() ? "ok" : result.getErrorMessage());
        onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
    };

    const auto writeAndDeliver = [&] {
        f.change();
        f.timer->fire();
        f.writer->waitUntilWritten();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    };

    writeAndDeliver();
    EXPECT_EQ (f.writer->getLastWriteResult().getErrorMessage(), "No space left on device");
    writeAndDeliver();
    diskFull = false;
    writeAndDeliver();

    EXPECT_EQ (told, (std::vector<juce::String> { "No space left on device", "No space left on device", "ok" }));
    EXPECT_EQ (onMessageThread, (std::vector<bool> { true, true, true }));
    EXPECT_TRUE (f.writer->getLastWriteResult().wasOk());
}

// This test writes to a real file, so the disk contents show what each step stored. The helper
// gives -1 when no file can be parsed.
TEST (AppSettingsWriter, FlushAndDestructionWriteEverythingUnwritten)
{
    velmarr::testing::TemporaryFolder folder;
    const auto file = folder.file ("app-settings.xml");

    auto liveTempo = 60;
    auto manual = std::make_unique<ManualBatchTimer>();
    auto* timer = manual.get();
    auto writer = std::make_unique<AppSettingsWriter> ([&] {
        AppSettings settings;
        settings.tempoToCc = TempoToCcSettings { liveTempo, liveTempo + 127 };
        return settings;
    },
                                                       AppSettingsWriter::writeToFile (file), std::move (manual));

    const auto minimumTempoOnDisk = [&] {
        const auto document = parseXmlFile (file);
        return document != nullptr ? readAppSettingsXml (document->document_element()).tempoToCc.value_or (TempoToCcSettings {}).minimumTempo
                                   : -1;
    };

    // Nothing changed: flushing writes nothing.
    writer->flush();
    EXPECT_FALSE (file.exists());

    writer->changed();
    writer->flush();
    EXPECT_EQ (minimumTempoOnDisk(), 60);
    EXPECT_FALSE (timer->isRunning());

    // Quitting right after a change, before its countdown ends.
    liveTempo = 70;
    writer->changed();
    writer.reset();
    EXPECT_EQ (minimumTempoOnDisk(), 70);
}
