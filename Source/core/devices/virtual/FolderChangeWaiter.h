#pragma once

#include "devices/virtual/StopSignal.h"

#include <juce_core/juce_core.h>

namespace velmarr
{

/** Waits, on a thread of its owner's, until a folder's entries may have changed.
    On Linux the kernel tells (inotify): nothing wakes while nothing changes. A
    folder that is gone is looked for every missingFolderPollMs until it is back.
    Elsewhere, and where inotify cannot be had, it is looked at every pollIntervalMs.
*/
class FolderChangeWaiter final
{
public:
    /** How often the folder is looked at where the kernel cannot tell. */
    static constexpr int pollIntervalMs = 40;

    /** How often a folder that is gone is looked for. */
    static constexpr int missingFolderPollMs = 100;

    /** Changes that come together are gathered: a wait ends once this long
        passes without another, and at most gatherLimitMs after the first.
    */
    static constexpr int quietMs = 15;
    static constexpr int gatherLimitMs = 60;

    explicit FolderChangeWaiter (juce::File folderToWatch);
    ~FolderChangeWaiter();

    /** Blocks until the folder may have changed (true), or a stop is requested (false).
        The first call returns at once, so that its caller looks at least once.
    */
    bool waitForChange();

    /** Ends a wait, now or the next one; from any thread. */
    void requestStop() noexcept { stop.request(); }

private:
    bool watchFolder();
    bool drainEvents();

    const juce::File folder;
    StopSignal stop;
    int notifyFd = -1;
    int watchDescriptor = -1;
    bool firstWait = true;

    JUCE_DECLARE_NON_COPYABLE (FolderChangeWaiter)
};

} // namespace velmarr
