/*
 * Checks which update addresses may be requested and where the base address comes from.
 * isPermittedUpdateAddress must accept https to any host, but plain http only to a literal
 * loopback address. getUpdateBaseUrl reads an environment variable, trims it and drops the
 * trailing slash, and the version and download addresses are built from that base.
 */
#include "LocalHttpServer.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

namespace
{
using namespace velmarr;
using velmarr::testing::ScopedEnvironmentVariable;

TEST (UpdateAddresses, OnlyHttpsOrLoopbackHttpIsRequested)
{
    struct Case
    {
        const char* address;
        bool permitted;
    };

    for (const auto& c : std::initializer_list<Case> {
             { "https://downloads.example.org/Downloads/Velmarr/version.txt", true },
             { "HTTPS://downloads.example.org:8443/x", true },
             { "http://127.0.0.1:8080/Downloads/Velmarr/version.txt", true },
             { "http://127.1.2.3/x", true },
             { "http://[::1]:8080/x", true },
             { "http://downloads.example.org/x", false },
             { "http://localhost:8080/x", false },
             { "http://128.0.0.1/x", false },
             { "http://127.0.0.1.example.org/x", false },
             { "http://127.0.0.1:80@downloads.example.org/x", false },
             { "https://user@downloads.example.org/x", false },
             { "http://127.0.0.1:x/", false },
             { "ftp://127.0.0.1/x", false },
             { "file:///etc/passwd", false },
             { "https:///x", false },
             { "https://downloads.example.org/a b", false },
             { "downloads.example.org/x", false },
             { "", false } })
    {
        EXPECT_EQ (isPermittedUpdateAddress (c.address), c.permitted) << c.address;
    }
}

TEST (UpdateAddresses, BaseAddressComesFromTheEnvironmentWhenSet)
{
    {
        // The value is trimmed and loses its final slash, and the fixed version and download paths
        // are appended to what remains.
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
        UpdateCheck check;
        // An empty base makes start return false and leaves no check running.
        EXPECT_FALSE (check.start ([] (const juce::String&) {}));
        EXPECT_FALSE (check.isRunning());
    }
}

} // namespace
