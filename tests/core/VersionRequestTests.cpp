/*
 * Runs fetchLatestVersion against a LocalHttpServer on loopback, whose handler chooses the status,
 * headers and body for each path and records every path it is asked for. A version comes back only
 * when the answer is 200, the body's first non-blank line is a bare version, and that version is
 * newer than the current one; any other answer gives empty text. Redirects are followed only to
 * permitted addresses and at most five times. A server that never answers ends within the
 * time-out, and an empty or refused base makes no request.
 */
#include "LocalHttpServer.h"
#include "update/VersionRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace
{
using namespace velmarr;
using velmarr::testing::answer;
using velmarr::testing::LocalHttpServer;
using velmarr::testing::versionFilePath;

TEST (FetchLatestVersion, AnswersOfTheServer)
{
    struct Case
    {
        const char* what;
        int status;
        std::string body;
        const char* expected;
    };

    for (const auto& c : std::initializer_list<Case> {
             { "newer", 200, "1.2.0\n", "1.2.0" },
             { "blank lines and spaces", 200, "\n\n   1.2.0   \r\n", "1.2.0" },
             { "only the first line", 200, "1.0.0\n2.0.0\n", "" },
             { "equal", 200, "1.1.0.0", "" },
             { "not found", 404, "9.9.9", "" },
             { "server error", 500, "9.9.9", "" },
             { "empty", 200, "", "" },
             { "html page", 200, "<html><body>9.9.9</body></html>", "" },
             { "binary garbage", 200, std::string ("\x00\xff\xfe\x01\x80 9.9.9", 11), "" } })
    {
        // Each case gets a fresh server, and [&] lets the handler read c.
        LocalHttpServer server ([&] (const juce::String&) { return answer (c.status, c.body); });

        EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), juce::String (c.expected)) << c.what;
        // Each case makes exactly one request to versionFilePath, with no retry even on 404 or
        // 500.
        EXPECT_EQ (server.getPaths(), juce::StringArray (versionFilePath)) << c.what;
    }
}

TEST (FetchLatestVersion, FollowsRedirectsOnlyToPermittedAddressesAndAtMostFive)
{
    {
        // The relative Location is resolved against the folder of the requested path, so the
        // second request goes to moved/version.txt under /Downloads/Velmarr.
        LocalHttpServer server ([] (const juce::String& path) {
            if (path == versionFilePath)
                return LocalHttpServer::Answer { 302, {}, "Location: moved/version.txt\r\n", false };

            return answer (200, "2.0.0");
        });

        EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), "2.0.0");
        EXPECT_EQ (server.getPaths(), juce::StringArray (versionFilePath, "/Downloads/Velmarr/moved/version.txt"));
    }
    {
        // A redirect to itself: the first request and five redirects, then nothing.
        LocalHttpServer server ([] (const juce::String& path) {
            // Every path redirects to itself.
            return LocalHttpServer::Answer { 301, {}, "Location: " + path + "\r\n", false };
        });

        EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), "");
        EXPECT_EQ (server.getRequestCount(), 6);
    }
    {
        // "localhost" is a name, not the loopback address: plain http there is refused.
        std::unique_ptr<LocalHttpServer> server;
        // The handler captures server by reference so it can read the port after construction; the
        // port is the text after the last colon of the base address.
        server = std::make_unique<LocalHttpServer> ([&] (const juce::String& path) {
            if (path == versionFilePath)
                return LocalHttpServer::Answer { 307, {}, "Location: http://localhost:" + server->getBaseUrl().fromLastOccurrenceOf (":", false, false) + "/x\r\n", false };

            return answer (200, "2.0.0");
        });

        EXPECT_EQ (fetchLatestVersion (server->getBaseUrl(), "1.1.0"), "");
        // Only the first request reaches the server, because the redirect to localhost is refused
        // without being requested.
        EXPECT_EQ (server->getRequestCount(), 1);
    }
}

TEST (FetchLatestVersion, ServerThatNeverAnswersEndsAfterTheTimeOut)
{
    // With its last field set, the answer never arrives.
    LocalHttpServer server ([] (const juce::String&) { return LocalHttpServer::Answer { 200, {}, {}, true }; });

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), "");
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (15));
}

TEST (FetchLatestVersion, NoAddressMakesNoRequest)
{
    // Neither an empty base nor plain http to a named host yields a version.
    EXPECT_EQ (fetchLatestVersion ("", "1.1.0"), "");
    EXPECT_EQ (fetchLatestVersion ("http://downloads.example.org", "1.1.0"), "");
}

} // namespace
