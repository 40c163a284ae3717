#pragma once

#include "QuillaroSite.h"

#include <juce_core/juce_core.h>

namespace quillaro
{
// Addresses on the maker's site. The base comes from the build setting
// QUILLARO_SITE_URL, so the title link and the update check always agree.
inline juce::String siteBaseUrl() { return QUILLARO_SITE_URL; }

inline juce::String releaseNotesUrl() { return siteBaseUrl() + "/support/quillaro/#release-notes"; }

inline juce::String manifestUrl() { return siteBaseUrl() + "/products.json"; }
} // namespace quillaro
