/*
 * Asks a web server whether a newer version exists by a GET of the version file, following
 * redirects by hand so each new address is checked before it is contacted. fetchLatestVersion
 * loops: check the address, build an UpdateRequest, connect, then either resolve the Location
 * header and go round again or read the body's first non-empty line. An UpdateRequestCanceller
 * holds, under its mutex, a pointer to the live request's stream, so cancel() on another thread
 * can abort it. Every failure, cancellation included, yields the empty string.
 */
#include "update/VersionRequest.h"

#include "update/UpdateAddress.h"
#include "update/VersionNumber.h"

#include <mutex>

namespace velmarr
{

namespace
{
    constexpr int connectionTimeoutMs = 5000;
    // With the check in fetchLatestVersion, a sixth redirect answer in a row ends the search, so
    // at most six requests are made.
    constexpr int maxRedirectsToFollow = 5;
    // The version file is one short line; a server that sends more is not read to its end.
    constexpr int maxAnswerBytes = 64 * 1024;

    bool isRedirectStatus (int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    /** The address a redirect's Location header points to, seen from `from`. */
    juce::String resolveRedirect (const juce::String& from, const juce::String& location)
    {
        const auto target = location.trim();

        if (target.isEmpty() || target.contains ("://"))
            return target;

        const auto scheme = from.upToFirstOccurrenceOf ("://", false, false);

        if (target.startsWith ("//"))
            return scheme + ":" + target;

        const auto afterScheme = from.fromFirstOccurrenceOf ("://", false, false);
        const auto authorityEnd = afterScheme.indexOfAnyOf ("/?#");
        const auto origin = scheme + "://" + (authorityEnd < 0 ? afterScheme : afterScheme.substring (0, authorityEnd));

        if (target.startsWithChar ('/'))
            return origin + target;

        const auto path = authorityEnd < 0 ? juce::String ("/")
                                           : afterScheme.substring (authorityEnd)
                                                 .upToFirstOccurrenceOf ("?", false, false)
                                                 .upToFirstOccurrenceOf ("#", false, false);

        return origin + path.upToLastOccurrenceOf ("/", true, false) + target;
    }
} // namespace

//==============================================================================
struct UpdateRequestCanceller::Impl
{
    // Both fields are touched only under lock; stream points at the live request's stream or is
    // null, and cancelled never goes back to false.
    std::mutex lock;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;
};

UpdateRequestCanceller::UpdateRequestCanceller() : impl (std::make_unique<Impl>()) {}
UpdateRequestCanceller::~UpdateRequestCanceller() = default;

void UpdateRequestCanceller::cancel()
{
    // The UpdateRequest constructor takes this same lock, so a request either sees the flag or is
    // registered in time to be cancelled here.
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->cancelled = true;

    if (impl->stream != nullptr)
        impl->stream->cancel();
}

bool UpdateRequestCanceller::isCancelled() const
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    return impl->cancelled;
}

//==============================================================================
/** One GET of one address, without following redirects, that an
    UpdateRequestCanceller can abort from another thread.
*/
class UpdateRequest
{
public:
    UpdateRequest (const juce::String& address, UpdateRequestCanceller* cancellerToUse)
        : stream (juce::URL (address), false), canceller (cancellerToUse)
    {
        // The stream follows no redirects itself: each 3xx comes back to fetchLatestVersion, which
        // checks the new address first. The false above makes the request a GET.
        stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

        if (canceller != nullptr)
        {
            const std::lock_guard<std::mutex> guard (canceller->impl->lock);

            if (canceller->impl->cancelled)
                stream.cancel();
            else
                canceller->impl->stream = &stream;
        }
    }

    // The pointer is cleared only if it is still this stream, so cancel() never reaches a
    // destroyed stream.
    ~UpdateRequest()
    {
        if (canceller != nullptr)
        {
            const std::lock_guard<std::mutex> guard (canceller->impl->lock);

            if (canceller->impl->stream == &stream)
                canceller->impl->stream = nullptr;
        }
    }

    /** Connects and returns the status code, or 0 if no answer came. */
    int connect()
    {
        if (! stream.connect (nullptr) || stream.isError())
            return 0;

        return stream.getStatusCode();
    }

    juce::String getHeader (const juce::String& name)
    {
        return stream.getResponseHeaders()[name];
    }

    juce::String readText (int maxBytes)
    {
        juce::MemoryBlock data;
        char buffer[4096];

        // Reads at most 4096 bytes a pass and never past maxBytes; a read of 0 or less (end or
        // error) stops early. For 64 KiB that is at most 16 reads.
        while ((int) data.getSize() < maxBytes)
        {
            const auto wanted = juce::jmin ((int) sizeof (buffer), maxBytes - (int) data.getSize());
            const auto got = stream.read (buffer, wanted);

            if (got <= 0)
                break;

            data.append (buffer, (size_t) got);
        }

        return juce::String::createStringFromData (data.getData(), (int) data.getSize());
    }

private:
    juce::WebInputStream stream;
    UpdateRequestCanceller* const canceller;

    JUCE_DECLARE_NON_COPYABLE (UpdateRequest)
};

//==============================================================================
juce::String fetchLatestVersion()
{
    return fetchLatestVersion (getUpdateBaseUrl(), getRunningVersion());
}

juce::String fetchLatestVersion (const juce::String& baseUrl,
                                 const juce::String& currentVersion,
                                 UpdateRequestCanceller* canceller)
{
    auto address = getVersionFileAddress (baseUrl);

    for (int redirects = 0;; ++redirects)
    {
        // The loopback exception is for the configured address only.
        const auto permitted = redirects == 0 ? isPermittedUpdateAddress (address) : isPermittedRedirectAddress (address);

        if (address.isEmpty() || ! permitted)
            return {};

        if (canceller != nullptr && canceller->isCancelled())
            return {};

        UpdateRequest request (address, canceller);
        const auto status = request.connect();

        if (isRedirectStatus (status))
        {
            if (redirects == maxRedirectsToFollow)
                return {};

            // Resolved against the address that answered; a missing Location header gives an empty
            // address, rejected on the next pass.
            address = resolveRedirect (address, request.getHeader ("Location"));
            continue;
        }

        if (status < 200 || status > 299)
            return {};

        const auto candidate = firstNonEmptyLine (request.readText (maxAnswerBytes));
        // Only a higher version comes back: with current "1.1.0", a line "1.10" is returned, while
        // "1.1", "1.0.9" or "v2" give the empty string.
        return isNewerVersion (currentVersion, candidate) ? candidate : juce::String();
    }
}

} // namespace velmarr
