#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace velmarr
{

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
    only to an https address (see isPermittedRedirectAddress()). An answer counts
    only with a status code from 200 to 299; at most its first 64 KiB are read,
    and its first non-empty line is the candidate version.
*/
juce::String fetchLatestVersion (const juce::String& baseUrl,
                                 const juce::String& currentVersion,
                                 UpdateRequestCanceller* canceller = nullptr);

} // namespace velmarr
