#include "devices/virtual/VirtualMidiDevices.h"
#include "platform/QuitSignals.h"
#include "platform/StandardErrorReports.h"
#include "runner/HeadlessOptions.h"
#include "runner/HeadlessRun.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>
#include <variant>

namespace
{
// Before main(): from the first moment on, SIGINT, SIGTERM and SIGHUP end the
// run cleanly, and a Panic (SIGUSR1) that comes before the session is ignored
// rather than killing the process.
[[maybe_unused]] const bool signalsCaught = [] {
    velmarr::catchQuitSignalsEarly();
#ifdef SIGUSR1
    std::signal (SIGUSR1, SIG_IGN);
#endif
    return true;
}();

// Every report goes through the reports' own thread: neither a reader that has gone nor
// one that reads nothing can stop or kill the run.
void report (const juce::String& line)
{
    velmarr::StandardErrorReports::shared().post ("velmarr-headless: " + line);
}

/** The MIDI inputs and outputs, one a line: kind, name and identifier, separated by tabs. */
void listDevices()
{
    auto layer = velmarr::getMidiDeviceLayer();

    for (const auto& info : layer->getAvailableInputs())
        std::cout << "input\t" << info.name.toStdString() << "\t" << info.identifier.toStdString() << "\n";

    for (const auto& info : layer->getAvailableOutputs())
        std::cout << "output\t" << info.name.toStdString() << "\t" << info.identifier.toStdString() << "\n";

    std::cout << std::flush;
}

int run (const velmarr::HeadlessOptions& options)
{
    // The virtual devices, as the window takes them: the option, or else VELMARR_VIRTUAL_MIDI.
    // The folder's name goes on as the shell gave it, whatever quotes it holds.
    juce::StringArray arguments;

    if (options.virtualMidiFolder.has_value())
        arguments.addArray ({ velmarr::virtualMidiOption, *options.virtualMidiFolder });

    if (const auto error = velmarr::chooseMidiDeviceLayer (arguments))
    {
        report (*error);
        return 1;
    }

    if (options.listDevices)
    {
        listDevices();
        return 0;
    }

    auto* messageManager = juce::MessageManager::getInstance();
    velmarr::HeadlessRun headless (options, report);
    velmarr::QuitSignalHandler signals ([messageManager] { messageManager->stopDispatchLoop(); },
                                        [&headless] { headless.panic(); });

    if (options.setlist)
        signals.catchNextSongSignal ([&headless] { headless.nextSong(); });

    if (const auto status = headless.start ([&signals] { return signals.wasSignalled(); }))
        return *status;

    report (options.setlist ? "running: SIGUSR1 is Panic, SIGUSR2 the next song, SIGTERM ends it"
                            : "running: SIGUSR1 is Panic, SIGTERM ends it");
    messageManager->runDispatchLoop(); // until a quit signal
    report ("stopping: releasing what sounds");
    return 0;
}
}

int main (int argc, char* argv[])
{
    velmarr::StandardErrorReports::shared(); // its thread, before any other thread reports
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    const auto parsed = velmarr::parseHeadlessOptions (arguments);

    if (const auto* error = std::get_if<velmarr::HeadlessOptionError> (&parsed))
    {
        report (error->message);
        return 1;
    }

    const auto& options = std::get<velmarr::HeadlessOptions> (parsed);

    if (options.help)
    {
        std::cout << velmarr::headlessUsage().toStdString() << std::flush;
        return 0;
    }

    int status = 0;

    {
        // JUCE's message manager, owned by this thread: the session's timers,
        // the devices' callbacks and the signals arrive through its loop.
        juce::ScopedJuceInitialiser_GUI juce;
        status = run (options);
        velmarr::setMidiDeviceLayer (nullptr);
    }

    if (status == 0 && ! options.listDevices)
        report ("stopped");

    velmarr::StandardErrorReports::shared().stop();
    return status;
}
