/*
 * Checks which update addresses may be requested or followed as redirects, and where the base
 * address comes from. Each address in the table is tested against both rules; the second test sets
 * the environment variable for a scope and reads back the addresses built from it.
 */
#include "LocalHttpServer.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmarr;
using velmarr::testing::ScopedEnvironmentVariable;

TEST (UpdateAddresses, OnlyHttpsOrLoopbackHttpIsRequestedAndOnlyHttpsIsARedirectTarget)
{
    struct Case
    {
        const char* address;
        bool permitted;
        bool asRedirect;
    };

    for (const auto& c : std::initializer_list<Case> {
             { "https://downloads.example.org/Downloads/Velmarr/version.txt", true, true },
             { "HTTPS://downloads.example.org:8443/x", true, true },
             { "https://127.0.0.1:8443/x", true, true },
             { "http://127.0.0.1:8080/Downloads/Velmarr/version.txt", true, false },
             { "http://127.1.2.3/x", true, false },
             { "http://[::1]:8080/x", true, false },
             { "HTTP://127.0.0.1/x", true, false },
             { "http://downloads.example.org/x", false, false },
             { "http://localhost:8080/x", false, false },
             { "http://128.0.0.1/x", false, false },
             { "http://127.0.0.1.example.org/x", false, false },
             { "http://127.0.0.1:80@downloads.example.org/x", false, false },
             { "https://user@downloads.example.org/x", false, false },
             { "http://127.0.0.1:x/", false, false },
             { "ftp://127.0.0.1/x", false, false },
             { "file:///etc/passwd", false, false },
             { "https:///x", false, false },
             { "https://downloads.example.org/a b", false, false },
             { "downloads.example.org/x", false, false },
             { "", false, false } })
    {
        EXPECT_EQ (isPermittedUpdateAddress (c.address), c.permitted) << c.address;
        EXPECT_EQ (isPermittedRedirectAddress (c.address), c.asRedirect) << c.address;
    }
}

TEST (UpdateAddresses, BaseAddressComesFromTheEnvironmentWhenSet)
{
    {
        // Surrounding spaces and the trailing slash are removed, and the version file and download
        // addresses are built by appending fixed paths.
        ScopedEnvironmentVariable variable ("VELMARR_UPDATE_BASE_URL", std::string (" http://127.0.0.1:9/ "));
        EXPECT_EQ (getUpdateBaseUrl(), "http://127.0.0.1:9");
        EXPECT_EQ (getVersionFileAddress (getUpdateBaseUrl()), "http://127.0.0.1:9/Downloads/Velmarr/version.txt");
        EXPECT_EQ (getDownloadAddress (getUpdateBaseUrl()), "http://127.0.0.1:9/Downloads/Velmarr/Velmarr.zip");
    }
    {
        // Set but empty: no check, whatever the build says.
        ScopedEnvironmentVariable variable ("VELMARR_UPDATE_BASE_URL", std::string());
        EXPECT_EQ (getUpdateBaseUrl(), "");
        EXPECT_EQ (getVersionFileAddress (getUpdateBaseUrl()), "");
        // With no base address, start refuses and no check is left running.
        UpdateCheck check;
        EXPECT_FALSE (check.start ([] (const juce::String&) {}));
        EXPECT_FALSE (check.isRunning());
    }
}

} // namespace
