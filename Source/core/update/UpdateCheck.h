#pragma once

#include "update/UpdateAddress.h"
#include "update/VersionNumber.h"
#include "update/VersionRequest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace velmarr
{

/** One update check at a time, on a short-lived thread of its own.

    The owner (the main component) calls start() on the message thread and gets
    the newer version, if there is one, back on the message thread. Destroying the
    checker, or calling cancelAndJoin(), aborts a request under way and waits for
    the thread to end; a result still queued for the message thread is then
    dropped.
*/
class UpdateCheck
{
public:
    using NewerVersionCallback = std::function<void (const juce::String& latestVersion)>;

    /** `baseUrl` is the web site to ask (the program passes getUpdateBaseUrl()). */
    explicit UpdateCheck (juce::String baseUrl = getUpdateBaseUrl(),
                          juce::String currentVersion = getRunningVersion());
    ~UpdateCheck();

    /** Starts one check; message thread only. Returns false and does nothing if a
        check is already running, or if the web site address is empty or not
        permitted.

        `onNewerVersion` runs later on the message thread, only when a newer version
        was found and this checker still exists; a callback that touches a
        component must still hold a juce::Component::SafePointer to it.
    */
    bool start (NewerVersionCallback onNewerVersion);

    /** Aborts a request under way and waits for the check thread to end. Call it on
        the message thread; calling it again, or with no check started, does nothing.
    */
    void cancelAndJoin();

    /** Opens the download on the same web site in the user's web browser (the update
        notice's "Download" button). Does nothing and returns false when the address is
        empty or not permitted.
    */
    bool openDownloadPage() const;

    /** True from start() until the result has reached the message thread. */
    bool isRunning() const noexcept { return versionCheckRunning.load(); }

    const juce::String& getBaseUrl() const noexcept { return baseUrl; }
    const juce::String& getCurrentVersion() const noexcept { return currentVersion; }

private:
    const juce::String baseUrl, currentVersion;
    std::thread versionCheckThread;
    std::atomic<bool> versionCheckRunning { false };
    std::shared_ptr<UpdateRequestCanceller> canceller;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateCheck)
    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};

} // namespace velmarr
