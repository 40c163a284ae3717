/*
 * Accepts connections on one thread and serves each on a thread of its own, which reads a request
 * head, records it, looks up the reply set for its path and plays that reply out. The test's
 * thread and the serving threads share the replies, the recorded heads and the list of handler
 * threads under one mutex, while an atomic flag ends the loops. A test sets its replies before it
 * fetches, since a path without one gets a 404. A connection carries one request and closes when
 * its handler ends.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for the update-check tests: one canned
// reply per path, recorded request heads, and the misbehaviours the check must
// survive (late, silent, endlessly trickling answers).
class LoopbackHttpServer
{
public:
    struct Reply
    {
        // A silent reply holds the connection open without sending a byte; a trickle sends the
        // head without a length, then single spaces until the client leaves or the server stops.
        enum class Mode
        {
            answer,
            silent,
            trickle
        };

        // Not explicit, so a test can write a reply as a braced list such as { 302, "",
        // "/final.json" }.
        Reply (int statusToSend = 200, std::string bodyToSend = {}, std::string locationToSend = {})
            : status (statusToSend), body (std::move (bodyToSend)), location (std::move (locationToSend))
        {
        }

        // Changes a copy, as in() and withoutLength() do, so the calls chain on a temporary and
        // leave the original alone.
        Reply after (int ms) const
        {
            auto r = *this;
            r.delayMs = ms;
            return r;
        }
        Reply in (Mode m) const
        {
            auto r = *this;
            r.mode = m;
            return r;
        }
        Reply withoutLength() const
        {
            auto r = *this;
            r.sendLength = false;
            return r;
        }

        int status;
        std::string body;
        std::string location; // sent as a Location header when not empty
        int delayMs = 0;      // before anything is sent
        Mode mode = Mode::answer;
        bool sendLength = true; // without it the body ends where the connection does
    };

    LoopbackHttpServer()
    {
        // A client that hangs up mid-answer must fail the write, not end the process.
        std::signal (SIGPIPE, SIG_IGN);

        // Port 0 lets the system pick a free port, which getPort() reads back. The thread starts
        // here in the body because it uses members declared after it, such as the mutex.
        if (listener.createListener (0, "127.0.0.1"))
            acceptor = std::thread ([this] { acceptConnections(); });
    }

    ~LoopbackHttpServer()
    {
        stopping = true;

        // The acceptor goes first: once it has ended, no handler can be added behind the swap
        // below.
        if (acceptor.joinable())
            acceptor.join();

        // Joined outside the lock, because a handler may still need the mutex to record its
        // request and would otherwise never finish.
        std::vector<std::thread> finishing;
        {
            const std::lock_guard<std::mutex> guard (mutex);
            finishing.swap (handlers);
        }

        for (auto& handler : finishing)
            handler.join();
    }

    int getPort() const { return listener.getBoundPort(); }
    juce::String getBaseAddress() const { return "http://127.0.0.1:" + juce::String (getPort()); }

    void setReply (const std::string& path, Reply reply)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        replies[path] = std::move (reply);
    }

    std::vector<std::string> getRequests() const
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return requests;
    }

    bool waitForRequests (size_t count, int timeoutMs) const
    {
        // The unsigned difference read as signed stays right when the millisecond counter wraps.
        for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
             (int) (end - juce::Time::getMillisecondCounter()) > 0;)
        {
            if (getRequests().size() >= count)
                return true;

            juce::Thread::sleep (5);
        }

        // One last look, for a request that came during the final sleep.
        return getRequests().size() >= count;
    }

private:
    void acceptConnections()
    {
        while (! stopping)
        {
            // The short wait bounds how long the destructor waits for this loop to see the flag.
            if (listener.waitUntilReady (true, 20) != 1)
                continue;

            std::shared_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

            if (client == nullptr)
                continue;

            const std::lock_guard<std::mutex> guard (mutex);
            handlers.emplace_back ([this, client] { serve (*client); });
        }
    }

    // Sleeps in small steps so that stopping the server is never held up.
    bool pause (int ms) const
    {
        for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
             ! stopping && (int) (end - juce::Time::getMillisecondCounter()) > 0;)
            juce::Thread::sleep (2);

        return ! stopping;
    }

    void serve (juce::StreamingSocket& client)
    {
        std::string head;
        char buffer[1024];

        while (! stopping && head.find ("\r\n\r\n") == std::string::npos && head.size() < 65536)
        {
            if (client.waitUntilReady (true, 20) != 1)
                continue;

            // Takes what has arrived instead of blocking until the buffer is full.
            const auto numRead = client.read (buffer, (int) sizeof (buffer), false);

            if (numRead <= 0)
                return;

            head.append (buffer, (size_t) numRead);
        }

        Reply reply { 404, "not here" };
        {
            const std::lock_guard<std::mutex> guard (mutex);
            // Recorded before any delay, so waitForRequests() also sees requests that never get an
            // answer.
            requests.push_back (head);

            // For "GET /a HTTP/1.1" the path starts at 4 and the next space is at 6, which gives
            // "/a". A query would stay part of the key.
            const auto pathStart = head.find (' ') + 1;
            const auto path = head.substr (pathStart, head.find (' ', pathStart) - pathStart);

            if (auto found = replies.find (path); found != replies.end())
                reply = found->second;
        }

        if (! pause (reply.delayMs))
            return;

        if (reply.mode == Reply::Mode::silent)
        {
            pause (std::numeric_limits<int>::max());
            return;
        }

        std::string answer = "HTTP/1.1 " + std::to_string (reply.status)
            + " Canned\r\n"
              "Content-Type: application/json\r\nConnection: close\r\n";

        if (! reply.location.empty())
            answer += "Location: " + reply.location + "\r\n";

        // A trickle announces no length, so the client cannot tell that the body is complete.
        if (reply.mode == Reply::Mode::answer && reply.sendLength)
            answer += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";

        answer += "\r\n";

        if (reply.mode == Reply::Mode::answer)
            answer += reply.body;

        if (client.write (answer.data(), (int) answer.size()) < 0)
            return;

        // Fast enough to never trip a low-speed abort, and it never ends.
        while (reply.mode == Reply::Mode::trickle && pause (5))
            if (client.write (" ", 1) != 1)
                return;
    }

    juce::StreamingSocket listener;
    std::atomic<bool> stopping { false };
    std::thread acceptor;

    mutable std::mutex mutex;
    std::vector<std::thread> handlers;
    std::map<std::string, Reply> replies;
    std::vector<std::string> requests;
};
