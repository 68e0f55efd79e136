#include "devices/virtual/LiveVirtualInput.h"

#include <juce_audio_basics/midi/juce_MidiDataConcatenator.h>

#include <thread>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <poll.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #define VELMARR_LIVE_INPUTS 1
#else
 #define VELMARR_LIVE_INPUTS 0
#endif

namespace velmarr
{

bool liveVirtualInputsSupported() noexcept
{
    return VELMARR_LIVE_INPUTS != 0;
}

bool isNamedPipe (const juce::File& file)
{
#if VELMARR_LIVE_INPUTS
    struct stat info
    {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
#else
    juce::ignoreUnused (file);
    return false;
#endif
}

bool parseLiveInputLine (const char* line, size_t length, std::vector<juce::uint8>& bytes, juce::String& error)
{
    bytes.clear();

    const auto hexValue = [] (char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };

    size_t i = 0;

    while (i < length)
    {
        const auto c = line[i];

        if (c == '#')
            break;

        if (c == ' ' || c == '\t' || c == '\r')
        {
            ++i;
            continue;
        }

        size_t end = i;

        while (end < length && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
            ++end;

        const auto tokenLength = end - i;
        const auto high = hexValue (line[i]);
        const auto low = tokenLength == 2 ? hexValue (line[i + 1]) : 0;

        if (tokenLength > 2 || high < 0 || low < 0)
        {
            juce::String token;

            for (size_t k = i; k < juce::jmin (end, i + 16); ++k)
            {
                const auto u = (unsigned char) line[k];
                token << (u >= 0x20 && u < 0x7F ? juce::String::charToString ((juce::juce_wchar) u)
                                                : "\\x" + juce::String::toHexString ((int) u).paddedLeft ('0', 2));
            }

            error = "expected a byte as hex digits 00 to FF, found \"" + token + "\"";
            bytes.clear();
            return false;
        }

        bytes.push_back ((juce::uint8) (tokenLength == 2 ? high * 16 + low : high));
        i = end;
    }

    return true;
}

#if VELMARR_LIVE_INPUTS

namespace
{
    class LivePipeInput final : public MidiInputPort
    {
    public:
        LivePipeInput (juce::MidiDeviceInfo infoToUse, juce::File pipeToUse, juce::MidiInputCallback& callbackToUse,
                       std::function<void (const juce::String&)> reportToUse, std::shared_ptr<StopSignal> stopToUse)
            : info (std::move (infoToUse)), pipe (std::move (pipeToUse)), callback (callbackToUse),
              report (std::move (reportToUse)),
              stopSignal (stopToUse != nullptr ? std::move (stopToUse) : std::make_shared<StopSignal>())
        {
        }

        ~LivePipeInput() override { stop(); }

        juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

        void start() override
        {
            if (thread.joinable())
                return;

            stopSignal->reset();
            thread = std::thread ([this] { run(); });
        }

        void stop() override
        {
            stopSignal->request();

            if (thread.joinable())
                thread.join();
        }

    private:
        // A line longer than this is nobody's MIDI: it is dropped, not buffered without end.
        static constexpr size_t maxLineLength = 64 * 1024;

        // How often a pipe that cannot be opened (or is no pipe now) is tried again.
        static constexpr int reopenIntervalMs = 1000;

        void problem (const juce::String& what)
        {
            if (report != nullptr)
                report ("Live input " + info.name + ": " + what);
        }

        void run()
        {
            juce::MidiDataConcatenator concatenator (4096);
            std::vector<char> line;
            std::vector<juce::uint8> bytes;
            line.reserve (256);
            bytes.reserve (64);
            bool skippingLongLine = false;

            int fd = -1;

            // Without a stop descriptor (none could be made) the wait is bounded instead.
            const auto stopFd = stopSignal->readDescriptor();
            const auto waitMs = stopFd >= 0 ? -1 : 100;

            while (! stopSignal->isRequested())
            {
                if (fd < 0)
                {
                    fd = openForReading();

                    if (fd < 0)
                    {
                        stopSignal->waitFor (reopenIntervalMs);
                        continue;
                    }
                }

                // Asleep until a writer writes or leaves, or a stop is requested.
                pollfd descriptors[] { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };

                if (::poll (descriptors, stopFd >= 0 ? 2 : 1, waitMs) <= 0 || descriptors[0].revents == 0)
                    continue;

                char buffer[4096];
                const auto count = ::read (fd, buffer, sizeof (buffer));

                if (count < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;

                if (count <= 0)
                {
                    // Every writer has gone. Whatever half line the last one
                    // left is dropped; then the pipe is opened again, so that
                    // poll() does not report the hang-up for ever. The new read
                    // end is open before the old one closes: the pipe never
                    // is without a reader, so a writer that comes meanwhile
                    // is not refused, nor cut off after opening.
                    if (! line.empty() || skippingLongLine)
                        problem ("the writer left an unfinished line; dropped");

                    line.clear();
                    skippingLongLine = false;

                    const auto next = openForReading();
                    ::close (fd);
                    fd = next;
                    continue;
                }

                for (ssize_t i = 0; i < count; ++i)
                {
                    if (buffer[i] != '\n')
                    {
                        if (line.size() < maxLineLength)
                            line.push_back (buffer[i]);
                        else
                            skippingLongLine = true;

                        continue;
                    }

                    if (skippingLongLine)
                        problem ("line longer than " + juce::String ((int) maxLineLength) + " characters dropped");
                    else
                        sendLine (line, bytes, concatenator);

                    line.clear();
                    skippingLongLine = false;
                }
            }

            if (fd >= 0)
                ::close (fd);
        }

        /** The pipe's read end, or -1 after saying why (once, not every retry:
            the folder may have gone for good).
        */
        int openForReading()
        {
            // Non-blocking, so that neither opening nor stopping waits for a writer.
            const auto fd = ::open (pipe.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            juce::String why;

            if (fd >= 0)
            {
                // Whatever is at the path now must still be a named pipe: a plain
                // file put in its place would otherwise be read again at every end.
                struct stat opened
                {};

                if (::fstat (fd, &opened) == 0 && S_ISFIFO (opened.st_mode))
                {
                    lastOpenProblem.clear();
                    return fd;
                }

                ::close (fd);
                why = pipe.getFullPathName() + " is no longer a named pipe; left out";
            }
            else
            {
                why = "cannot open " + pipe.getFullPathName() + " (" + juce::String (std::strerror (errno)) + "); retrying";
            }

            if (why != lastOpenProblem)
                problem (why);

            lastOpenProblem = why;
            return -1;
        }

        void sendLine (const std::vector<char>& line, std::vector<juce::uint8>& bytes, juce::MidiDataConcatenator& concatenator)
        {
            juce::String error;

            if (! parseLiveInputLine (line.data(), line.size(), bytes, error))
            {
                problem ("line dropped: " + error);
                return;
            }

            if (! bytes.empty())
                concatenator.pushMidiData (bytes.data(), (int) bytes.size(),
                                           juce::Time::getMillisecondCounterHiRes() * 0.001,
                                           static_cast<juce::MidiInput*> (nullptr), callback);
        }

        const juce::MidiDeviceInfo info;
        const juce::File pipe;
        juce::MidiInputCallback& callback;
        const std::function<void (const juce::String&)> report;

        const std::shared_ptr<StopSignal> stopSignal;
        std::thread thread;
        juce::String lastOpenProblem; // the reader thread's own
    };
} // namespace

std::unique_ptr<MidiInputPort> openLiveVirtualInput (juce::MidiDeviceInfo info, juce::File pipe,
                                                     juce::MidiInputCallback& callback,
                                                     std::function<void (const juce::String&)> reportProblem,
                                                     std::shared_ptr<StopSignal> stopSignal)
{
    return std::make_unique<LivePipeInput> (std::move (info), std::move (pipe), callback, std::move (reportProblem),
                                            std::move (stopSignal));
}

#else

std::unique_ptr<MidiInputPort> openLiveVirtualInput (juce::MidiDeviceInfo, juce::File, juce::MidiInputCallback&,
                                                     std::function<void (const juce::String&)>, std::shared_ptr<StopSignal>)
{
    return {};
}

#endif

} // namespace velmarr
