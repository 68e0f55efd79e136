#include "shell/UserSingleInstance.h"

#include "persistence/AppDataFolder.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace velmarr
{

namespace
{
    constexpr juce::uint32 handOverMagic = 0x564c4d31; // "VLM1"

    // Pipe writes up to this size are atomic, so command lines of starts that
    // happen at the same moment never interleave in the pipe.
    constexpr int maximumMessageBytes = 4000;

    // Every message starts with this, so that an empty command line still makes
    // a message (the connection drops empty ones).
    const juce::String startedPrefix { "started:" };

    class HandOverSender final : public juce::InterprocessConnection
    {
    public:
        HandOverSender() : juce::InterprocessConnection (false, handOverMagic) {}
        ~HandOverSender() override { disconnect(); }

        void connectionMade() override {}
        void connectionLost() override {}
        void messageReceived (const juce::MemoryBlock&) override {}
    };
} // namespace

class UserSingleInstance::Receiver final : public juce::InterprocessConnection
{
public:
    explicit Receiver (UserSingleInstance& ownerIn)
        : juce::InterprocessConnection (true, handOverMagic), owner (ownerIn)
    {
    }

    ~Receiver() override { disconnect(); }

    void connectionMade() override {}
    void connectionLost() override {}

    void messageReceived (const juce::MemoryBlock& message) override
    {
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (message.getData()), (int) message.getSize());

        if (text.startsWith (startedPrefix) && owner.onAnotherInstanceStarted != nullptr)
            owner.onAnotherInstanceStarted (text.substring (startedPrefix.length()));
    }

private:
    UserSingleInstance& owner;
};

UserSingleInstance::UserSingleInstance (juce::File folderIn, juce::String baseNameIn)
    : folder (std::move (folderIn)), baseName (std::move (baseNameIn))
{
}

UserSingleInstance::~UserSingleInstance()
{
    receiver = nullptr; // removes the pipe files it made

#if JUCE_LINUX || JUCE_BSD
    if (lockHandle >= 0)
        ::close (lockHandle);
#endif
}

UserSingleInstance::Outcome UserSingleInstance::start (const juce::String& commandLine, int timeoutMs)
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

        juce::Thread::sleep (50);
    }
}

bool UserSingleInstance::tryLock()
{
#if JUCE_LINUX || JUCE_BSD
    if (lockHandle < 0)
    {
        folder.createDirectory();
        lockHandle = ::open (folder.getChildFile (baseName + ".lock").getFullPathName().toRawUTF8(),
                             O_RDWR | O_CREAT | O_CLOEXEC, 0600);

        // A folder where no lock can be made must not keep Velmarr from
        // starting: it then runs without the single-instance guard.
        if (lockHandle < 0)
            return true;
    }

    return ::flock (lockHandle, LOCK_EX | LOCK_NB) == 0;
#else
    return true;
#endif
}

bool UserSingleInstance::startReceiving()
{
#if JUCE_LINUX || JUCE_BSD
    const auto pipePath = folder.getChildFile (baseName + ".pipe").getFullPathName();

    // Holding the lock, this instance owns the pipe: whatever an earlier one
    // left there is replaced by fresh pipes only this user can open.
    for (const auto& suffix : { "_in", "_out" })
    {
        const auto path = pipePath + suffix;
        ::unlink (path.toRawUTF8());

        if (::mkfifo (path.toRawUTF8(), 0600) != 0)
            return false;
    }

    receiver = std::make_unique<Receiver> (*this);

    if (! receiver->createPipe (pipePath, -1, false))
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
    const auto pipePath = folder.getChildFile (baseName + ".pipe").getFullPathName();

    HandOverSender sender;

    // The write waits this long for the running instance to read the pipe.
    if (! sender.connectToPipe (pipePath, 500))
        return false;

    // The command line only asks the running instance to show itself; a very
    // long one is cut rather than split.
    const auto text = startedPrefix + commandLine;
    juce::MemoryBlock message (text.toRawUTF8(), juce::jmin ((size_t) maximumMessageBytes, text.getNumBytesAsUTF8()));
    return sender.sendMessage (message);
#else
    juce::ignoreUnused (commandLine);
    return false;
#endif
}

juce::File UserSingleInstance::defaultFolder()
{
#if JUCE_LINUX || JUCE_BSD
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (runtime.isNotEmpty() && juce::File::isAbsolutePath (runtime))
    {
        struct stat info
        {};

        if (::stat (runtime.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::getuid()
            && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
            return juce::File (runtime);
    }
#endif

    return getAppDataFolder();
}

juce::String UserSingleInstance::defaultBaseName (const juce::File& appDataFolder)
{
    return "velmarr-" + juce::String::toHexString (appDataFolder.getFullPathName().hashCode64());
}

} // namespace velmarr
