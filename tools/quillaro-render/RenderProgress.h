#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// What a render reports while it runs: its length once known, then how much of
// it is done. The terminal's bar shows one file; a batch adds up its files.
class RenderProgress
{
public:
    virtual ~RenderProgress() = default;

    virtual void start (const juce::String& label, double totalAudioSeconds) = 0;
    virtual void update (double doneAudioSeconds) = 0;
    virtual void finish() = 0;
};
} // namespace quillaro
