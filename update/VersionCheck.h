#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// Reading the update manifest and comparing version numbers. Pure functions, so
// they can run on the check's own thread and be tested without a network.

// The published version of this product in a parsed manifest, trimmed, or an
// empty string when the manifest names none.
juce::String extractLatestVersion (const juce::var& manifest);

// "1.2.0-rc1" -> 1, 2, 0, 1: one number per part between '.' and '-', made of that
// part's digits only (0 for a part without digits).
juce::Array<int> parseVersionNumbers (const juce::String& version);

// True when the published numbers are higher at the first position where the
// two differ; missing positions count as 0.
bool isNewerVersion (const juce::Array<int>& current, const juce::Array<int>& published);

// The whole decision for one manifest body: does it announce a version newer
// than the running one? A body that is not a manifest announces nothing.
bool manifestAnnouncesNewerVersion (const juce::String& manifestBody);
} // namespace quillaro
