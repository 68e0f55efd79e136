#include "UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <limits>
#include <mutex>

// The build setting VELMARR_UPDATE_BASE_URL (CMake cache variable of the same name).
#ifndef VELMARR_UPDATE_BASE_URL
 #define VELMARR_UPDATE_BASE_URL ""
#endif

namespace velmarr
{

namespace
{
    constexpr auto baseUrlVariable = "VELMARR_UPDATE_BASE_URL";
    constexpr auto versionFilePath = "/Downloads/Velmarr/version.txt";
    constexpr auto downloadPath = "/Downloads/Velmarr/Velmarr.zip";

    constexpr int connectionTimeoutMs = 5000;
    constexpr int maxRedirectsToFollow = 5;
    // The version file is one short line; a server that sends more is not read to its end.
    constexpr int maxAnswerBytes = 64 * 1024;

    juce::String withoutTrailingSlashes (juce::String address)
    {
        address = address.trim();

        while (address.endsWithChar ('/'))
            address = address.dropLastCharacters (1);

        return address;
    }

    bool isDecimalNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
    }

    /** The value of a string of decimal digits; a value too big for an int counts as the largest int. */
    int decimalValueSaturated (const juce::String& digits)
    {
        constexpr auto limit = std::numeric_limits<int>::max();
        int value = 0;

        for (auto c : digits)
        {
            const auto digit = (int) (c - '0');

            if (value > (limit - digit) / 10)
                return limit;

            value = value * 10 + digit;
        }

        return value;
    }

    bool isLoopbackHost (const juce::String& host)
    {
        if (host == "[::1]")
            return true;

        juce::StringArray parts;
        parts.addTokens (host, ".", {});

        if (parts.size() != 4 || parts[0] != "127")
            return false;

        for (auto& part : parts)
            if (! isDecimalNumber (part) || part.length() > 3 || part.getIntValue() > 255)
                return false;

        return true;
    }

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
juce::String getRunningVersion()
{
    return JUCE_APPLICATION_VERSION_STRING;
}

juce::String getUpdateBaseUrl()
{
    if (const auto* fromEnvironment = std::getenv (baseUrlVariable))
        return withoutTrailingSlashes (juce::String::fromUTF8 (fromEnvironment));

    return withoutTrailingSlashes (VELMARR_UPDATE_BASE_URL);
}

bool isPermittedUpdateAddress (const juce::String& address)
{
    for (auto c : address)
        if (c <= ' ' || c == 0x7f || c == '\\')
            return false;

    if (! address.contains ("://"))
        return false;

    const auto scheme = address.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto afterScheme = address.fromFirstOccurrenceOf ("://", false, false);
    const auto authorityEnd = afterScheme.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? afterScheme : afterScheme.substring (0, authorityEnd);

    // No "user@host": what a reader takes for the host must be the host.
    if (authority.isEmpty() || authority.containsChar ('@'))
        return false;

    juce::String host, portPart;

    if (authority.startsWithChar ('['))
    {
        if (! authority.containsChar (']'))
            return false;

        host = authority.upToFirstOccurrenceOf ("]", true, false);
        portPart = authority.fromFirstOccurrenceOf ("]", false, false);
    }
    else
    {
        host = authority.upToFirstOccurrenceOf (":", false, false);
        portPart = authority.fromFirstOccurrenceOf (":", true, false);
    }

    if (host.isEmpty() || (portPart.isNotEmpty() && ! (portPart.startsWithChar (':') && isDecimalNumber (portPart.substring (1)))))
        return false;

    if (scheme == "https")
        return true;

    return scheme == "http" && isLoopbackHost (host);
}

juce::String getVersionFileAddress (const juce::String& baseUrl)
{
    const auto base = withoutTrailingSlashes (baseUrl);
    return base.isEmpty() ? juce::String() : base + versionFilePath;
}

juce::String getDownloadAddress (const juce::String& baseUrl)
{
    const auto base = withoutTrailingSlashes (baseUrl);
    return base.isEmpty() ? juce::String() : base + downloadPath;
}

//==============================================================================
bool parseVersion (const juce::String& text, juce::Array<int>& numbers)
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), ".", {});
    tokens.trim();
    tokens.removeEmptyStrings();

    if (tokens.isEmpty())
        return false;

    juce::Array<int> parsed;

    for (auto& token : tokens)
    {
        if (! token.containsOnly ("0123456789"))
            return false;

        parsed.add (decimalValueSaturated (token));
    }

    numbers = parsed;
    return true;
}

bool isNewerVersion (const juce::String& current, const juce::String& candidate)
{
    juce::Array<int> currentNumbers, candidateNumbers;

    if (! parseVersion (current, currentNumbers) || ! parseVersion (candidate, candidateNumbers))
        return false;

    const auto positions = juce::jmax (currentNumbers.size(), candidateNumbers.size());

    for (int i = 0; i < positions; ++i)
    {
        const auto a = currentNumbers[i]; // 0 beyond the end
        const auto b = candidateNumbers[i];

        if (a != b)
            return a < b;
    }

    return false;
}

juce::String firstNonEmptyLine (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);

    for (auto& line : lines)
        if (line.trim().isNotEmpty())
            return line.trim();

    return {};
}

//==============================================================================
struct UpdateRequestCanceller::Impl
{
    std::mutex lock;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;
};

UpdateRequestCanceller::UpdateRequestCanceller() : impl (std::make_unique<Impl>()) {}
UpdateRequestCanceller::~UpdateRequestCanceller() = default;

void UpdateRequestCanceller::cancel()
{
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

/** One GET of one address, without following redirects, that an
    UpdateRequestCanceller can abort from another thread.
*/
class UpdateRequest
{
public:
    UpdateRequest (const juce::String& address, UpdateRequestCanceller* cancellerToUse)
        : stream (juce::URL (address), false), canceller (cancellerToUse)
    {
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
        if (address.isEmpty() || ! isPermittedUpdateAddress (address))
            return {};

        if (canceller != nullptr && canceller->isCancelled())
            return {};

        UpdateRequest request (address, canceller);
        const auto status = request.connect();

        if (isRedirectStatus (status))
        {
            if (redirects == maxRedirectsToFollow)
                return {};

            address = resolveRedirect (address, request.getHeader ("Location"));
            continue;
        }

        if (status < 200 || status > 299)
            return {};

        const auto candidate = firstNonEmptyLine (request.readText (maxAnswerBytes));
        return isNewerVersion (currentVersion, candidate) ? candidate : juce::String();
    }
}

//==============================================================================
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

    if (versionCheckThread.joinable())
        versionCheckThread.join();

    canceller = std::make_shared<UpdateRequestCanceller>();

    versionCheckThread = std::thread ([weakThis = juce::WeakReference<UpdateCheck> (this),
                                       base = baseUrl,
                                       current = currentVersion,
                                       requestCanceller = canceller,
                                       callback = std::move (onNewerVersion)]() mutable
    {
        const auto latest = fetchLatestVersion (base, current, requestCanceller.get());

        juce::MessageManager::callAsync ([weakThis, latest, callback = std::move (callback)]
        {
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
