/*
 * Tests the update check from version text to the message thread. The pure functions for parsing
 * and comparing versions, reading the first line and permitting addresses are checked from case
 * tables. Network tests start a LocalHttpServer on a loopback port, whose background thread serves
 * one connection at a time, records each requested path and lets a handler choose the status,
 * headers or a hang. UpdateCheck tests then start a check, pump JUCE's dispatch loop until the
 * result is posted back, and destroy checkers early to show that a hanging request is cancelled
 * and a late result is dropped.
 */
#include "update/UpdateCheck.h"
#include "ui/VelmarrUpdateAvailablePanel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
using namespace velmarr;

// The path the server records for the version file request, relative to the base address.
constexpr auto versionFilePath = "/Downloads/Velmarr/version.txt";

/** Sets or unsets an environment variable for the lifetime of the object. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* nameToUse, std::optional<std::string> value) : name (nameToUse)
    {
        // An unset variable leaves previous empty, so the destructor unsets it again instead of
        // setting an empty value.
        if (const auto* old = std::getenv (name))
            previous = old;

        set (value);
    }

    // Restores the value seen at construction; name must point to storage that outlives the
    // object, which string literals do.
    ~ScopedEnvironmentVariable() { set (previous); }

private:
    // Uses POSIX setenv with overwrite on, so an existing value is replaced.
    void set (const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    const char* name;
    std::optional<std::string> previous;
};

//==============================================================================
/** A minimal HTTP/1.1 server on 127.0.0.1 that answers one connection at a time
    with whatever the test's handler says for the requested path.
*/
class LocalHttpServer
{
public:
    struct Answer
    {
        int status = 200;
        std::string body;
        juce::String extraHeaders;   // "Name: value\r\n" lines
        bool hang = false;           // accept, read the request and never answer
    };

    explicit LocalHttpServer (std::function<Answer (const juce::String& path)> handlerToUse)
        : handler (std::move (handlerToUse))
    {
        // Port 0 lets the system pick a free port, which getBaseUrl reads back; failing to listen
        // throws, so no thread is started.
        if (! listener.createListener (0, "127.0.0.1"))
            throw std::runtime_error ("cannot listen on 127.0.0.1");

        thread = std::thread ([this] { run(); });
    }

    // Stopping is set before the join so the loops, which wake at least every 20 ms, end; the
    // listener is closed only after the thread no longer uses it.
    ~LocalHttpServer()
    {
        stopping = true;
        thread.join();
        listener.close();
    }

    juce::String getBaseUrl() const     { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
    int getRequestCount() const         { return requests.load(); }
    int getClosedByClientCount() const  { return closedByClient.load(); }

    juce::StringArray getPaths() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return paths;
    }

private:
    void run()
    {
        while (! stopping)
        {
            // Waiting with a 20 ms limit instead of blocking lets the loop see stopping promptly.
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            // The connection is served on this thread before the next accept, so requests are
            // handled one at a time in arrival order.
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection != nullptr)
                serve (*connection);
        }
    }

    void serve (juce::StreamingSocket& connection)
    {
        std::string request;

        // Reads only up to the blank line that ends the headers; any request body is ignored.
        while (! stopping && request.find ("\r\n\r\n") == std::string::npos)
        {
            if (connection.waitUntilReady (true, 20) != 1)
                continue;

            char buffer[1024];
            const auto got = connection.read (buffer, (int) sizeof (buffer), false);

            // Zero or a negative count means the client closed or the read failed; nothing is
            // recorded for such a request.
            if (got <= 0)
                return;

            request.append (buffer, (size_t) got);
        }

        // Takes the text between the first two spaces of the request line, so "GET /a/b.txt
        // HTTP/1.1" gives "/a/b.txt".
        const auto path = juce::String (request).upToFirstOccurrenceOf ("\r\n", false, false)
                              .fromFirstOccurrenceOf (" ", false, false)
                              .upToFirstOccurrenceOf (" ", false, false);
        {
            const std::lock_guard<std::mutex> guard (lock);
            paths.add (path);
        }
        // The request is recorded and counted before the handler runs, so tests polling
        // getRequestCount see it even when the answer hangs.
        ++requests;

        const auto answer = handler (path);

        if (! answer.hang)
        {
            juce::String head;
            // The reason phrase is fixed, the length is the body's byte count, and extraHeaders
            // must supply its own line ends before the blank line.
            head << "HTTP/1.1 " << answer.status << " Answer\r\n"
                 << "Content-Length: " << (int) answer.body.size() << "\r\n"
                 << "Connection: close\r\n"
                 << answer.extraHeaders << "\r\n";

            const auto whole = head.toStdString() + answer.body;
            connection.write (whole.data(), (int) whole.size());
        }

        // Wait for the client to hang up (or for the end of the test).
        while (! stopping)
        {
            if (connection.waitUntilReady (true, 20) != 1)
                continue;

            char buffer[256];

            // The server never closes first; it keeps the connection until the client hangs up,
            // which is what getClosedByClientCount counts.
            if (connection.read (buffer, (int) sizeof (buffer), false) <= 0)
            {
                ++closedByClient;
                break;
            }
        }
    }

    // A proxy set in the environment must not see the requests to this server.
    ScopedEnvironmentVariable noProxy { "no_proxy", std::string ("127.0.0.1") };
    // Both spellings are set for the server's lifetime, and these members are destroyed last,
    // after the thread is joined.
    ScopedEnvironmentVariable noProxyUpperCase { "NO_PROXY", std::string ("127.0.0.1") };
    std::function<Answer (const juce::String&)> handler;
    juce::StreamingSocket listener;
    std::thread thread;
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 }, closedByClient { 0 };
    mutable std::mutex lock;
    juce::StringArray paths;
};

// A plain answer with no extra headers that does not hang.
LocalHttpServer::Answer answer (int status, std::string body)
{
    return { status, std::move (body), {}, false };
}

/** Runs the message loop until the check has delivered its result (at most 20 s). */
void runUntilFinished (const UpdateCheck& check)
{
    // Pumps the dispatch loop in 10 ms slices so the result posted to the message thread can
    // arrive, giving up after 20000 ms.
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (check.isRunning() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

//==============================================================================
TEST (VersionFunctions, ParseVersionSplitsAtDotsAndRefusesAnythingButDigits)
{
    struct Case { const char* text; bool valid; std::vector<int> numbers; };

    // Valid cases show spaces around parts ignored, empty parts between dots skipped, leading
    // zeros dropped and a too large number clamped to the int maximum; any letter, sign or space
    // inside a number refuses the whole text.
    for (const auto& c : std::initializer_list<Case> {
             { "1.2.0",         true,  { 1, 2, 0 } },
             { "  1 . 10  ",    true,  { 1, 10 } },
             { "1..2",          true,  { 1, 2 } },
             { "007",           true,  { 7 } },
             { "99999999999.1", true,  { std::numeric_limits<int>::max(), 1 } },
             { "",              false, {} },
             { " . . ",         false, {} },
             { "v1.2.0",        false, {} },
             { "1.2.0-beta",    false, {} },
             { "1.x",           false, {} },
             { "-1.2",          false, {} },
             { "1.2 0",         false, {} } })
    {
        // Starts non-empty, so a valid case matching exactly shows parseVersion replaces the
        // contents instead of appending.
        juce::Array<int> numbers { 42 };
        EXPECT_EQ (parseVersion (c.text, numbers), c.valid) << c.text;

        if (c.valid)
        {
            EXPECT_EQ (std::vector<int> (numbers.begin(), numbers.end()), c.numbers) << c.text;
        }
    }
}

TEST (VersionFunctions, NewerComparesNumberByNumberWithMissingPositionsAsZero)
{
    struct Case { const char* current; const char* candidate; bool newer; };

    for (const auto& c : std::initializer_list<Case> {
             { "1.1.0", "1.2.0",      true },
             { "1.1.0", "1.1",        false },
             { "1.1.0", "1.1.0.0",    false },
             { "1.1.0", "1.1.0.1",    true },
             { "1.1.0", "1.10",       true },   // numbers, not text
             { "1.1.0", "1.9",        true },
             { "1.1.0", "1.0.9",      false },
             { "1.1.0", "0.99",       false },
             { "1.1.0", "2",          true },
             { "1.1.0", "1..2",       true },
             { "1.1.0", " 1.2.0 ",    true },
             { "1.1.0", "v1.2.0",     false },
             { "1.1.0", "1.2.0-beta", false },
             { "1.1.0", "1.x",        false },
             { "1.1.0", "",           false },
             { "",      "1.2.0",      false },
             { "1.10",  "1.9",        false } })
    {
        EXPECT_EQ (isNewerVersion (c.current, c.candidate), c.newer) << c.current << " -> " << c.candidate;
    }
}

TEST (VersionFunctions, FirstNonEmptyLineSkipsBlankLinesAndTrims)
{
    struct Case { const char* text; const char* line; };

    // Lines holding only spaces, tabs or carriage returns are skipped, and an input with no other
    // line gives an empty result.
    for (const auto& c : std::initializer_list<Case> {
             { "1.2.0",                "1.2.0" },
             { "\n\n   1.2.0  \n",     "1.2.0" },
             { "\r\n \t \r\n1.2.0\r\n", "1.2.0" },
             { "1.0.0\n2.0.0",          "1.0.0" },
             { "",                      "" },
             { " \n\t\n",               "" } })
    {
        EXPECT_EQ (firstNonEmptyLine (c.text), juce::String (c.line)) << c.text;
    }
}

//==============================================================================
TEST (UpdateAddresses, OnlyHttpsOrLoopbackHttpIsRequested)
{
    struct Case { const char* address; bool permitted; };

    // Any https host is accepted, scheme in any case; plain http only to a 127.x.x.x address or
    // [::1]. A host name, user part, bad port, other scheme, missing host or scheme, or a space is
    // refused.
    for (const auto& c : std::initializer_list<Case> {
             { "https://downloads.example.org/Downloads/Velmarr/version.txt", true },
             { "HTTPS://downloads.example.org:8443/x",                       true },
             { "http://127.0.0.1:8080/Downloads/Velmarr/version.txt",         true },
             { "http://127.1.2.3/x",                                          true },
             { "http://[::1]:8080/x",                                         true },
             { "http://downloads.example.org/x",                              false },
             { "http://localhost:8080/x",                                     false },
             { "http://128.0.0.1/x",                                          false },
             { "http://127.0.0.1.example.org/x",                              false },
             { "http://127.0.0.1:80@downloads.example.org/x",                 false },
             { "https://user@downloads.example.org/x",                        false },
             { "http://127.0.0.1:x/",                                         false },
             { "ftp://127.0.0.1/x",                                           false },
             { "file:///etc/passwd",                                          false },
             { "https:///x",                                                  false },
             { "https://downloads.example.org/a b",                           false },
             { "downloads.example.org/x",                                     false },
             { "",                                                            false } })
    {
        EXPECT_EQ (isPermittedUpdateAddress (c.address), c.permitted) << c.address;
    }
}

TEST (UpdateAddresses, BaseAddressComesFromTheEnvironmentWhenSet)
{
    {
        // The surrounding spaces and the trailing slash are removed before the file paths are
        // appended.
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
        EXPECT_FALSE (check.start ([] (const juce::String&) {}));
        EXPECT_FALSE (check.isRunning());
    }
}

//==============================================================================
TEST (FetchLatestVersion, AnswersOfTheServer)
{
    struct Case { const char* what; int status; std::string body; const char* expected; };

    // "only the first line" gives nothing because its first line, 1.0.0, is older than 1.1.0; a
    // non-200 status is ignored even when its body is newer. The garbage case gives its length so
    // the string keeps the bytes after the embedded zero.
    for (const auto& c : std::initializer_list<Case> {
             { "newer",                   200, "1.2.0\n",                  "1.2.0" },
             { "blank lines and spaces",  200, "\n\n   1.2.0   \r\n",       "1.2.0" },
             { "only the first line",     200, "1.0.0\n2.0.0\n",           "" },
             { "equal",                   200, "1.1.0.0",                  "" },
             { "not found",               404, "9.9.9",                    "" },
             { "server error",            500, "9.9.9",                    "" },
             { "empty",                   200, "",                         "" },
             { "html page",               200, "<html><body>9.9.9</body></html>", "" },
             { "binary garbage",          200, std::string ("\x00\xff\xfe\x01\x80 9.9.9", 11), "" } })
    {
        // A fresh server per case, so each case expects exactly one request, for the version file.
        LocalHttpServer server ([&] (const juce::String&) { return answer (c.status, c.body); });

        EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), juce::String (c.expected)) << c.what;
        EXPECT_EQ (server.getPaths(), juce::StringArray (versionFilePath)) << c.what;
    }
}

TEST (FetchLatestVersion, FollowsRedirectsOnlyToPermittedAddressesAndAtMostFive)
{
    {
        LocalHttpServer server ([] (const juce::String& path)
        {
            if (path == versionFilePath)
                return LocalHttpServer::Answer { 302, {}, "Location: moved/version.txt\r\n", false };

            return answer (200, "2.0.0");
        });

        EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), "2.0.0");
        // The relative Location is resolved against the requested file's directory,
        // "/Downloads/Velmarr/".
        EXPECT_EQ (server.getPaths(), juce::StringArray (versionFilePath, "/Downloads/Velmarr/moved/version.txt"));
    }
    {
        // A redirect to itself: the first request and five redirects, then nothing.
        LocalHttpServer server ([] (const juce::String& path)
        {
            // Each answer redirects to the path just asked for, so the chain never ends on its
            // own.
            return LocalHttpServer::Answer { 301, {}, "Location: " + path + "\r\n", false };
        });

        EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), "");
        EXPECT_EQ (server.getRequestCount(), 6);
    }
    {
        // "localhost" is a name, not the loopback address: plain http there is refused.
        std::unique_ptr<LocalHttpServer> server;
        server = std::make_unique<LocalHttpServer> ([&] (const juce::String& path)
        {
            if (path == versionFilePath)
                return LocalHttpServer::Answer { 307, {}, "Location: http://localhost:" + server->getBaseUrl().fromLastOccurrenceOf (":", false, false) + "/x\r\n", false };

            return answer (200, "2.0.0");
        });

        // server is assigned before this call, so the handler's use of it is valid; only the first
        // request arrives because the redirect is refused.
        EXPECT_EQ (fetchLatestVersion (server->getBaseUrl(), "1.1.0"), "");
        EXPECT_EQ (server->getRequestCount(), 1);
    }
}

TEST (FetchLatestVersion, ServerThatNeverAnswersEndsAfterTheTimeOut)
{
    LocalHttpServer server ([] (const juce::String&) { return LocalHttpServer::Answer { 200, {}, {}, true }; });

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (fetchLatestVersion (server.getBaseUrl(), "1.1.0"), "");
    // The server has read the request and never answers, so only the client's time-out can end the
    // call.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (15));
}

TEST (FetchLatestVersion, NoAddressMakesNoRequest)
{
    // No server exists here, so an empty result shows both addresses were given up before any
    // connection.
    EXPECT_EQ (fetchLatestVersion ("", "1.1.0"), "");
    EXPECT_EQ (fetchLatestVersion ("http://downloads.example.org", "1.1.0"), "");
}

//==============================================================================
struct CheckResult
{
    // Counts callback calls and keeps the last version passed, so tests can check that nothing was
    // delivered.
    int calls = 0;
    juce::String latest;
};

TEST (UpdateCheck, NewerVersionShowsThePanelWithItsTexts)
{
    LocalHttpServer server ([] (const juce::String&) { return answer (200, "\n  1.2.0 \n"); });
    velmarr::VelmarrUpdateAvailablePanel panel;
    panel.setSize (1253, 834);
    UpdateCheck check (server.getBaseUrl(), "1.1.0");

    // The callback checks the SafePointer because it runs later on the message thread, when the
    // panel could already be gone.
    juce::Component::SafePointer<velmarr::VelmarrUpdateAvailablePanel> safePanel (&panel);
    ASSERT_TRUE (check.start ([safePanel] (const juce::String& latest)
    {
        if (safePanel != nullptr)
            safePanel->showUpdate ("1.1.0", latest);
    }));
    EXPECT_TRUE (check.isRunning());
    // A start while a check runs is refused, and its callback must never run.
    EXPECT_FALSE (check.start ([] (const juce::String&) { ADD_FAILURE() << "second check ran"; }));

    runUntilFinished (check);

    EXPECT_FALSE (check.isRunning());
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.titleLabel.getText(), "Update Available");
    EXPECT_EQ (panel.newVersionLabel.getText(), "Version 1.2.0 is ready.");
    EXPECT_EQ (panel.currentVersionLabel.getText(), "You are currently using 1.1.0.");
    // One request in all, so the refused second start contacted nothing.
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST (UpdateCheck, FailuresShowNothingAndAllowTheNextCheck)
{
    struct Case { const char* what; int status; std::string body; };

    for (const auto& c : std::initializer_list<Case> {
             { "not found with 9.9.9", 404, "9.9.9" },
             { "garbage",              200, "garbage\x01\x02" },
             { "same version",         200, "1.1.0" } })
    {
        LocalHttpServer server ([&] (const juce::String&) { return answer (c.status, c.body); });
        velmarr::VelmarrUpdateAvailablePanel panel;
        UpdateCheck check (server.getBaseUrl(), "1.1.0");
        CheckResult result;

        // Each failure must leave the callback uncalled and the panel hidden.
        ASSERT_TRUE (check.start ([&] (const juce::String& latest) { ++result.calls; panel.showUpdate ("1.1.0", latest); })) << c.what;
        runUntilFinished (check);

        EXPECT_FALSE (check.isRunning()) << c.what;
        EXPECT_EQ (result.calls, 0) << c.what;
        EXPECT_FALSE (panel.isVisible()) << c.what;
        // A finished check, even a failed one, can be started again; the two starts make the two
        // requests counted below.
        EXPECT_TRUE (check.start ([] (const juce::String&) {})) << c.what;
        runUntilFinished (check);
        EXPECT_EQ (server.getRequestCount(), 2) << c.what;
    }
}

TEST (UpdateCheck, RefusesAnEmptyOrInsecureAddressWithoutAThread)
{
    for (const auto* base : { "", "http://downloads.example.org", "ftp://127.0.0.1" })
    {
        UpdateCheck check (base, "1.1.0");
        EXPECT_FALSE (check.start ([] (const juce::String&) { ADD_FAILURE(); })) << base;
        EXPECT_FALSE (check.isRunning()) << base;
        EXPECT_FALSE (check.openDownloadPage()) << base; // no browser is started either
    }
}

TEST (UpdateCheck, QuittingDuringAHangingRequestDoesNotWaitForTheTimeOut)
{
    LocalHttpServer server ([] (const juce::String&) { return LocalHttpServer::Answer { 200, {}, {}, true }; });
    auto check = std::make_unique<UpdateCheck> (server.getBaseUrl(), "1.1.0");
    CheckResult result;

    ASSERT_TRUE (check->start ([&] (const juce::String&) { ++result.calls; }));

    // Waits up to 5 s for the request to reach the hanging handler, so the destruction below
    // happens mid-request.
    const auto requestArrives = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (server.getRequestCount() == 0 && std::chrono::steady_clock::now() < requestArrives)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_EQ (server.getRequestCount(), 1);

    const auto start = std::chrono::steady_clock::now();
    // Destroying the checker cancels its request and must return long before the time-out.
    check.reset();
    // Without cancelling, the 5-second time-out would end the request; the cancel ends it
    // at the transfer loop's next turn (at most about one second).
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (2500));

    // Pumps the loop so any posted result would run; none may arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (result.calls, 0);
}

TEST (UpdateCheck, ResultArrivingAfterTheCheckerIsGoneIsDropped)
{
    LocalHttpServer server ([] (const juce::String&) { return answer (200, "1.2.0"); });
    auto check = std::make_unique<UpdateCheck> (server.getBaseUrl(), "1.1.0");
    CheckResult result;

    ASSERT_TRUE (check->start ([&] (const juce::String& latest) { ++result.calls; result.latest = latest; }));

    // The client hangs up once it has read the answer; its result is then posted
    // to the message thread, which does not run until the checker is gone.
    const auto answered = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // Polls from the test thread without pumping the dispatch loop, so a posted result cannot be
    // delivered yet.
    while (server.getClosedByClientCount() == 0 && std::chrono::steady_clock::now() < answered)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_EQ (server.getClosedByClientCount(), 1);

    // Destroyed while its result is still queued; the pump below shows the queued result is
    // discarded.
    check.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (result.calls, 0);

    // The same check, left alive, does deliver.
    UpdateCheck living (server.getBaseUrl(), "1.1.0");
    ASSERT_TRUE (living.start ([&] (const juce::String& latest) { ++result.calls; result.latest = latest; }));
    runUntilFinished (living);
    // result is shared with the destroyed check, so one call in all confirms the first delivery
    // was dropped.
    EXPECT_EQ (result.calls, 1);
    EXPECT_EQ (result.latest, "1.2.0");
}

} // namespace
