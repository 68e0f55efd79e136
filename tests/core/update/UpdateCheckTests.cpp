/*
 * Checks the background update check against a local HTTP server. The result must reach the
 * callback once, on the message thread, and failures must deliver nothing. Insecure bases are
 * refused, and destroying the checker neither waits out a hanging request nor lets a late result
 * through. runUntilFinished pumps the message loop because the result is delivered there; tests
 * that destroy the checker first pump afterwards to confirm nothing arrives.
 */
#include "LocalHttpServer.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using namespace velmarr;
using velmarr::testing::answer;
using velmarr::testing::LocalHttpServer;

/** Runs the message loop until the check has delivered its result (at most 20 s). */
void runUntilFinished (const UpdateCheck& check)
{
    // Bounded so that a check which never finishes fails the test instead of hanging it; the loop
    // runs in 10 ms slices.
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (check.isRunning() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Filled in by the callbacks; onMessageThread records where the last call ran.
struct CheckResult
{
    int calls = 0;
    juce::String latest;
    bool onMessageThread = false;
};

TEST (UpdateCheck, NewerVersionReachesTheCallbackOnTheMessageThread)
{
    // The body is padded with blank lines and spaces, and the callback must receive the trimmed
    // version.
    LocalHttpServer server ([] (const juce::String&) { return answer (200, "\n  1.2.0 \n"); });
    UpdateCheck check (server.getBaseUrl(), "1.1.0");
    CheckResult result;

    ASSERT_TRUE (check.start ([&] (const juce::String& latest) {
        ++result.calls;
        result.latest = latest;
        result.onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    }));
    EXPECT_TRUE (check.isRunning());
    // A second start while one is running is refused, and its callback is never called.
    EXPECT_FALSE (check.start ([] (const juce::String&) { ADD_FAILURE() << "second check ran"; }));

    runUntilFinished (check);

    EXPECT_FALSE (check.isRunning());
    EXPECT_EQ (result.calls, 1);
    EXPECT_EQ (result.latest, "1.2.0");
    EXPECT_TRUE (result.onMessageThread);
    // Only one request reaches the server.
    EXPECT_EQ (server.getRequestCount(), 1);
}

TEST (UpdateCheck, FailuresCallNothingAndAllowTheNextCheck)
{
    struct Case
    {
        const char* what;
        int status;
        std::string body;
    };

    // A 404 even with a newer body, an unreadable body and the current version all give no
    // callback.
    for (const auto& c : std::initializer_list<Case> {
             { "not found with 9.9.9", 404, "9.9.9" },
             { "garbage", 200, "garbage\x01\x02" },
             { "same version", 200, "1.1.0" } })
    {
        LocalHttpServer server ([&] (const juce::String&) { return answer (c.status, c.body); });
        UpdateCheck check (server.getBaseUrl(), "1.1.0");
        CheckResult result;

        ASSERT_TRUE (check.start ([&] (const juce::String&) { ++result.calls; })) << c.what;
        runUntilFinished (check);

        EXPECT_FALSE (check.isRunning()) << c.what;
        EXPECT_EQ (result.calls, 0) << c.what;
        // A finished check, failed or not, may be started again; the two starts make two requests.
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
    // The server hangs this request, so only cancelling can end it quickly.
    LocalHttpServer server ([] (const juce::String&) { return LocalHttpServer::Answer { 200, {}, {}, true }; });
    auto check = std::make_unique<UpdateCheck> (server.getBaseUrl(), "1.1.0");
    CheckResult result;

    ASSERT_TRUE (check->start ([&] (const juce::String&) { ++result.calls; }));

    const auto requestArrives = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    // Waits up to 5 s for the request to arrive, so that the reset below cancels a request in
    // flight.
    while (server.getRequestCount() == 0 && std::chrono::steady_clock::now() < requestArrives)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_EQ (server.getRequestCount(), 1);

    const auto start = std::chrono::steady_clock::now();
    check.reset();
    // Without cancelling, the 5-second time-out would end the request; the cancel ends it
    // at the transfer loop's next turn (at most about one second).
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (2500));

    // Pumps the loop briefly to confirm the cancelled request posted no result.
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
    // Waits until the client has closed the connection, meaning the answer was read, before
    // destroying the checker.
    while (server.getClosedByClientCount() == 0 && std::chrono::steady_clock::now() < answered)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    ASSERT_EQ (server.getClosedByClientCount(), 1);

    // Destroying the checker before the message loop runs must drop the result already posted.
    check.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (result.calls, 0);

    // The same check, left alive, does deliver.
    UpdateCheck living (server.getBaseUrl(), "1.1.0");
    ASSERT_TRUE (living.start ([&] (const juce::String& latest) { ++result.calls; result.latest = latest; }));
    runUntilFinished (living);
    EXPECT_EQ (result.calls, 1);
    EXPECT_EQ (result.latest, "1.2.0");
}

} // namespace
