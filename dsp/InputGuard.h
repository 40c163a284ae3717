#pragma once

#include <cstdint>
#include <cstring>

namespace quillaro
{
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
    // zero with the sign, as the arithmetic would take it anyway. Anything else passes.
    static float guard (float x) noexcept
    {
        // On the bit pattern every case is an integer comparison, which needs no care
        // for NaN and lets the compiler check four samples at once.
        const std::int32_t bits = bitsOf (x);
        const std::int32_t sign = bits & signBit;
        const std::int32_t magnitude = bits & ~signBit;
        std::int32_t guarded = choose (magnitude > largestBits, sign | largestBits, bits);
        guarded = choose (magnitude < smallestNormalBits, sign, guarded);
        guarded = choose (magnitude >= infinityBits, 0, guarded);
        return floatOf (guarded);
    }

    static void process (float* samples, int numSamples) noexcept
    {
        for (int n = 0; n < numSamples; ++n)
            samples[n] = guard (samples[n]);
    }

private:
    static constexpr std::int32_t signBit = INT32_MIN;
    static constexpr std::int32_t largestBits = 0x4f800000; // 2^32
    static constexpr std::int32_t smallestNormalBits = 0x00800000;
    static constexpr std::int32_t infinityBits = 0x7f800000;

    static std::int32_t bitsOf (float x) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    static float floatOf (std::int32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    // Without a branch, so that the loop above vectorises.
    static std::int32_t choose (bool condition, std::int32_t ifTrue, std::int32_t ifFalse) noexcept
    {
        const std::int32_t mask = -static_cast<std::int32_t> (condition);
        return (ifTrue & mask) | (ifFalse & ~mask);
    }
};
} // namespace quillaro
