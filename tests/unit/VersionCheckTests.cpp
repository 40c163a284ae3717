/*
 * Follows a published version from manifest text to a yes or no. The tests take the steps one at a
 * time: splitting a version into numbers, comparing two such lists, and picking the version out of
 * parsed JSON. The last test hands over a whole response body and checks only the final decision.
 */
#include "update/VersionCheck.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillaro;

namespace
{
// Copies the parsed numbers into a std::vector, so they compare directly with the expected lists
// in the table.
std::vector<int> numbers (const juce::String& version)
{
    const auto parsed = parseVersionNumbers (version);
    return { parsed.begin(), parsed.end() };
}

juce::Array<int> array (std::initializer_list<int> values) { return juce::Array<int> (values); }
} // namespace

TEST (VersionCheck, ParsesEveryPartToItsDigits)
{
    // Dots and hyphens separate parts, and within a part only the digits count. "2.0b3" splits
    // into "2" and "0b3", whose digits 03 give 3, while "beta" has no digits and gives 0.
    // 4294967297 is 2^32 + 1, so a parser that wrapped at 32 bits would return 1 for it.
    const struct
    {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        { "1.0.0", { 1, 0, 0 } },
        { "ver2.1", { 2, 1 } },
        { "1.2.0-beta", { 1, 2, 0, 0 } },
        { "1.0.0-rc1", { 1, 0, 0, 1 } },
        { "2.0b3", { 2, 3 } },
        { "1..2", { 1, 0, 2 } }, // adjacent separators give an empty part
        { "-1", { 0, 1 } },      // a leading '-' separates, it is no sign
        { "beta", { 0 } },
        { "007.010", { 7, 10 } },
        { "1.99999999999999999999", { 1, 2147483647 } }, // saturates, never wraps
        { "1.4294967297", { 1, 2147483647 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (numbers (c.text), c.expected) << c.text;
}

TEST (VersionCheck, ComparesAgainstTheRunningVersion)
{
    const auto running = parseVersionNumbers ("1.0.0");

    const struct
    {
        const char* published;
        bool newer;
    } cases[] = {
        { "1.0", false },     { "1.0.0", false },  { "0.9.9", false },    { "0.99", false },
        { "1.0.0.0", false }, { "beta", false },   { "1.0.1", true },     { "1.1", true },
        { "2", true },        { "1.0.0.1", true }, { "1.0.0-rc1", true }, { "1.0.99999999999", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (running, parseVersionNumbers (c.published)), c.newer) << c.published;

    // The first difference decides, whichever side is longer.
    EXPECT_FALSE (isNewerVersion (array ({ 2, 0 }), array ({ 1, 9, 9 })));
    // The running version is the first argument and the published one the second, so swapping them
    // would turn this result round.
    EXPECT_TRUE (isNewerVersion (array ({ 1, 9, 9 }), array ({ 2 })));
    // Two lists without numbers are equal, and equal is not newer.
    EXPECT_FALSE (isNewerVersion ({}, {}));
}

TEST (VersionCheck, FindsThePublishedVersionInLookUpOrder)
{
    // Candidates are tried as the key "quillaro", then the key "Quillaro", then entries whose name
    // is "Quillaro". Among name matches the first in the manifest wins, not the highest: "a" with
    // 2.0 is taken before "b" with 4.0. The version found is trimmed, so " 1.2 " gives "1.2" and
    // one made only of spaces counts as missing.
    const struct
    {
        const char* manifest;
        const char* expected;
    } cases[] = {
        // The lower-case key wins over the upper-case key and over a name match.
        { R"({"products": {"other": {"name": "Quillaro", "latest_version": "3.0"},
                           "Quillaro": {"latest_version": "2.0"},
                           "quillaro": {"latest_version": "1.0.1"}}})",
          "1.0.1" },
        { R"({"products": {"other": {"name": "Quillaro", "latest_version": "3.0"},
                           "Quillaro": {"latest_version": " 1.2 "}}})",
          "1.2" },
        { R"({"products": {"a": {"name": "Quillaro", "latest_version": "2.0"},
                           "b": {"name": "Quillaro", "latest_version": "4.0"}}})",
          "2.0" },
        // An empty or missing version falls through to the next candidate.
        { R"({"products": {"quillaro": {"latest_version": "  "},
                           "Quillaro": {"latest_version": "1.1"}}})",
          "1.1" },
        { R"({"products": {"quillaro": {},
                           "a": {"name": "Quillaro", "latest_version": ""},
                           "b": {"name": "Quillaro", "latest_version": "5"}}})",
          "5" },
        // A number stands for its text.
        { R"({"products": {"quillaro": {"latest_version": 2}}})", "2" },
        { R"({"products": {"quillaro": {"latest_version": 1.5}}})", "1.5" },
        // The name must match exactly: case-sensitive, not trimmed.
        { R"({"products": {"a": {"name": "quillaro", "latest_version": "2.0"}}})", "" },
        { R"({"products": {"a": {"name": "Quillaro ", "latest_version": "2.0"}}})", "" },
        // Anything else in the wrong shape yields no version.
        { R"({"products": {"quillaro": {"latest_version": true}}})", "" },
        { R"({"products": {"quillaro": {"latest_version": ["2.0"]}}})", "" },
        { R"({"products": {"quillaro": "2.0"}})", "" },
        { R"({"products": [{"name": "Quillaro", "latest_version": "2.0"}]})", "" },
        { R"({"quillaro": {"latest_version": "2.0"}})", "" },
        { R"([{"products": {"quillaro": {"latest_version": "2.0"}}}])", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (extractLatestVersion (juce::JSON::parse (c.manifest)), juce::String (c.expected)) << c.manifest;
}

TEST (VersionCheck, DecidesOnAWholeManifestBody)
{
    // No running version is passed in, so these two results depend on the one the function uses
    // itself: it must be at least 1.0.0 and below 1.0.1. Raising it to 1.0.1 or beyond makes this
    // line fail.
    EXPECT_TRUE (manifestAnnouncesNewerVersion (R"({"products": {"quillaro": {"latest_version": "1.0.1"}}})"));
    EXPECT_FALSE (manifestAnnouncesNewerVersion (R"({"products": {"quillaro": {"latest_version": "1.0.0"}}})"));
    // A body that is not JSON gives a plain false, the same answer as a manifest with nothing
    // newer.
    EXPECT_FALSE (manifestAnnouncesNewerVersion ("<html>not a manifest</html>"));
    EXPECT_FALSE (manifestAnnouncesNewerVersion (""));
}
