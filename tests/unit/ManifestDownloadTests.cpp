/*
 * Checks the manifest download in two ways: its static functions are called directly on tables of
 * addresses and bytes, and whole fetches run against a local server with canned replies. Most
 * fetches go through fetchFrom(), which builds a new download each time; the cancel test builds
 * its own, because a second thread has to reach it. A fetch yields an optional body, so a refusal
 * shows only as an empty result, and the server's recorded requests tell what was really sent.
 */
#include "LoopbackHttpServer.h"

#include "update/ManifestDownload.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillaro;

namespace
{
// The raw strings close around the version, so "2.0" gives {"products": {"quillaro":
// {"latest_version": "2.0"}}}. The version goes in unescaped.
std::string manifestWith (const std::string& version)
{
    return R"({"products": {"quillaro": {"latest_version": ")" + version + R"("}}})";
}

std::optional<juce::String> fetchFrom (const LoopbackHttpServer& server, const juce::String& path = "/products.json")
{
    // The server speaks plain http, so the rule is the real one with loopback allowed. Redirect
    // targets are thereby held to the same rule as the first address.
    ManifestDownload download ([] (const juce::URL& address)
                               { return ManifestDownload::isPermittedSiteAddress (address, true); });
    return download.fetch (juce::URL (server.getBaseAddress() + path));
}

// Header names of a recorded request head, lower case, without the request line.
std::set<std::string> headerNames (const std::string& head)
{
    std::set<std::string> names;
    juce::StringArray lines;
    lines.addLines (juce::String (head));
    lines.remove (0);

    for (const auto& line : lines)
        if (line.containsChar (':'))
            names.insert (line.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase().toStdString());

    return names;
}
} // namespace

TEST (ManifestDownload, PermitsHttpsAndTestLoopbackOnly)
{
    const struct
    {
        const char* address;
        bool loopbackAllowed;
        bool permitted;
    } cases[] = {
        { "https://orvane-audio.com/products.json", false, true },
        { "HTTPS://orvane-audio.com:443/products.json", false, true },
        { "https:///products.json", false, false },
        { "https://:443/products.json", false, false },
        { "http://orvane-audio.com/products.json", false, false },
        { "http://orvane-audio.com/products.json", true, false },
        { "http://127.0.0.1:8080/products.json", false, false },
        { "http://127.0.0.1:8080/products.json", true, true },
        { "http://127.0.0.1/products.json", true, true },
        { "http://localhost:8080/products.json", true, false },
        { "http://127.0.0.1.example.com/products.json", true, false },
        { "http://127.0.0.1@example.com/products.json", true, false },
        { "http://127.0.0.1:80@example.com/", true, false },
        { "http://127.0.0.2:8080/products.json", true, false },
        { "ftp://127.0.0.1/products.json", true, false },
        { "file:///etc/passwd", true, false },
        { "", true, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ManifestDownload::isPermittedSiteAddress (juce::URL (c.address), c.loopbackAllowed), c.permitted)
            << c.address << " loopback " << c.loopbackAllowed;
}

TEST (ManifestDownload, ResolvesRedirectTargets)
{
    // Resolving does not judge the target: the step from https down to http comes out unchanged
    // here, and refusing it is left to the address rule. A relative "m.json" replaces the last
    // path segment and drops query and fragment, so "/p/products.json?x#y" becomes "/p/m.json". A
    // target starting with "//" keeps just the scheme, and an empty Location gives an empty
    // result.
    const struct
    {
        const char* from;
        const char* location;
        const char* target;
    } cases[] = {
        { "https://a.example/products.json", "https://b.example/m.json", "https://b.example/m.json" },
        { "https://a.example/products.json", "http://a.example/m.json", "http://a.example/m.json" },
        { "https://a.example:8443/p/products.json", "/m.json", "https://a.example:8443/m.json" },
        { "https://a.example/p/products.json?x#y", "m.json", "https://a.example/p/m.json" },
        { "https://a.example", "m.json", "https://a.example/m.json" },
        { "https://a.example/products.json", "//c.example/m.json", "https://c.example/m.json" },
        { "http://127.0.0.1:5/a", "  /b \r", "http://127.0.0.1:5/b" },
        { "https://a.example/products.json", "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ManifestDownload::resolveRedirect (c.from, c.location), juce::String (c.target)) << c.location;
}

TEST (ManifestDownload, SendsAPlainGetWithNothingAboutTheUser)
{
    LoopbackHttpServer server;
    server.setReply ("/products.json", { 200, manifestWith ("1.0.1") });

    const auto body = fetchFrom (server);

    ASSERT_TRUE (body.has_value());
    EXPECT_EQ (*body, juce::String (manifestWith ("1.0.1")));

    const auto requests = server.getRequests();
    // Must stop the test on failure, since the first request is read next.
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].substr (0, requests[0].find ("\r\n")), "GET /products.json HTTP/1.1");

    // The list is what may be sent, not what must be: a missing accept header passes, while a
    // cookie or a language header fails.
    for (const auto& name : headerNames (requests[0]))
        EXPECT_TRUE (name == "host" || name == "user-agent" || name == "accept") << "unexpected header " << name;
}

TEST (ManifestDownload, TakesOnlySuccessfulAnswersWithinTheSizeLimit)
{
    constexpr auto limit = (size_t) ManifestDownload::maxBodyBytes;

    // The limit itself still passes and one byte more fails. Both ways of going over are needed:
    // with a Content-Length the excess is known from the head, without one it shows only as the
    // bytes come in. The 204 row expects a body that is present but empty, which is not the same
    // as no body.
    const struct
    {
        const char* what;
        LoopbackHttpServer::Reply reply;
        bool delivered;
    } cases[] = {
        { "200", { 200, manifestWith ("2.0") }, true },
        { "204 without a body", { 204, "" }, true },
        { "404 with a manifest", { 404, manifestWith ("2.0") }, false },
        { "500 with a manifest", { 500, manifestWith ("2.0") }, false },
        { "redirect without Location", { 302, manifestWith ("2.0") }, false },
        { "exactly the limit, unannounced", LoopbackHttpServer::Reply (200, std::string (limit, ' ')).withoutLength(), true },
        { "over the limit, announced", { 200, std::string (limit + 1, ' ') }, false },
        { "over the limit, unannounced", LoopbackHttpServer::Reply (200, std::string (limit + 1, ' ')).withoutLength(), false },
        { "a body that is not UTF-8", { 200, "{\"products\": \"\xce\xd1\"}" }, false },
    };

    for (const auto& c : cases)
    {
        LoopbackHttpServer server;
        server.setReply ("/products.json", c.reply);

        const auto body = fetchFrom (server);

        EXPECT_EQ (body.has_value(), c.delivered) << c.what;

        if (body.has_value())
        {
            // length() counts characters, not bytes; the two agree because the delivered bodies
            // here are all ASCII.
            EXPECT_EQ ((size_t) body->length(), c.reply.body.size()) << c.what;
        }
    }
}

TEST (ManifestDownload, ReadsABodyAsUtf8AndRefusesBytesThatAreNotWellFormed)
{
    // A null text means the bytes must be refused, while "" means they decode to an empty string.
    // A byte-order mark is accepted but does not appear in the text.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* text;
    } cases[] = {
        { "ASCII", R"({"a": "1.0"})", R"({"a": "1.0"})" },
        { "with a byte-order mark", "\xef\xbb\xbf{}", "{}" },
        { "two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5" },
        { "empty", "", "" },
        // The framework's own check lets these through, and its strings then run past their ends.
        { "a lead byte before a lead byte", "\xce\xd1", nullptr },
        { "a four-byte lead with wrong tails", "\xf1\xcf\xd1\xcf", nullptr },
        { "a sequence cut short at the end", "ab\xe2\x82", nullptr },
        { "a stray continuation byte", "\x80", nullptr },
        { "an overlong slash", "\xc0\xaf", nullptr },
        { "an overlong three-byte form", "\xe0\x80\xaf", nullptr },
        { "a surrogate", "\xed\xa0\x80", nullptr },
        { "above U+10FFFF", "\xf4\x90\x80\x80", nullptr },
        { "Latin-1", "caf\xe9", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto text = ManifestDownload::decodeBody (c.bytes.data(), c.bytes.size());
        // Stops the test on a mismatch, because a text where none was expected would have
        // std::string built from a null pointer below.
        ASSERT_EQ (text.has_value(), c.text != nullptr) << c.what;
        if (text)
        {
            EXPECT_EQ (text->toStdString(), std::string (c.text)) << c.what;
        }
    }
}

TEST (ManifestDownload, FollowsAtMostFourRedirectsAndOnlyToPermittedAddresses)
{
    LoopbackHttpServer server;
    server.setReply ("/final.json", { 200, manifestWith ("2.0") });

    // /r1 -> /r2 -> ... -> /rN -> /final.json, with relative and absolute Locations mixed.
    for (int i = 1; i <= 5; ++i)
    {
        // Starting at /r2 the chain takes the redirects of /r2, /r3, /r4 and /r5, which makes
        // four; starting at /r1 adds a fifth. Even steps send an absolute Location, odd ones a
        // relative one.
        const auto next = i == 5 ? std::string ("/final.json") : "/r" + std::to_string (i + 1);
        const auto location = i % 2 == 0 ? server.getBaseAddress().toStdString() + next : next;
        server.setReply ("/r" + std::to_string (i), { 302, "", location });
    }

    EXPECT_TRUE (fetchFrom (server, "/r2").has_value()) << "four redirects";
    EXPECT_FALSE (fetchFrom (server, "/r1").has_value()) << "five redirects";

    // A redirect off the permitted addresses is not followed at all.
    const auto before = server.getRequests().size();
    // Points back at this same server under a name the rule refuses, so a redirect followed by
    // mistake could fetch a good manifest.
    server.setReply ("/leave.json", { 301, "", "http://localhost:" + std::to_string (server.getPort()) + "/final.json" });

    EXPECT_FALSE (fetchFrom (server, "/leave.json").has_value());
    // Just the request for /leave.json itself was added; an empty result alone would not show that
    // the target was left uncontacted.
    EXPECT_EQ (server.getRequests().size(), before + 1);
}

TEST (ManifestDownload, CancelEndsAFetchThatWouldNeverEnd)
{
    for (auto mode : { LoopbackHttpServer::Reply::Mode::silent, LoopbackHttpServer::Reply::Mode::trickle })
    {
        LoopbackHttpServer server;
        server.setReply ("/products.json", LoopbackHttpServer::Reply().in (mode));

        // Permits every address, as only the ending of the fetch matters here.
        ManifestDownload download ([] (const juce::URL&) { return true; });
        std::thread canceller (
            [&]
            {
                // Waits until the server has the request, then a little longer, so that the cancel
                // meets a fetch already waiting for its answer and not one yet to start.
                server.waitForRequests (1, 5000);
                juce::Thread::sleep (300);
                download.cancel();
            });

        const auto start = juce::Time::getMillisecondCounter();
        const auto body = download.fetch (juce::URL (server.getBaseAddress() + "/products.json"));
        const auto elapsedMs = juce::Time::getMillisecondCounter() - start;
        // Joined before the checks and before the download and server it refers to go out of
        // scope.
        canceller.join();

        EXPECT_FALSE (body.has_value());
        // The time includes the canceller's 300 ms, which leaves about 2.5 s for the cancel to
        // take effect.
        EXPECT_LT (elapsedMs, 2800u) << (mode == LoopbackHttpServer::Reply::Mode::silent ? "silent" : "trickle");

        // Once cancelled it stays cancelled.
        EXPECT_FALSE (download.fetch (juce::URL (server.getBaseAddress() + "/products.json")).has_value());
    }
}
