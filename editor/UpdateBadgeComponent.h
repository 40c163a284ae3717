#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillaro
{
// The red dot on the title link that says a newer version is published.
// It never takes clicks: they fall through to the link underneath.
class UpdateBadgeComponent : public juce::Component
{
public:
    void paint (juce::Graphics& g) override;
};
} // namespace quillaro
