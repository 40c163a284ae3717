// Reads any bytes as an update manifest, and as two version strings (split at the
// first line break) whose comparison must be a strict order: never newer than itself,
// never newer both ways, and newer exactly when the numbers differ in its favour.
#include "FuzzSupport.h"

#include "update/ManifestDownload.h"
#include "update/VersionCheck.h"

using namespace quillaro;

namespace
{
// Positions that parse to the same numbers, with missing ones read as 0.
bool sameNumbers (const juce::Array<int>& a, const juce::Array<int>& b)
{
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

void checkComparison (const juce::String& a, const juce::String& b)
{
    const auto numbersA = parseVersionNumbers (a);
    const auto numbersB = parseVersionNumbers (b);

    for (const auto& numbers : { numbersA, numbersB })
        for (int n : numbers)
            fuzz_support::require (n >= 0, "a version part parsed as a negative number");

    const bool aThenB = isNewerVersion (numbersA, numbersB);
    const bool bThenA = isNewerVersion (numbersB, numbersA);
    fuzz_support::require (! isNewerVersion (numbersA, numbersA), "a version is newer than itself");
    fuzz_support::require (! (aThenB && bThenA), "two versions are each newer than the other");
    fuzz_support::require ((aThenB || bThenA) != sameNumbers (numbersA, numbersB),
                           "two different versions are not ordered, or two equal ones are");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A downloaded body becomes text this way, or is refused.
    const auto decoded = ManifestDownload::decodeBody (data, juce::jmin (size, (size_t) ManifestDownload::maxBodyBytes));
    if (! decoded)
        return 0;
    const auto& text = *decoded;

    // The whole decision, as the check makes it for a downloaded body.
    const bool announced = manifestAnnouncesNewerVersion (text);
    const auto published = extractLatestVersion (juce::JSON::parse (text));
    fuzz_support::require (published == published.trim(), "the published version is not trimmed");
    fuzz_support::require (! announced || published.isNotEmpty(), "a manifest without a version announced one");
    if (published.isNotEmpty())
        checkComparison (JucePlugin_VersionString, published);

    checkComparison (text.upToFirstOccurrenceOf ("\n", false, false), text.fromFirstOccurrenceOf ("\n", false, false));
    return 0;
}
