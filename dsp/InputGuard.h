#pragma once

#include <cmath>
#include <limits>

// A host hands over whatever the plug-ins before this one produced: NaN, infinity, or
// finite values so large that products in the path overflow. Any of them would stay in
// the ring and the followers and turn every later sample into NaN. Each input sample
// therefore passes this guard before anything else sees it.
class InputGuard
{
public:
    // 2^32 is +192 dBFS, far beyond any signal. The path stays finite up to about 1e21
    // at the most extreme settings, held or as a single spike: its largest products
    // multiply two quantities that each grow with the input, so a square of the input
    // times the gains must stay below 3.4e38. The bound leaves a factor of more than 1e11.
    static constexpr float largestSample = 4294967296.0f;

    // Not finite: silence. Finite beyond the bound: the bound, with the sign. Denormal:
    // zero, as the arithmetic would take it anyway.
    static float guard (float x) noexcept
    {
        const float magnitude = std::abs (x);
        if (magnitude <= largestSample)
            return magnitude >= std::numeric_limits<float>::min() ? x : x * 0.0f;
        return magnitude <= std::numeric_limits<float>::max() ? std::copysign (largestSample, x) : 0.0f;
    }

    static void process (float* samples, int numSamples) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
            samples[n] = guard (samples[n]);
    }
};
