#include "devices/virtual/FolderChangeWaiter.h"

#if JUCE_LINUX
 #include <poll.h>
 #include <sys/inotify.h>
 #include <unistd.h>
#endif

namespace velmarr
{

#if JUCE_LINUX
namespace
{
    // What can change the folder's list of devices. Not IN_MODIFY nor IN_ACCESS:
    // every write into a live input's pipe would wake the watcher.
    constexpr juce::uint32 folderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE
                                          | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}
#endif

FolderChangeWaiter::FolderChangeWaiter (juce::File folderToWatch) : folder (std::move (folderToWatch))
{
#if JUCE_LINUX
    notifyFd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    watchFolder();
#endif
}

FolderChangeWaiter::~FolderChangeWaiter()
{
#if JUCE_LINUX
    if (notifyFd >= 0)
        ::close (notifyFd);
#endif
}

bool FolderChangeWaiter::watchFolder()
{
#if JUCE_LINUX
    if (notifyFd >= 0 && watchDescriptor < 0)
        watchDescriptor = ::inotify_add_watch (notifyFd, folder.getFullPathName().toRawUTF8(), folderEvents);

    return watchDescriptor >= 0;
#else
    return false;
#endif
}

/** Reads what the kernel told; false if the folder itself went (its watch ended). */
bool FolderChangeWaiter::drainEvents()
{
#if JUCE_LINUX
    alignas (inotify_event) char buffer[4096];
    bool folderStays = true;

    for (;;)
    {
        const auto count = ::read (notifyFd, buffer, sizeof (buffer));

        if (count <= 0)
            break;

        for (ssize_t offset = 0; offset < count;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);

            if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0)
                folderStays = false;

            offset += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }

    if (! folderStays && watchDescriptor >= 0)
    {
        ::inotify_rm_watch (notifyFd, watchDescriptor);
        watchDescriptor = -1;
    }

    return folderStays;
#else
    return true;
#endif
}

bool FolderChangeWaiter::waitForChange()
{
    if (std::exchange (firstWait, false))
        return ! stop.isRequested();

#if JUCE_LINUX
    if (notifyFd >= 0)
    {
        for (;;)
        {
            const auto watching = watchDescriptor >= 0 || watchFolder();

            // A folder that came back was missed while it was gone: look at it now.
            pollfd descriptors[] { { stop.readDescriptor(), POLLIN, 0 }, { notifyFd, POLLIN, 0 } };
            const auto ready = ::poll (descriptors, 2, watching ? -1 : missingFolderPollMs);

            if (stop.isRequested())
                return false;

            if (! watching)
            {
                if (watchFolder())
                    return true;

                continue;
            }

            if (ready <= 0 || descriptors[1].revents == 0)
                continue;

            if (! drainEvents())
                return true;

            // Gather what comes with it: a file copied in arrives as several events.
            const auto firstMs = juce::Time::getMillisecondCounter();

            for (;;)
            {
                const auto leftMs = (int) (firstMs + (juce::uint32) gatherLimitMs - juce::Time::getMillisecondCounter());
                pollfd more[] { { stop.readDescriptor(), POLLIN, 0 }, { notifyFd, POLLIN, 0 } };

                if (leftMs <= 0 || ::poll (more, 2, juce::jmin (quietMs, leftMs)) <= 0 || stop.isRequested()
                    || more[1].revents == 0 || ! drainEvents())
                    break;
            }

            return ! stop.isRequested();
        }
    }
#endif

    return ! stop.waitFor (folder.isDirectory() ? pollIntervalMs : missingFolderPollMs);
}

} // namespace velmarr
