#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace velmarr
{

//==============================================================================
/** The version this build of Velmarr reports, e.g. "1.1.0". */
juce::String getRunningVersion();

/** The vendor's web site that holds the version file and the download, without a
    trailing slash, e.g. "https://downloads.example.org".

    Taken from the environment variable VELMARR_UPDATE_BASE_URL when that is set
    (even to an empty value), otherwise from the build setting of the same name.
    Empty means: no update check at all; nothing leaves the machine.
*/
juce::String getUpdateBaseUrl();

/** True if the address may be requested by the update check or opened by its
    "Download" button: an https address, or an http address whose host is the
    loopback address (127.x.x.x or [::1]). Addresses with user information
    ("user@host"), other schemes, spaces or control characters are refused.
*/
bool isPermittedUpdateAddress (const juce::String& address);

/** The version file and the download on the web site `baseUrl` (see getUpdateBaseUrl()). */
juce::String getVersionFileAddress (const juce::String& baseUrl);
juce::String getDownloadAddress (const juce::String& baseUrl);

//==============================================================================
/** Splits a dotted version ("1.2.0", " 1 . 10 ", "1..2") into its numbers.
    Empty parts are skipped; false if nothing is left or a part holds anything
    other than the digits 0 to 9 ("v1.2", "1.2.0-beta", "1.x").
*/
bool parseVersion (const juce::String& text, juce::Array<int>& numbers);

/** True only if both versions parse and `candidate` is higher than `current`,
    comparing number by number with missing positions counting as 0
    ("1.1" equals "1.1.0.0"; "1.10" is higher than "1.1.0").
*/
bool isNewerVersion (const juce::String& current, const juce::String& candidate);

/** The first line of `text` that is not empty after trimming, trimmed; empty if none. */
juce::String firstNonEmptyLine (const juce::String& text);

//==============================================================================
/** Lets another thread abort a version-file request under way: cancel() ends a
    connection attempt or a blocked read at once, and every later request made
    with this object fails straight away.
*/
class UpdateRequestCanceller
{
public:
    UpdateRequestCanceller();
    ~UpdateRequestCanceller();

    void cancel();
    bool isCancelled() const;

private:
    friend class UpdateRequest;
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (UpdateRequestCanceller)
};

/** Fetches the version file from getUpdateBaseUrl() and returns the version it
    names if that is newer than getRunningVersion(), else the empty string.
    Blocking: call it on a thread of its own. Every failure returns empty.
*/
juce::String fetchLatestVersion();

/** The same for the web site `baseUrl` and the running version `currentVersion`.

    The request is a GET with a connection time-out of 5 seconds (a server that
    stops sending for that long ends it too). Up to 5 redirects are followed, each
    only to a permitted address (see isPermittedUpdateAddress()). An answer counts
    only with a status code from 200 to 299; at most its first 64 KiB are read,
    and its first non-empty line is the candidate version.
*/
juce::String fetchLatestVersion (const juce::String& baseUrl,
                                 const juce::String& currentVersion,
                                 UpdateRequestCanceller* canceller = nullptr);

//==============================================================================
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
    bool isRunning() const noexcept     { return versionCheckRunning.load(); }

    const juce::String& getBaseUrl() const noexcept          { return baseUrl; }
    const juce::String& getCurrentVersion() const noexcept   { return currentVersion; }

private:
    const juce::String baseUrl, currentVersion;
    std::thread versionCheckThread;
    std::atomic<bool> versionCheckRunning { false };
    std::shared_ptr<UpdateRequestCanceller> canceller;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateCheck)
    JUCE_DECLARE_NON_COPYABLE (UpdateCheck)
};

} // namespace velmarr
