#include "persistence/LatestValueWriter.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace velmarr;

namespace
{
/** Records what was written, and on which thread, behind a disk that can be
    made to stall until the test lets it go.
*/
struct RecordingDisk
{
    bool write (int value)
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            written.push_back (value);
            threads.push_back (std::this_thread::get_id());
        }

        if (stalled)
            diskFreed.wait();

        return true;
    }

    std::vector<int> values()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return written;
    }

    /** Waits (at most 5 s) until the disk has been asked for that many writes. */
    bool waitForWrites (size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (values().size() < count)
        {
            if (std::chrono::steady_clock::now() > end)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }

    void release() { diskFree.set_value(); }

    bool stalled = false;
    std::promise<void> diskFree;
    std::shared_future<void> diskFreed = diskFree.get_future().share();
    std::mutex mutex;
    std::vector<int> written;
    std::vector<std::thread::id> threads;
};
}

TEST (LatestValueWriter, ValuesSubmittedDuringAWriteReplaceEachOtherAndFlushWaits)
{
    RecordingDisk disk;
    disk.stalled = true;
    LatestValueWriter<int> writer ([&] (const int& value) { return disk.write (value); });

    writer.submit (1);
    ASSERT_TRUE (disk.waitForWrites (1));

    // The disk hangs on the first value; the submitter goes on regardless.
    for (int value = 2; value <= 100; ++value)
        writer.submit (value);

    EXPECT_EQ (writer.getWriteCount(), 0);

    auto flushed = std::async (std::launch::async, [&] { writer.flush(); });
    EXPECT_EQ (flushed.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout);

    disk.release();
    flushed.get();

    EXPECT_EQ (disk.values(), (std::vector<int> { 1, 100 }));
    EXPECT_EQ (writer.getWriteCount(), 2);

    for (auto thread : disk.threads)
        EXPECT_NE (thread, std::this_thread::get_id());
}

TEST (LatestValueWriter, DestructionWritesWhatIsStillWaiting)
{
    RecordingDisk disk;
    disk.stalled = true;
    auto writer = std::make_unique<LatestValueWriter<int>> ([&] (const int& value) { return disk.write (value); });

    writer->submit (1);
    ASSERT_TRUE (disk.waitForWrites (1));
    writer->submit (2);
    writer->submit (3);

    auto destroyed = std::async (std::launch::async, [&] { writer.reset(); });
    disk.release();
    destroyed.get();

    EXPECT_EQ (disk.values(), (std::vector<int> { 1, 3 }));
}

TEST (LatestValueWriter, RepeatedValuesAreWrittenUnlessSkipped)
{
    // Each value is flushed before the next, so nothing is replaced: only the
    // policy for a value equal to the one before decides what reaches the disk.
    const std::vector<int> submitted { 1, 1, 2, 2, 1 };

    RecordingDisk writtenAgain;
    {
        LatestValueWriter<int> writer ([&] (const int& value) { return writtenAgain.write (value); });

        for (auto value : submitted)
        {
            writer.submit (value);
            writer.flush();
        }
    }

    RecordingDisk skipped;
    {
        LatestValueWriter<int, RepeatedValues::skip> writer ([&] (const int& value) { return skipped.write (value); });

        for (auto value : submitted)
        {
            writer.submit (value);
            writer.flush();
        }

        EXPECT_EQ (writer.getWriteCount(), 3);
    }

    EXPECT_EQ (writtenAgain.values(), submitted);
    EXPECT_EQ (skipped.values(), (std::vector<int> { 1, 2, 1 }));
}
