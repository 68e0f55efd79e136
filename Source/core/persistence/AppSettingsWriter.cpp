#include "persistence/AppSettingsWriter.h"

namespace velmarr
{

AppSettingsWriter::AppSettingsWriter (Capture captureToUse, Write writeToUse, std::unique_ptr<BatchTimer> timerToUse)
    : capture (std::move (captureToUse)),
      timer (timerToUse != nullptr ? std::move (timerToUse) : std::make_unique<JuceBatchTimer>()),
      writer (std::move (writeToUse))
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
    writer.submit (capture());
}

void AppSettingsWriter::waitUntilWritten()
{
    writer.flush();
}

} // namespace velmarr
