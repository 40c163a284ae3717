/*
 * Decides from a manifest's text whether it names a higher version than the running build. The
 * text is parsed as JSON, the product's entry is looked up by key and then by its name field, and
 * the version found is split into numbers that are compared from left to right. A manifest without
 * a usable entry yields an empty version, which counts as not newer.
 */
#include "update/VersionCheck.h"

#include <limits>

namespace quillaro
{
namespace
{
juce::String versionOfEntry (const juce::var& entry)
{
    if (! entry.isObject())
        return {};

    const auto& version = entry["latest_version"];

    // A manifest written by hand may carry 1.1 as a number; its text is the version.
    if (version.isString() || version.isInt() || version.isInt64() || version.isDouble())
        return version.toString().trim();

    return {};
}

int digitsAsNumber (const juce::String& part)
{
    auto digits = part.retainCharacters ("0123456789");

    // Leading zeros go so that the length counts only digits that matter: "000000000012" is 12,
    // not a saturated value.
    while (digits.startsWithChar ('0'))
        digits = digits.substring (1);

    // A part longer than any real version number must not wrap round into a small or
    // negative one and so flip the comparison; it saturates instead.
    constexpr auto largest = std::numeric_limits<int>::max();

    if (digits.length() > 10)
        return largest;

    // At most ten digits remain, which fit in 64 bits, so the clamp sees the true value; no digits
    // at all gives 0.
    return (int) juce::jmin ((juce::int64) largest, digits.getLargeIntValue());
}
} // namespace

juce::String extractLatestVersion (const juce::var& manifest)
{
    if (! manifest.isObject())
        return {};

    const auto& products = manifest["products"];
    auto* productSet = products.getDynamicObject();

    if (! products.isObject() || productSet == nullptr)
        return {};

    for (auto* key : { "quillaro", "Quillaro" })
    {
        const auto version = versionOfEntry (products[key]);

        // An entry without a usable version does not end the search; the next key, then the search
        // by name, still gets its turn.
        if (version.isNotEmpty())
            return version;
    }

    for (const auto& member : productSet->getProperties())
    {
        const auto& name = member.value["name"];

        if (! member.value.isObject() || ! name.isString() || name.toString() != "Quillaro")
            continue;

        const auto version = versionOfEntry (member.value);

        if (version.isNotEmpty())
            return version;
    }

    return {};
}

juce::Array<int> parseVersionNumbers (const juce::String& version)
{
    juce::StringArray parts;
    parts.addTokens (version, ".-", "");

    juce::Array<int> numbers;

    for (const auto& part : parts)
        numbers.add (digitsAsNumber (part));

    return numbers;
}

bool isNewerVersion (const juce::Array<int>& current, const juce::Array<int>& published)
{
    const auto length = juce::jmax (current.size(), published.size());

    for (int i = 0; i < length; ++i)
    {
        const auto c = current[i]; // out of range reads as 0
        const auto p = published[i];

        // The first difference decides, as numbers and not as text: 1.9 against 1.10 compares 9
        // with 10 and gives true.
        if (c != p)
            return c < p;
    }

    return false;
}

bool manifestAnnouncesNewerVersion (const juce::String& manifestBody)
{
    const auto published = extractLatestVersion (juce::JSON::parse (manifestBody));

    if (published.isEmpty())
        return false;

    return isNewerVersion (parseVersionNumbers (JucePlugin_VersionString), parseVersionNumbers (published));
}
} // namespace quillaro
