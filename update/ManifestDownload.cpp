/*
 * Fetches one small text body over HTTP and follows redirects itself. fetch loops over addresses:
 * each must pass the permission check, then askOnce makes one request and hands back either the
 * body or the next address through the same string. resolveRedirect turns a Location header into
 * that next address, while readBody collects the bytes under a size limit before decodeBody checks
 * them as UTF-8. The stream lives on the fetching thread's stack; cancel reaches it from another
 * thread through activeStream, and lock guards that pointer and the cancelled flag.
 */
#include "update/ManifestDownload.h"

#include "processor/StrictUtf8.h"

namespace quillaro
{
namespace
{
bool isRedirectStatus (int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

struct AddressParts
{
    juce::String scheme, authority, path;
};

// Splits "scheme://authority/path?query#fragment"; query and fragment are dropped.
AddressParts splitAddress (const juce::String& address)
{
    // Without "://" the whole text lands in scheme and the other parts stay empty, which
    // isPermittedSiteAddress refuses.
    AddressParts parts;
    parts.scheme = address.upToFirstOccurrenceOf ("://", false, false);
    const auto rest = address.fromFirstOccurrenceOf ("://", false, false);
    parts.authority = rest.initialSectionNotContaining ("/?#");
    parts.path = rest.substring (parts.authority.length()).initialSectionNotContaining ("?#");
    return parts;
}

bool hasScheme (const juce::String& reference)
{
    // A colon after the first slash, question mark or hash is part of the path, query or fragment:
    // in "/a:b" the slash at 0 comes before the colon at 2, so there is no scheme.
    const auto colon = reference.indexOfChar (':');
    const auto firstDelimiter = reference.indexOfAnyOf ("/?#");

    return colon > 0 && (firstDelimiter < 0 || colon < firstDelimiter)
        && reference.substring (0, colon).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-");
}
} // namespace

ManifestDownload::ManifestDownload (AddressCheck isPermittedAddress) : isPermitted (std::move (isPermittedAddress)) {}

std::optional<juce::String> ManifestDownload::fetch (const juce::URL& first)
{
    auto address = first.toString (true);

    // The first ask plus at most maxRedirects more.
    for (int ask = 0; ask <= maxRedirects; ++ask)
    {
        if (! isPermitted (juce::URL (address)))
            return std::nullopt;

        juce::String result;

        switch (askOnce (address, result))
        {
            case Outcome::body:
                return result;
            case Outcome::redirect:
                address = result;
                break;
            case Outcome::failed:
                return std::nullopt;
        }
    }

    // Reached when the fifth answer, with maxRedirects at 4, is yet another redirect.
    return std::nullopt;
}

void ManifestDownload::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;

    // Holding the lock during this call keeps askOnce from clearing the pointer and destroying its
    // stream meanwhile.
    if (activeStream != nullptr)
        activeStream->cancel();
}

bool ManifestDownload::isCancelled() const
{
    const juce::ScopedLock sl (lock);
    return cancelled;
}

ManifestDownload::Outcome ManifestDownload::askOnce (const juce::String& address, juce::String& bodyOrLocation)
{
    // A plain GET: no parameters, no extra headers, no cookies.
    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (connectionTimeoutMs);
    stream.withNumRedirectsToFollow (0);

    {
        const juce::ScopedLock sl (lock);

        // The flag test and the pointer hand-over share one lock, so a cancel either came earlier
        // and is seen here or comes later and finds the stream.
        if (cancelled)
            return Outcome::failed;

        activeStream = &stream;
    }

    // Declared after the stream, so a canceller lets go of it before it is destroyed.
    const juce::ScopeGuard forgetStream { [this]
                                          {
                                              const juce::ScopedLock sl (lock);
                                              activeStream = nullptr;
                                          } };

    const auto connected = stream.connect (nullptr);
    const auto status = stream.getStatusCode();

    if (! connected || stream.isError() || isCancelled())
        return Outcome::failed;

    if (isRedirectStatus (status))
    {
        bodyOrLocation = resolveRedirect (address, stream.getResponseHeaders()["Location"]);
        return bodyOrLocation.isNotEmpty() ? Outcome::redirect : Outcome::failed;
    }

    if (status != 0 && (status < 200 || status > 299))
        return Outcome::failed;

    return readBody (stream, bodyOrLocation) ? Outcome::body : Outcome::failed;
}

bool ManifestDownload::readBody (juce::WebInputStream& stream, juce::String& body)
{
    // An unknown length is reported as -1 and passes, so the loop below counts the bytes as well.
    if (stream.getTotalLength() > maxBodyBytes)
        return false;

    juce::MemoryBlock data;
    constexpr int chunkBytes = 16384;
    juce::HeapBlock<char> chunk (chunkBytes);

    for (;;)
    {
        const auto numRead = stream.read (chunk.get(), chunkBytes);

        if (numRead <= 0)
            break;

        // No real manifest comes near this; reading stops rather than fill memory.
        if (data.getSize() + (size_t) numRead > (size_t) maxBodyBytes)
            return false;

        data.append (chunk.get(), (size_t) numRead);
    }

    // A cancelled or broken transfer leaves a truncated body that must not be read.
    if (stream.isError() || isCancelled())
        return false;

    const auto text = decodeBody (data.getData(), data.getSize());
    if (! text)
        return false;

    body = *text;
    return true;
}

std::optional<juce::String> ManifestDownload::decodeBody (const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    // The size test comes first because the mark check reads three bytes.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }
    // An empty body is a valid answer, distinct from the nullopt for malformed bytes.
    if (size == 0)
        return juce::String();
    if (! isStrictUtf8 (bytes, size))
        return std::nullopt;
    return juce::String::fromUTF8 (bytes, (int) size);
}

bool ManifestDownload::isPermittedSiteAddress (const juce::URL& address, bool allowLoopbackHttp)
{
    const auto parts = splitAddress (address.toString (true));
    // An authority without a colon is kept whole; ":443" leaves an empty host, which is refused
    // even under https.
    const auto host = parts.authority.upToLastOccurrenceOf (":", false, false);

    if (parts.scheme.equalsIgnoreCase ("https"))
        return host.isNotEmpty();

    if (! allowLoopbackHttp || ! parts.scheme.equalsIgnoreCase ("http"))
        return false;

    if (parts.authority == "127.0.0.1")
        return true;

    // The search finds the text anywhere, so startsWith ties it to the front; the digits-only test
    // refuses anything after the port, such as "80@host".
    const auto port = parts.authority.fromFirstOccurrenceOf ("127.0.0.1:", false, false);
    return parts.authority.startsWith ("127.0.0.1:") && port.isNotEmpty() && port.containsOnly ("0123456789");
}

juce::String ManifestDownload::resolveRedirect (const juce::String& from, const juce::String& location)
{
    const auto target = location.trim();

    if (target.isEmpty())
        return {};

    if (hasScheme (target))
        return target;

    const auto base = splitAddress (from);

    // Must come before the single-slash case, which would also match "//" and append the new host
    // to the old authority.
    if (target.startsWith ("//"))
        return base.scheme + ":" + target;

    if (target.startsWithChar ('/'))
        return base.scheme + "://" + base.authority + target;

    // Keeps the path through its last slash: from "/a/b.json" the directory is "/a/", so "c.json"
    // leads to "/a/c.json".
    const auto directory = base.path.isEmpty() ? juce::String ("/") : base.path.upToLastOccurrenceOf ("/", true, false);
    return base.scheme + "://" + base.authority + directory + target;
}
} // namespace quillaro
