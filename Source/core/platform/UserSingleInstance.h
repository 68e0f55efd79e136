#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace velmarr
{

/** One running Velmarr per user on Linux, BSD and Windows, where JUCE's own
    mechanism does not stay per user (on Linux its lock file, on Windows its
    "Global\\" mutex, is shared by all users of the machine) and on Linux does
    not even reach the running instance.

    On Windows the lock is the file "<baseName>.lock" in the user's own
    application-data folder, held open without sharing by the running instance;
    later starts hand their command line over through a named pipe whose name
    holds the base name and that folder. The rest of this note is Linux's.

    The running instance holds an exclusive lock on a file in a folder that is
    the user's own and that nobody else may write to, and reads later starts'
    command lines from a named pipe beside it. A later start finds the lock
    taken and writes its command line into the pipe. The kernel drops the lock
    when its holder ends in any way, so what a crashed instance left behind is
    simply taken over by the next start.

    Nothing here trusts what it finds: the folder must be a real folder (not a
    symbolic link) owned by the user and not writable by group or others; the
    lock and the pipe are opened without following links, and each must be
    what it should be (a plain file, a named pipe) and the user's own, or it
    is not used. Nothing is ever written but into the user's own pipe. Where
    no safe folder or lock can be had, Velmarr runs without the guard rather
    than not at all.
*/
class UserSingleInstance
{
public:
    enum class Outcome
    {
        running,    ///< this process is now the running instance (or runs unguarded)
        handedOver, ///< another instance runs and has the command line
        noAnswer,   ///< another instance holds the lock but took no command line in time
        stopped     ///< the wait for the running instance was given up (a quit signal)
    };

    /** Lock and pipe files named "<baseName>.lock" and "<baseName>.pipe" in folder. */
    UserSingleInstance (juce::File folder, juce::String baseName);
    ~UserSingleInstance();

    /** Becomes the running instance, or hands the command line to the one that
        runs; keeps trying either for up to timeoutMs (a running instance may
        still be starting or just ending), unless shouldStop says to give up
        (it is asked between tries). Call once.
    */
    Outcome start (const juce::String& commandLine, int timeoutMs, std::function<bool()> shouldStop = {});

    /** Called on the message thread with the command line of each later start,
        while this is the running instance.
    */
    std::function<void (const juce::String&)> onAnotherInstanceStarted;

    /** Whether the lock is held: false for an instance that runs unguarded. */
    bool holdsLock() const noexcept { return lockHandle >= 0; }

    /** Where the lock and the pipe of the user's instance live: the first of
        the user's runtime folder ($XDG_RUNTIME_DIR), the application-data
        folder and a folder "velmarr-<user id>" in the system's temporary folder
        (made with only the user's access) that is private (see
        isPrivateFolder()) and writable. Empty when none is.
    */
    static juce::File defaultFolder();

    /** True for a folder, not a symbolic link, owned by this process's user,
        that neither its group nor others may write to.
    */
    static bool isPrivateFolder (const juce::File&);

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
    int folderHandle = -1;
    int lockHandle = -1;
    void* lockFile = nullptr; // Windows: the lock file's handle
    bool unguarded = false;
    std::unique_ptr<Receiver> receiver;
};

} // namespace velmarr
