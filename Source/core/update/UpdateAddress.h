#pragma once

#include <juce_core/juce_core.h>

namespace velmarr
{

/** The vendor's web site that holds the version file and the download, without a
    trailing slash, e.g. "https://downloads.example.org".

    Taken from the environment variable VELMARR_UPDATE_BASE_URL when that is set
    (even to an empty value), otherwise from the build setting of the same name.
    Empty means: no update check at all; nothing leaves the machine.
*/
juce::String getUpdateBaseUrl();

/** The address trimmed of white space and of every slash at its end. */
juce::String withoutTrailingSlashes (juce::String address);

/** True if the address may be requested by the update check or opened by its
    "Download" button: an https address, or an http address whose host is the
    loopback address (127.x.x.x or [::1]). Addresses with user information
    ("user@host"), other schemes, spaces or control characters are refused.
*/
bool isPermittedUpdateAddress (const juce::String& address);

/** True if a redirect may lead the update check to the address: a permitted
    https address only. The loopback exception above is for the configured
    address (a test's server); a server that redirects to plain http, even on
    this machine, is not followed.
*/
bool isPermittedRedirectAddress (const juce::String& address);

/** The version file and the download on the web site `baseUrl` (see getUpdateBaseUrl()). */
juce::String getVersionFileAddress (const juce::String& baseUrl);
juce::String getDownloadAddress (const juce::String& baseUrl);

} // namespace velmarr
