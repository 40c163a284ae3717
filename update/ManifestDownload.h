#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace quillaro
{
// One GET of the update manifest, with every part of it bounded: the connection
// time-out, the number of redirects, the size of the body, and - through cancel(),
// called from another thread - its total duration.
//
// Redirects are followed here rather than by the network layer so that every
// address asked, not only the first, must pass the address check: a redirect
// cannot take the request off https.
class ManifestDownload
{
public:
    static constexpr int connectionTimeoutMs = 3000;
    static constexpr int maxRedirects = 4;
    static constexpr int maxBodyBytes = 1 << 20;

    using AddressCheck = std::function<bool (const juce::URL&)>;

    explicit ManifestDownload (AddressCheck isPermittedAddress);

    // Blocks until the answer is complete, has failed or was cancelled. Gives the body
    // of a 2xx answer (or of a status 0, which some transports report for a plain
    // success), and nothing for any other outcome.
    std::optional<juce::String> fetch (const juce::URL& address);

    // Safe from any thread, any number of times: the running fetch returns soon
    // after with nothing, and a later one does not start.
    void cancel();

    // https:// with a host is always permitted; http:// only on 127.0.0.1, and only
    // when loopback is allowed (a test build).
    static bool isPermittedSiteAddress (const juce::URL& address, bool allowLoopbackHttp);

    // Where a redirect leads: Location taken as absolute, scheme-relative,
    // host-relative or path-relative to the address that answered. Empty when
    // there is nowhere to go.
    static juce::String resolveRedirect (const juce::String& from, const juce::String& location);

    // A body as text: UTF-8, as JSON is, with or without a byte-order mark. Nothing for
    // bytes that are not well-formed UTF-8; such a body is no manifest.
    static std::optional<juce::String> decodeBody (const void* data, size_t size);

private:
    enum class Outcome
    {
        body,
        redirect,
        failed
    };

    Outcome askOnce (const juce::String& address, juce::String& bodyOrLocation);
    bool readBody (juce::WebInputStream& stream, juce::String& body);
    bool isCancelled() const;

    AddressCheck isPermitted;

    // Guards the hand-over of the live stream between the fetching thread and a
    // canceller; held only for pointer updates and the cancel call itself.
    mutable juce::CriticalSection lock;
    juce::WebInputStream* activeStream = nullptr;
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (ManifestDownload)
};
} // namespace quillaro
