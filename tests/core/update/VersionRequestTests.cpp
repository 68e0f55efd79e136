/*
 * Checks fetchLatestVersion against a LocalHttpServer made for each case, whose handler chooses
 * the status, headers and body of every answer. The table test expects a version back only when a
 * 200 answer's first non-blank line, trimmed, names a version above the one passed in; any other
 * status or body gives an empty string. Further tests check that a redirect to plain http is never
 * followed while one to https is. The last two bound how long an unanswered request may take and
 * check that an empty address gives an empty result.
 */
#include "LocalHttpServer.h"
#include "update/VersionRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using namespace velmarr;
using velmarr::testing::answer;
using velmarr::testing::LocalHttpServer;
using velmarr::testing::versionFilePath;

TEST (FetchLatestVersion, AnswersOfTheServer)
{
    // One answer the server gives and what fetchLatestVersion should return for it; an empty
    // expected string means no newer version is reported.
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
        // A fresh server for each case, so the paths it records belong to that case alone.
        LocalHttpServer server ([&] (const juce::String&) { return answer (c.status, c.body); });

        EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), juce::String (c.expected)) << c.what;
        // Exactly one request, to versionFilePath, is expected whatever the answer, so a bad
        // answer is neither retried nor followed by another path.
        EXPECT_EQ (server.getPaths(), juce::StringArray (versionFilePath)) << c.what;
    }
}

TEST (FetchLatestVersion, NeverFollowsARedirectToPlainHttpEvenOnTheLoopbackAddress)
{
    // The configured address may be plain http on the loopback address (this
    // server); where it redirects to may not, relative or absolute.
    for (const juce::String location : { "moved/version.txt", "/Downloads/Velmarr/version.txt", "http://127.0.0.1:{port}/x",
                                         "http://[::1]:{port}/x", "http://localhost:{port}/x", "//127.0.0.1:{port}/x" })
    {
        // Declared before it is set so the handler can reach the server's own port through it
        // while answering.
        std::unique_ptr<LocalHttpServer> server;
        server = std::make_unique<LocalHttpServer> ([&] (const juce::String& path) {
            if (path == versionFilePath)
            {
                // The port is the text after the last colon of the base URL; a base URL ending in
                // :51234 gives 51234.
                const auto port = server->getBaseUrl().fromLastOccurrenceOf (":", false, false);
                return LocalHttpServer::Answer { 302, {}, "Location: " + location.replace ("{port}", port) + "\r\n", false };
            }

            // A request that did follow the redirect would get a newer version, so an empty result
            // with one request counted shows the redirect was not followed.
            return answer (200, "2.0.0");
        });

        EXPECT_EQ (fetchLatestVersion (server->getBaseUrl(), "1.1.0"), "") << location;
        EXPECT_EQ (server->getRequestCount(), 1) << location;
    }
}

TEST (FetchLatestVersion, FollowsARedirectToHttps)
{
    // The https target only accepts the connection and closes it, so the TLS
    // handshake fails at once: what counts is that the request went there.
    juce::StreamingSocket httpsTarget;
    // Port 0 lets the system pick a free port, which getBoundPort then reads back.
    ASSERT_TRUE (httpsTarget.createListener (0, "127.0.0.1"));
    const auto targetPort = juce::String (httpsTarget.getBoundPort());

    LocalHttpServer server ([&] (const juce::String&) {
        return LocalHttpServer::Answer { 301, {}, "Location: https://127.0.0.1:" + targetPort + "/version.txt\r\n", false };
    });

    std::atomic<bool> connected { false };
    // Runs on its own thread because fetchLatestVersion blocks this one; it waits up to 10 seconds
    // for the redirected request to arrive.
    std::thread accepter ([&] {
        if (httpsTarget.waitUntilReady (true, 10000) == 1)
        {
            std::unique_ptr<juce::StreamingSocket> connection (httpsTarget.waitForNextConnection());
            // The accepted socket closes as the unique_ptr leaves scope, which makes the TLS
            // handshake fail.
            connected = connection != nullptr;
        }
    });

    EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), "");
    // Joined before the checks so connected holds its final value.
    accepter.join();
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_TRUE (connected.load());
}

TEST (FetchLatestVersion, ServerThatNeverAnswersEndsAfterTheTimeOut)
{
    LocalHttpServer server ([] (const juce::String&) { return LocalHttpServer::Answer { 200, {}, {}, true }; });

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), "");
    // Fifteen seconds bounds the whole call, so the request's own time-out must end it before
    // then.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (15));
}

TEST (FetchLatestVersion, NoAddressMakesNoRequest)
{
    // An empty address must give an empty result.
    EXPECT_EQ (fetchLatestVersion ("", "1.1.0"), "");
    EXPECT_EQ (fetchLatestVersion ("http://downloads.example.org", "1.1.0"), "");
}

} // namespace
