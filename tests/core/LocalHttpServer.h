/*
 * Helpers for tests that fetch over HTTP: a scoped environment variable and a loopback HTTP
 * server. The server binds a port chosen by the system and starts a thread that accepts
 * connections one at a time. For each connection, the thread reads the request up to the blank
 * line and records its path. It then writes the handler's Answer and waits for the client to hang
 * up. Counters and paths can be read from the test's thread while the server runs. Every socket
 * wait times out after 20 ms, so the destructor's stopping flag is noticed soon and the thread can
 * be joined.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmarr::testing
{

constexpr auto versionFilePath = "/Downloads/Velmarr/version.txt";

/** Sets or unsets an environment variable for the lifetime of the object. */
class ScopedEnvironmentVariable
{
public:
    // The old value is copied into a std::string before set changes the variable, because the
    // pointer from getenv may not stay valid. If the variable was unset, previous stays empty and
    // the destructor unsets it again.
    ScopedEnvironmentVariable (const char* nameToUse, std::optional<std::string> value) : name (nameToUse)
    {
        if (const auto* old = std::getenv (name))
            previous = old;

        set (value);
    }

    ~ScopedEnvironmentVariable() { set (previous); }

private:
    void set (const std::optional<std::string>& value)
    {
#if JUCE_WINDOWS
        // An empty value removes the variable there.
        _putenv_s (name, value.has_value() ? value->c_str() : "");
#else
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
#endif
    }

    // Only the pointer is kept, so the name must outlive the object, as string literals do.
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
        juce::String extraHeaders; // "Name: value\r\n" lines
        bool hang = false;         // accept, read the request and never answer
    };

    explicit LocalHttpServer (std::function<Answer (const juce::String& path)> handlerToUse)
        : handler (std::move (handlerToUse))
    {
        // Port 0 lets the system choose a free port, which getBaseUrl reads back from
        // getBoundPort. Failing to listen throws, so no thread is started.
        if (! listener.createListener (0, "127.0.0.1"))
            throw std::runtime_error ("cannot listen on 127.0.0.1");

        thread = std::thread ([this] { run(); });
    }

    // The thread is joined before the listener is closed, so it is never waiting on a closed
    // socket.
    ~LocalHttpServer()
    {
        stopping = true;
        thread.join();
        listener.close();
    }

    juce::String getBaseUrl() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()); }
    int getRequestCount() const { return requests.load(); }
    int getClosedByClientCount() const { return closedByClient.load(); }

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
            // A 20 ms wait bounds how long stopping can go unseen. Only a ready listener is asked
            // for a connection.
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection != nullptr)
                serve (*connection);
        }
    }

    void serve (juce::StreamingSocket& connection)
    {
        std::string request;

        // Reading stops at the end of the headers, so a request body is never read. A read of zero
        // or less means the client closed or failed, and that request is neither recorded nor
        // counted.
        while (! stopping && request.find ("\r\n\r\n") == std::string::npos)
        {
            if (connection.waitUntilReady (true, 20) != 1)
                continue;

            char buffer[1024];
            const auto got = connection.read (buffer, (int) sizeof (buffer), false);

            if (got <= 0)
                return;

            request.append (buffer, (size_t) got);
        }

        // The path is the second field of the request line, so "GET /a?b HTTP/1.1" gives "/a?b".
        const auto path = juce::String (request).upToFirstOccurrenceOf ("\r\n", false, false).fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);
        {
            const std::lock_guard<std::mutex> guard (lock);
            paths.add (path);
        }
        // The path is stored before the count rises, so a test that sees n requests finds at least
        // n paths.
        ++requests;

        // The handler runs on the server thread, not the test's thread.
        const auto answer = handler (path);

        if (! answer.hang)
        {
            juce::String head;
            // The reason phrase is always "Answer", and Content-Length is the body's size. The
            // extra headers must each end in "\r\n" before the final blank line.
            head << "HTTP/1.1 " << answer.status << " Answer\r\n"
                 << "Content-Length: " << (int) answer.body.size() << "\r\n"
                 << "Connection: close\r\n"
                 << answer.extraHeaders << "\r\n";

            const auto whole = head.toStdString() + answer.body;
            // One write sends the head and body together, and its result is not checked.
            connection.write (whole.data(), (int) whole.size());
        }

        // Wait for the client to hang up (or for the end of the test).
        while (! stopping)
        {
            if (connection.waitUntilReady (true, 20) != 1)
                continue;

            char buffer[256];

            // A client hang-up is counted only if it comes before stopping. For a hanging answer,
            // this is where a client that gives up is seen.
            if (connection.read (buffer, (int) sizeof (buffer), false) <= 0)
            {
                ++closedByClient;
                break;
            }
        }
    }

    // A proxy set in the environment must not see the requests to this server.
    ScopedEnvironmentVariable noProxy { "no_proxy", std::string ("127.0.0.1") };
    // These are declared before the other members, so they are set before the listener and thread
    // exist. They are restored only after the destructor has joined the thread.
    ScopedEnvironmentVariable noProxyUpperCase { "NO_PROXY", std::string ("127.0.0.1") };
    std::function<Answer (const juce::String&)> handler;
    juce::StreamingSocket listener;
    std::thread thread;
    // These are atomic because the server thread writes them while the test's thread reads them.
    std::atomic<bool> stopping { false };
    std::atomic<int> requests { 0 }, closedByClient { 0 };
    // mutable so that the const getPaths can lock it.
    mutable std::mutex lock;
    juce::StringArray paths;
};

// An answer with no extra headers that is always sent.
inline LocalHttpServer::Answer answer (int status, std::string body)
{
    return { status, std::move (body), {}, false };
}

} // namespace velmarr::testing
