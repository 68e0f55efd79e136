#include "persistence/AppSettingsWriter.h"

namespace velmarr
{

AppSettingsWriter::AppSettingsWriter (Capture captureToUse, Write writeToUse, std::unique_ptr<BatchTimer> timerToUse)
    : capture (std::move (captureToUse)),
      write (std::move (writeToUse)),
      timer (timerToUse != nullptr ? std::move (timerToUse) : std::make_unique<JuceBatchTimer>())
{
    jassert (capture != nullptr && write != nullptr);

    timer->onTimeout = [this]
    {
        timer->stop();
        handOver();
    };

    thread = std::thread ([this] { run(); });
}

AppSettingsWriter::~AppSettingsWriter()
{
    flush();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        quitting = true;
    }

    wake.notify_one();
    thread.join();

    timer->onTimeout = nullptr;
}

AppSettingsWriter::Write AppSettingsWriter::writeToFile (juce::File file)
{
    return [file] (const AppSettings& settings) { return saveAppSettings (settings, file); };
}

void AppSettingsWriter::changed()
{
    unwritten = true;

    if (! timer->isRunning())
        timer->start (writeDelayMilliseconds);
}

void AppSettingsWriter::flush()
{
    timer->stop();

    if (unwritten)
        handOver();

    waitUntilWritten();
}

void AppSettingsWriter::handOver()
{
    unwritten = false;
    auto settings = capture();

    {
        // A write not yet started is replaced: the newer settings hold all of it.
        const std::lock_guard<std::mutex> guard (mutex);
        queued = std::move (settings);
    }

    wake.notify_one();
}

void AppSettingsWriter::waitUntilWritten()
{
    std::unique_lock<std::mutex> guard (mutex);
    idle.wait (guard, [this] { return ! queued.has_value() && ! writing; });
}

int AppSettingsWriter::getWriteCount() const
{
    const std::lock_guard<std::mutex> guard (mutex);
    return writeCount;
}

void AppSettingsWriter::run()
{
    std::unique_lock<std::mutex> guard (mutex);

    for (;;)
    {
        wake.wait (guard, [this] { return queued.has_value() || quitting; });

        if (! queued.has_value())
            return;

        auto settings = std::move (*queued);
        queued.reset();
        writing = true;

        guard.unlock();
        write (settings); // a failed write leaves the previous file; nothing to report
        guard.lock();

        writing = false;
        ++writeCount;
        idle.notify_all();
    }
}

} // namespace velmarr
