#include "platform/UserSingleInstance.h"

#include "persistence/AppDataFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#endif

#if JUCE_LINUX || JUCE_BSD
 #include <climits>
 #include <csignal>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace velmarr
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
    // A message: these four bytes, the payload's length (4 bytes, little
    // endian), then the command line as UTF-8.
    constexpr char messageMagic[4] = { 'V', 'L', 'M', '2' };
    constexpr size_t headerBytes = 8;

    // Pipe writes up to PIPE_BUF bytes are atomic, so messages of starts that
    // happen at the same moment never interleave in the pipe. The command line
    // only asks the running instance to show itself; a very long one is cut
    // rather than split.
    constexpr size_t maximumMessageBytes = PIPE_BUF;

    /** Whether the opened file is of that kind and this process's user's own. */
    bool isOwn (int fd, mode_t kind)
    {
        struct stat info
        {};
        return ::fstat (fd, &info) == 0 && (info.st_mode & S_IFMT) == kind && info.st_uid == ::geteuid();
    }

    int closeUnless (bool keep, int fd)
    {
        if (keep)
            return fd;

        if (fd >= 0)
            ::close (fd);

        return -1;
    }

    /** The folder, opened without following a link, if it is private. */
    int openPrivateFolder (const juce::File& folder)
    {
        const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (fd < 0)
            return -1;

        struct stat info
        {};
        const auto ok = ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
                        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
        return closeUnless (ok, fd);
    }

    /** Writes the whole buffer in one write, or nothing; a reader that has just
        gone gives false instead of ending the process with SIGPIPE.
    */
    bool writeAtOnce (int fd, const void* data, size_t size)
    {
        sigset_t pipeSignal, previous;
        sigemptyset (&pipeSignal);
        sigaddset (&pipeSignal, SIGPIPE);
        ::pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);

        const auto written = ::write (fd, data, size);

        if (written < 0 && errno == EPIPE)
        {
            const timespec noWait {};
            ::sigtimedwait (&pipeSignal, nullptr, &noWait);
        }

        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
        return written == (ssize_t) size;
    }
} // namespace

/** Reads the pipe on the message thread, from the event loop's poll. It holds a
    write end of its own, so that the pipe never reports a hang-up between
    writers.
*/
class UserSingleInstance::Receiver
{
public:
    Receiver (int readEndToUse, int writeEndToUse, UserSingleInstance& owner)
        : state (std::make_shared<State>())
    {
        state->owner = &owner;
        state->readEnd = readEndToUse;
        writeEnd = writeEndToUse;

        // The callback holds the state, not the receiver: the loop may still
        // call it in the pass in which the receiver goes.
        juce::LinuxEventLoop::registerFdCallback (state->readEnd, [s = state] (int) { s->read(); });
    }

    ~Receiver()
    {
        juce::LinuxEventLoop::unregisterFdCallback (state->readEnd);
        state->owner = nullptr;
        ::close (state->readEnd);
        ::close (writeEnd);
    }

private:
    struct State
    {
        void read()
        {
            if (owner == nullptr)
                return;

            char chunk[4096];
            ssize_t count;

            while ((count = ::read (readEnd, chunk, sizeof (chunk))) > 0)
                pending.insert (pending.end(), chunk, chunk + count);

            while (pending.size() >= headerBytes && owner != nullptr)
            {
                // Messages are written whole, so anything else is not ours: dropped.
                if (! std::equal (pending.begin(), pending.begin() + 4, messageMagic))
                {
                    pending.clear();
                    return;
                }

                const auto* bytes = reinterpret_cast<const unsigned char*> (pending.data());
                const auto length = (size_t) bytes[4] | (size_t) bytes[5] << 8 | (size_t) bytes[6] << 16 | (size_t) bytes[7] << 24;

                if (length > maximumMessageBytes)
                {
                    pending.clear();
                    return;
                }

                if (pending.size() < headerBytes + length)
                    return;

                const auto commandLine = juce::String::fromUTF8 (pending.data() + headerBytes, (int) length);
                pending.erase (pending.begin(), pending.begin() + (std::ptrdiff_t) (headerBytes + length));

                if (owner->onAnotherInstanceStarted != nullptr)
                    owner->onAnotherInstanceStarted (commandLine);
            }
        }

        UserSingleInstance* owner = nullptr;
        int readEnd = -1;
        std::vector<char> pending;
    };

    std::shared_ptr<State> state;
    int writeEnd = -1;
};

#elif JUCE_WINDOWS

namespace
{
    // Frames of JUCE's interprocess connection: this number, the length, the bytes.
    constexpr juce::uint32 connectionMagic = 0x564c4d32; // "VLM2"
    constexpr int pipeTimeoutMs = 1000;

    /** A named pipe's name is seen by the whole machine: it holds the base name
        and the folder of the lock, which is the user's own.
    */
    juce::String pipeNameFor (const juce::File& folder, const juce::String& baseName)
    {
        return baseName + "-" + juce::String::toHexString (folder.getFullPathName().toLowerCase().hashCode64());
    }

    /** A later start's end of the pipe: sends its command line and goes. */
    class Sender final : public juce::InterprocessConnection
    {
    public:
        Sender() : juce::InterprocessConnection (false, connectionMagic) {}
        ~Sender() override { disconnect(); }

    private:
        void connectionMade() override {}
        void connectionLost() override {}
        void messageReceived (const juce::MemoryBlock&) override {}
    };
} // namespace

/** The running instance's end of the named pipe: each later start connects,
    sends its command line and disconnects; the pipe is then made again for the
    next one. Callbacks arrive on the message thread.
*/
class UserSingleInstance::Receiver final : private juce::InterprocessConnection
{
public:
    Receiver (juce::String pipeNameToUse, UserSingleInstance& ownerToUse)
        : juce::InterprocessConnection (true, connectionMagic), pipeName (std::move (pipeNameToUse)), owner (ownerToUse)
    {
    }

    ~Receiver() override { disconnect(); }

    bool listen() { return createPipe (pipeName, pipeTimeoutMs, true); }

private:
    void connectionMade() override {}

    void connectionLost() override { listen(); }

    void messageReceived (const juce::MemoryBlock& message) override
    {
        if (owner.onAnotherInstanceStarted != nullptr)
            owner.onAnotherInstanceStarted (juce::String::fromUTF8 (static_cast<const char*> (message.getData()),
                                                                    (int) juce::jmax ((size_t) 1, message.getSize()) - 1));
    }

    juce::String pipeName;
    UserSingleInstance& owner;
};

#else

class UserSingleInstance::Receiver
{
};

#endif

UserSingleInstance::UserSingleInstance (juce::File folderIn, juce::String baseNameIn)
    : folder (std::move (folderIn)), baseName (std::move (baseNameIn))
{
}

UserSingleInstance::~UserSingleInstance()
{
#if JUCE_LINUX || JUCE_BSD
    if (receiver != nullptr)
    {
        receiver = nullptr;

        // Still holding the lock, so the pipe is this instance's to remove.
        ::unlinkat (folderHandle, (baseName + ".pipe").toRawUTF8(), 0);
    }

    if (lockHandle >= 0)
        ::close (lockHandle);

    if (folderHandle >= 0)
        ::close (folderHandle);
#elif JUCE_WINDOWS
    receiver = nullptr;

    if (lockFile != nullptr)
        ::CloseHandle (lockFile);
#endif
}

UserSingleInstance::Outcome UserSingleInstance::start (const juce::String& commandLine, int timeoutMs,
                                                       std::function<bool()> shouldStop)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        if (tryLock())
        {
            // Without the pipe this instance still runs; later starts then wait
            // in vain and say so.
            startReceiving();
            return Outcome::running;
        }

        if (handOver (commandLine))
            return Outcome::handedOver;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return Outcome::noAnswer;

        for (int i = 0; i < 5; ++i)
        {
            if (shouldStop != nullptr && shouldStop())
                return Outcome::stopped;

            juce::Thread::sleep (10);
        }
    }
}

bool UserSingleInstance::tryLock()
{
#if JUCE_LINUX || JUCE_BSD
    if (unguarded)
        return true;

    if (lockHandle < 0)
    {
        // A folder or a lock that is not safely the user's own must not keep
        // Velmarr from starting: it then runs without the single-instance
        // guard, and touches nothing there.
        if (folder == juce::File() || (! folder.isDirectory() && ::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST))
            return unguarded = true;

        folderHandle = openPrivateFolder (folder);

        if (folderHandle < 0)
            return unguarded = true;

        const auto fd = ::openat (folderHandle, (baseName + ".lock").toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        lockHandle = closeUnless (fd >= 0 && isOwn (fd, S_IFREG), fd);

        if (lockHandle < 0)
            return unguarded = true;
    }

    return ::flock (lockHandle, LOCK_EX | LOCK_NB) == 0;
#elif JUCE_WINDOWS
    if (unguarded || lockFile != nullptr)
        return true;

    if (folder == juce::File() || ! folder.createDirectory())
        return unguarded = true;

    // Opened without sharing: while one instance has it open, every other open
    // fails with a sharing violation. The system closes it when its holder ends
    // in any way.
    const auto lockPath = folder.getChildFile (baseName + ".lock").getFullPathName();
    const auto handle = ::CreateFileW (lockPath.toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle != INVALID_HANDLE_VALUE)
    {
        lockFile = handle;
        lockHandle = 0;
        return true;
    }

    if (::GetLastError() == ERROR_SHARING_VIOLATION)
        return false;

    return unguarded = true;
#else
    return true;
#endif
}

bool UserSingleInstance::startReceiving()
{
#if JUCE_LINUX || JUCE_BSD
    if (unguarded || lockHandle < 0)
        return false;

    // Holding the lock, this instance owns the pipe: whatever an earlier one
    // left there is replaced by a fresh pipe only this user can open.
    const auto name = baseName + ".pipe";
    ::unlinkat (folderHandle, name.toRawUTF8(), 0);

    if (::mkfifoat (folderHandle, name.toRawUTF8(), 0600) != 0)
        return false;

    auto readEnd = ::openat (folderHandle, name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    readEnd = closeUnless (readEnd >= 0 && isOwn (readEnd, S_IFIFO), readEnd);

    if (readEnd < 0)
        return false;

    auto writeEnd = ::openat (folderHandle, name.toRawUTF8(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

    struct stat readInfo
    {
    }, writeInfo {};
    const auto samePipe = writeEnd >= 0 && ::fstat (readEnd, &readInfo) == 0 && ::fstat (writeEnd, &writeInfo) == 0
                          && readInfo.st_dev == writeInfo.st_dev && readInfo.st_ino == writeInfo.st_ino;

    if (! samePipe)
    {
        closeUnless (false, writeEnd);
        ::close (readEnd);
        return false;
    }

    receiver = std::make_unique<Receiver> (readEnd, writeEnd, *this);
    return true;
#elif JUCE_WINDOWS
    if (unguarded || lockFile == nullptr)
        return false;

    receiver = std::make_unique<Receiver> (pipeNameFor (folder, baseName), *this);

    if (! receiver->listen())
    {
        receiver = nullptr;
        return false;
    }

    return true;
#else
    return false;
#endif
}

bool UserSingleInstance::handOver (const juce::String& commandLine)
{
#if JUCE_LINUX || JUCE_BSD
    if (folderHandle < 0)
        return false;

    // Not waiting for a reader: without one (the running instance is still
    // starting, or not answering) this fails at once and is tried again.
    auto fd = ::openat (folderHandle, (baseName + ".pipe").toRawUTF8(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    fd = closeUnless (fd >= 0 && isOwn (fd, S_IFIFO), fd);

    if (fd < 0)
        return false;

    const auto* text = commandLine.toRawUTF8();
    auto utf8Length = juce::jmin (maximumMessageBytes - headerBytes, commandLine.getNumBytesAsUTF8());

    // Cut between characters, never inside one.
    while (utf8Length > 0 && utf8Length < commandLine.getNumBytesAsUTF8() && (text[utf8Length] & 0xC0) == 0x80)
        --utf8Length;

    std::vector<char> message (messageMagic, messageMagic + 4);

    for (int shift = 0; shift < 32; shift += 8)
        message.push_back ((char) ((utf8Length >> shift) & 0xFF));

    message.insert (message.end(), text, text + utf8Length);

    const auto sent = writeAtOnce (fd, message.data(), message.size());
    ::close (fd);
    return sent;
#elif JUCE_WINDOWS
    // Fails at once while the running instance has no pipe (still starting, or
    // between two later starts): tried again.
    Sender sender;

    if (! sender.connectToPipe (pipeNameFor (folder, baseName), pipeTimeoutMs))
        return false;

    // With its terminating zero: an empty message would not be delivered.
    const auto utf8 = commandLine.toUTF8();
    return sender.sendMessage (juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes()));
#else
    juce::ignoreUnused (commandLine);
    return false;
#endif
}

bool UserSingleInstance::isPrivateFolder (const juce::File& candidate)
{
#if JUCE_LINUX || JUCE_BSD
    struct stat info
    {};
    return candidate != juce::File() && ::lstat (candidate.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
#else
    return candidate.isDirectory();
#endif
}

juce::File UserSingleInstance::defaultFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const auto usable = [] (const juce::File& candidate) {
        return isPrivateFolder (candidate) && ::access (candidate.getFullPathName().toRawUTF8(), W_OK | X_OK) == 0;
    };

    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime) && usable (juce::File (runtime)))
        return juce::File (runtime);

    if (const auto appData = getAppDataFolder(); usable (appData))
        return appData;

    // The private fallback: made with only the user's access, and used only if
    // it is (another user may have made one of that name first).
    const auto* temporary = std::getenv ("TMPDIR");
    const auto base = temporary != nullptr && juce::File::isAbsolutePath (temporary) ? juce::File (temporary) : juce::File ("/tmp");
    const auto fallback = base.getChildFile ("velmarr-" + juce::String ((int) ::geteuid()));
    ::mkdir (fallback.getFullPathName().toRawUTF8(), 0700);

    return usable (fallback) ? fallback : juce::File();
#else
    return getAppDataFolder();
#endif
}

juce::String UserSingleInstance::defaultBaseName (const juce::File& appDataFolder)
{
    return "velmarr-" + juce::String::toHexString (appDataFolder.getFullPathName().hashCode64());
}

} // namespace velmarr
