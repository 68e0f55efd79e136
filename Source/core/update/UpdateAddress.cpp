/*
 * Works out where the update check may go: the base address from the environment or the build, the
 * version-file and download addresses under it, and the rules for which addresses may be requested
 * or followed after a redirect. Addresses are trimmed of white space and trailing slashes, and an
 * empty base yields empty addresses.
 */
#include "update/UpdateAddress.h"

#include <cstdlib>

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

    bool isDecimalNumber (const juce::String& text)
    {
        return text.isNotEmpty() && text.containsOnly ("0123456789");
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
} // namespace

juce::String getUpdateBaseUrl()
{
    // getenv returns non-null for a variable set to the empty string, so even an empty value
    // overrides the build setting.
    if (const auto* fromEnvironment = std::getenv (baseUrlVariable))
        return withoutTrailingSlashes (juce::String::fromUTF8 (fromEnvironment));

    return withoutTrailingSlashes (VELMARR_UPDATE_BASE_URL);
}

juce::String withoutTrailingSlashes (juce::String address)
{
    address = address.trim();

    while (address.endsWithChar ('/'))
        address = address.dropLastCharacters (1);

    return address;
}

bool isPermittedUpdateAddress (const juce::String& address)
{
    // Any character at or below space (control characters and space itself), DEL or a backslash
    // refuses the address outright.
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

        // The closing bracket stays in the host, so "[::1]:80" gives host "[::1]", which
        // isLoopbackHost matches.
        host = authority.upToFirstOccurrenceOf ("]", true, false);
        portPart = authority.fromFirstOccurrenceOf ("]", false, false);
    }
    else
    {
        host = authority.upToFirstOccurrenceOf (":", false, false);
        portPart = authority.fromFirstOccurrenceOf (":", true, false);
    }

    // A colon with no digits after it, as in "host:", is refused.
    if (host.isEmpty() || (portPart.isNotEmpty() && ! (portPart.startsWithChar (':') && isDecimalNumber (portPart.substring (1)))))
        return false;

    if (scheme == "https")
        return true;

    return scheme == "http" && isLoopbackHost (host);
}

bool isPermittedRedirectAddress (const juce::String& address)
{
    return isPermittedUpdateAddress (address) && address.upToFirstOccurrenceOf ("://", false, false).equalsIgnoreCase ("https");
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

} // namespace velmarr
