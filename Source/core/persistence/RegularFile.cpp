/*
 * Reads a whole file into memory up to a byte limit, refusing folders, pipes, devices and other
 * non-regular files. On Linux, BSD and Mac it checks the path with stat, opens it without
 * blocking, checks the opened descriptor again with fstat, then reads until end of file, growing
 * the buffer as needed. Elsewhere it relies on juce::File checks and a FileInputStream. Both
 * versions reset the output first and fill it only on success, so a failure leaves it empty.
 */
#include "persistence/RegularFile.h"

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace velmarr
{

// Whole mebibytes, rounded down: 3,000,000 bytes reads as "2 MiB".
juce::String describeByteLimit (juce::int64 bytes)
{
    return juce::String (bytes / (1024 * 1024)) + " MiB";
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC

namespace
{
    // Must be called right after the failing call, before anything else can change errno.
    juce::Result failWithErrno()
    {
        return juce::Result::fail (std::strerror (errno));
    }

    /** Why a file of that mode is not read; empty for a regular file. */
    juce::String describeIfNotRegular (mode_t mode)
    {
        if (S_ISREG (mode))
            return {};

        if (S_ISDIR (mode))
            return "A folder, not a file";

        if (S_ISFIFO (mode))
            return "A named pipe, not a regular file";

        if (S_ISCHR (mode) || S_ISBLK (mode))
            return "A device, not a regular file";

        return "Not a regular file";
    }

    /** Closes the descriptor when it goes. */
    struct Descriptor
    {
        // Owns the descriptor. Copying is deleted so it is closed exactly once, and a negative
        // descriptor from a failed open is never closed.
        explicit Descriptor (int fdToUse) noexcept : fd (fdToUse) {}
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }

        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        const int fd;
    };
} // namespace

juce::Result readRegularFile (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& data)
{
    data.reset();

    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("No file name");

    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat info;

    // Looked at before opening, since opening a device can have effects of its own.
    if (::stat (path, &info) != 0)
        return failWithErrno();

    if (const auto problem = describeIfNotRegular (info.st_mode); problem.isNotEmpty())
        return juce::Result::fail (problem);

    // And again through the opened file, which cannot have been swapped meanwhile;
    // opened without waiting, in case a named pipe took the file's place.
    const Descriptor opened { ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) };

    if (opened.fd < 0)
        return failWithErrno();

    if (::fstat (opened.fd, &info) != 0)
        return failWithErrno();

    if (const auto problem = describeIfNotRegular (info.st_mode); problem.isNotEmpty())
        return juce::Result::fail (problem);

    const auto tooLarge = juce::Result::fail ("Larger than " + describeByteLimit (maximumBytes));

    // The first buffer is sized from fstat. For example, a 10-byte file with a 100-byte limit gets
    // an 11-byte buffer, one read of 10 bytes, and then a read of 0 that ends the loop.
    if ((juce::int64) info.st_size > maximumBytes)
        return tooLarge;

    // One byte more than allowed is asked for, to notice a file that grew.
    juce::MemoryBlock bytes ((size_t) info.st_size + 1);
    size_t total = 0;

    for (;;)
    {
        // A full buffer means the file is at least that long: past the limit it fails, otherwise
        // the buffer grows to twice its size plus 4096, capped at limit + 1. With a 100-byte
        // limit, a file grown to 11 bytes fills the buffer, which grows to 101; reaching 101 bytes
        // then fails.
        if (total == bytes.getSize())
        {
            if ((juce::int64) total > maximumBytes)
                return tooLarge;

            bytes.setSize (juce::jmin ((size_t) maximumBytes + 1, total * 2 + 4096));
        }

        const auto got = ::read (opened.fd, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            return failWithErrno();

        // A read of zero bytes means end of file.
        if (got == 0)
            break;

        total += (size_t) got;
    }

    if ((juce::int64) total > maximumBytes)
        return tooLarge;

    // Trims the spare capacity so data holds exactly the bytes read.
    bytes.setSize (total);
    data = std::move (bytes);
    return juce::Result::ok();
}

#else

juce::Result readRegularFile (const juce::File& file, juce::int64 maximumBytes, juce::MemoryBlock& data)
{
    data.reset();

    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("No file name");

    if (file.isDirectory())
        return juce::Result::fail ("A folder, not a file");

    if (! file.existsAsFile())
        return juce::Result::fail ("No such file");

    if (file.getSize() > maximumBytes)
        return juce::Result::fail ("Larger than " + describeByteLimit (maximumBytes));

    // Opened only after the folder, existence and size checks.
    juce::FileInputStream in (file);

    // The stream's own status gives the reason it could not open.
    if (! in.openedOk())
        return in.getStatus();

    juce::MemoryBlock bytes;

    // Reads up to one byte past the limit, so a file that grew after getSize is still refused.
    if (in.readIntoMemoryBlock (bytes, maximumBytes + 1) > (size_t) maximumBytes)
        return juce::Result::fail ("Larger than " + describeByteLimit (maximumBytes));

    data = std::move (bytes);
    return juce::Result::ok();
}

#endif

} // namespace velmarr
