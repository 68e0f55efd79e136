/*
 * Turns change notices into delayed background writes. changed() arms the batch timer; on timeout,
 * the live settings are captured on the message thread and submitted to a LatestValueWriter, whose
 * thread runs the write function. Each result is stored under resultMutex and sent back through
 * the async update.
 */
#include "persistence/AppSettingsWriter.h"

namespace velmarr
{

AppSettingsWriter::AppSettingsWriter (Capture captureToUse, Write writeToUse, std::unique_ptr<BatchTimer> timerToUse)
    : capture (std::move (captureToUse)),
      timer (timerToUse != nullptr ? std::move (timerToUse) : std::make_unique<JuceBatchTimer>()),
      writer ([this, write = std::move (writeToUse)] (const AppSettings& settings) {
          // This runs on the writer's thread. Several triggerAsyncUpdate calls made before the
          // message thread handles them give a single onWriteFinished call.
          const auto result = write (settings);

          {
              const std::lock_guard<std::mutex> guard (resultMutex);
              lastResult = result;
          }

          triggerAsyncUpdate();
          return result.wasOk();
      })
{
    jassert (capture != nullptr);

    timer->onTimeout = [this] {
        timer->stop();
        handOver();
    };
}

AppSettingsWriter::~AppSettingsWriter()
{
    flush();
    // This is cleared after the final flush so that a late timeout cannot start another handOver
    // during destruction.
    timer->onTimeout = nullptr;
    cancelPendingUpdate();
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
    // The flag is cleared before capturing, so a change noted during the capture starts a new
    // countdown.
    unwritten = false;
    writer.submit (capture());
}

void AppSettingsWriter::waitUntilWritten()
{
    writer.flush();
}

juce::Result AppSettingsWriter::getLastWriteResult() const
{
    const std::lock_guard<std::mutex> guard (resultMutex);
    return lastResult;
}

void AppSettingsWriter::handleAsyncUpdate()
{
    if (onWriteFinished != nullptr)
        onWriteFinished (getLastWriteResult());
}

} // namespace velmarr
