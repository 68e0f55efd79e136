#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace velmarr
{

/** One running Velmarr per user on Linux and BSD, where JUCE's own mechanism
    neither reaches the running instance nor stays per user (its lock file is
    shared by all users of the machine).

    The running instance holds an exclusive lock on a file in a folder only its
    user may write to, and reads later starts' command lines from a named pipe
    beside it. A later start finds the lock taken and writes its command line
    into the pipe. The kernel drops the lock when its holder ends in any way,
    so what a crashed instance left behind is simply taken over by the next
    start.
*/
class UserSingleInstance
{
public:
    enum class Outcome
    {
        running,    ///< this process is now the running instance
        handedOver, ///< another instance runs and has the command line
        noAnswer    ///< another instance holds the lock but took no command line in time
    };

    /** Lock and pipe files named "<baseName>.lock" and "<baseName>.pipe_in" / "_out" in folder. */
    UserSingleInstance (juce::File folder, juce::String baseName);
    ~UserSingleInstance();

    /** Becomes the running instance, or hands the command line to the one that
        runs; keeps trying either for up to timeoutMs (a running instance may
        still be starting or just ending). Call once.
    */
    Outcome start (const juce::String& commandLine, int timeoutMs);

    /** Called on the message thread with the command line of each later start,
        while this is the running instance.
    */
    std::function<void (const juce::String&)> onAnotherInstanceStarted;

    /** Where the lock and the pipe of the user's instance live: the user's
        runtime folder ($XDG_RUNTIME_DIR) when it is a folder of the user's own
        that nobody else can write to, otherwise the application-data folder.
    */
    static juce::File defaultFolder();

    /** The base name for the instance that uses the given application-data
        folder, so a copy run with a folder of its own is an instance of its own.
    */
    static juce::String defaultBaseName (const juce::File& appDataFolder);

    UserSingleInstance (const UserSingleInstance&) = delete;
    UserSingleInstance& operator= (const UserSingleInstance&) = delete;

private:
    class Receiver;

    bool tryLock();
    bool startReceiving();
    bool handOver (const juce::String& commandLine);

    juce::File folder;
    juce::String baseName;
    int lockHandle = -1;
    std::unique_ptr<Receiver> receiver;
};

} // namespace velmarr
