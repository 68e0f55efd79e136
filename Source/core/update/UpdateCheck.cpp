/*
 * Runs one version request at a time on its own thread and hands the result back through the
 * message queue. start claims the running flag, joins any earlier thread and launches a new one
 * with a fresh canceller. The thread posts its result to the message thread, where the flag is
 * cleared. cancelAndJoin, which the destructor also runs, aborts through the canceller and waits
 * for the thread.
 */
#include "update/UpdateCheck.h"

#include <juce_events/juce_events.h>

namespace velmarr
{

UpdateCheck::UpdateCheck (juce::String baseUrlToUse, juce::String currentVersionToUse)
    : baseUrl (withoutTrailingSlashes (baseUrlToUse)), currentVersion (std::move (currentVersionToUse))
{
}

UpdateCheck::~UpdateCheck()
{
    cancelAndJoin();
}

bool UpdateCheck::start (NewerVersionCallback onNewerVersion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (baseUrl.isEmpty() || ! isPermittedUpdateAddress (getVersionFileAddress (baseUrl)))
        return false;

    if (versionCheckRunning.exchange (true))
        return false;

    // The flag is cleared only after the earlier thread has posted its result, so that thread is
    // already ending when it is joined here.
    if (versionCheckThread.joinable())
        versionCheckThread.join();

    canceller = std::make_shared<UpdateRequestCanceller>();

    versionCheckThread = std::thread ([weakThis = juce::WeakReference<UpdateCheck> (this),
                                       base = baseUrl,
                                       current = currentVersion,
                                       requestCanceller = canceller,
                                       callback = std::move (onNewerVersion)]() mutable {
        const auto latest = fetchLatestVersion (base, current, requestCanceller.get());

        juce::MessageManager::callAsync ([weakThis, latest, callback = std::move (callback)] {
            // The weak reference is empty once the checker is destroyed, so a result that arrives
            // afterwards is dropped.
            auto* self = weakThis.get();

            if (self == nullptr)
                return;

            self->versionCheckRunning = false;

            if (latest.isNotEmpty() && callback != nullptr)
                callback (latest);
        });
    });

    return true;
}

bool UpdateCheck::openDownloadPage() const
{
    const auto address = getDownloadAddress (baseUrl);

    if (address.isEmpty() || ! isPermittedUpdateAddress (address))
        return false;

    return juce::URL (address).launchInDefaultBrowser();
}

void UpdateCheck::cancelAndJoin()
{
    if (canceller != nullptr)
        canceller->cancel();

    if (versionCheckThread.joinable())
        versionCheckThread.join();
}

} // namespace velmarr
