#pragma once

#include <functional>
#include <memory>

namespace velmarr
{

/** Catches SIGINT, SIGTERM and SIGHUP from now on, before anything else of the
    application exists: a signal that comes in this early is kept and answered
    by the QuitSignalHandler made later. Call it as early as possible (a static
    initialiser of the program). SIGPIPE is ignored from then on too (see
    ignoreBrokenPipes()). Does nothing on Windows.
*/
void catchQuitSignalsEarly() noexcept;

/** A write to a pipe whose reader has gone (standard error piped into `head`)
    fails with an error instead of killing the program. Does nothing on Windows.
*/
void ignoreBrokenPipes() noexcept;

/** Turns SIGINT, SIGTERM and SIGHUP into a call on the message thread, so that
    a terminal's Ctrl+C, `kill`, the closing of the terminal Velmarr was started
    from or a test script ends the application through its normal quit path,
    which writes what is unsaved. Does nothing on Windows, where the system
    sends a quit request of its own.
*/
class QuitSignalHandler
{
public:
    /** Installs the handlers at once. onQuitSignal is called from the message
        loop, so a signal that comes while the application is still starting is
        answered as soon as the loop runs; a start-up that can stop early asks
        wasSignalled() between its steps.

        With onPanicSignal, SIGUSR1 is caught too and calls it the same way (the
        headless program's Panic); without, SIGUSR1 is left as it was.
    */
    explicit QuitSignalHandler (std::function<void()> onQuitSignal, std::function<void()> onPanicSignal = {});
    ~QuitSignalHandler();

    /** Catches SIGUSR2 from now on and calls onSignal once for each, the same
        way (the headless program's next song). Does nothing on Windows.
    */
    void catchNextSongSignal (std::function<void()> onSignal);

    /** True once one of those signals has come in, since catchQuitSignalsEarly() or
        since the handlers were installed.
    */
    bool wasSignalled() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace velmarr
