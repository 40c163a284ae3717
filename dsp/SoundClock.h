#pragma once

#include "dsp/StereoFloat.h"

#include <juce_core/juce_core.h>

namespace quillaro
{
// How long the input's sound has been going, in samples: since its first sample after a
// silence of at least quietSamples, or since the start. A clock that runs on the input,
// not on what a stage happens to have heard of it, so that whatever the delay that a
// stage hears the sound at, and however that delay came about, the same sound reads the
// same time.
class SoundClock
{
public:
    // The silence after which a sound starts anew.
    void prepare (int quietSamples) noexcept
    {
        quiet = quietSamples;
        reset();
    }

    // Nothing heard: the next sound starts the clock.
    void reset() noexcept
    {
        age = 0;
        quietFor = quiet;
    }

    // Hears a chunk of the input (with one channel, its left); gives the clock at the
    // chunk's first sample, which is negative where the sound starts within the chunk.
    long long hear (const StereoFloat* input, int length, bool stereo) noexcept
    {
        long long first = age;
        for (int n = 0; n < length; ++n)
        {
            const bool sounding = ! juce::exactlyEqual (input[n].left(), 0.0f)
                                  || (stereo && ! juce::exactlyEqual (input[n].right(), 0.0f));
            if (! sounding)
            {
                quietFor = quietFor < quiet ? quietFor + 1 : quiet;
                continue;
            }
            if (quietFor >= quiet)
                first = -n;
            quietFor = 0;
        }
        age = first + length;
        return first;
    }

private:
    int quiet = 1;
    int quietFor = 1;
    long long age = 0; // at the next chunk's first sample
};
} // namespace quillaro
