#pragma once

#include <functional>
#include <memory>

namespace velmarr::app
{

/** Turns SIGINT and SIGTERM into a call on the message thread, so that a
    terminal's Ctrl+C, `kill` or a test script ends the application through its
    normal quit path. Does nothing on Windows, where the system sends a quit
    request of its own.
*/
class QuitSignalHandler
{
public:
    explicit QuitSignalHandler (std::function<void()> onQuitSignal);
    ~QuitSignalHandler();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace velmarr::app
