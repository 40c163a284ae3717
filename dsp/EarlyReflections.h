#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/DelayRing.h"
#include "dsp/DirectPath.h"
#include "dsp/LaneBlock.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"
#include "dsp/SideBySide.h"
#include "dsp/Smoothing.h"
#include "dsp/StereoFloat.h"

#include <cmath>

#include <juce_core/juce_core.h>

namespace quillaro
{
// The room's early reflections: eight taps 4.8 to 40 ms behind the arrival, each mixed
// with a slightly later read of the opposite channel, darkened by two low-pass stages,
// weighted, ducked on onsets and softly limited against the recent direct peak. Both
// channels run at once.
class EarlyReflections
{
public:
    static constexpr int numTaps = 8;
    static constexpr int numReads = 2 * numTaps;

    struct Coefficients
    {
        // Per tap and channel, at [2 * tap + channel]; the left channel's taps come
        // slightly earlier, the right's later.
        alignas (16) float tapDelay[numReads];
        alignas (16) float crossDelay[numReads];
        alignas (16) float tapWeight[numReads];
        float crossMix; // share of the opposite channel in each tap
        float ownMix;   // 1 - crossMix
        float erCoeff;
        float darkShare;   // share of the second, darker low-pass stage
        float brightShare; // 1 - darkShare
        float reflectionLevel;
        float duckScale;
        float reflectionCeiling;
        float reflectionFloor;
        float reflectionLowCoeff;

        // Delays come out limited to what the ring holds.
        static Coefficients make (const MoveTargets& targets, const SharedBlockValues& shared, const RateCoefficients& rate,
                                  const DelayRing& ring) noexcept;

        // The share of the way from one set to another, value by value.
        static Coefficients between (const Coefficients& from, const Coefficients& to, float share) noexcept;
    };

    void reset() noexcept { state = {}; }

    // The limited room plus the direct sample, for length samples already written into
    // the ring from its write position on, with the direct path's results for them.
    template <bool lanePasses>
    void process (const DelayRing& ring, const DirectPath::Output* direct, int length, const Coefficients& c,
                  StereoFloat* out) noexcept;

    // process without lane passes, as steps that a caller can run in runs of its own
    // (see sideBySide): readRun makes the reads of length samples; then, for each sample
    // n of them, tapStep, and outputStep with the direct path's result for it, each
    // step's run over the samples before the next step's.
    forcedinline void readRun (const DelayRing& ring, int length, const Coefficients& c) noexcept
    {
        ring.readAlternatingRun<numReads> (0, c.tapDelay, length, ownTaps);
        ring.readAlternatingRun<numReads> (1, c.crossDelay, length, crossTaps);
    }
    forcedinline void tapStep (int n, const Coefficients& c) noexcept
    {
        sumChunk[n] = followTaps (ownTaps + n * numReads, crossTaps + n * numReads, c);
    }
    forcedinline StereoFloat outputStep (int n, const DirectPath::Output& direct, const Coefficients& c) noexcept
    {
        return finish (limitedOf (sumChunk[n], direct.blurDiff, direct.peak, c), direct.direct, c);
    }

    // outputStep where the taps are not heard (reflectionLevel 0, as in every space but
    // the first): only the last low-pass runs on, and neither readRun nor tapStep is needed.
    forcedinline StereoFloat silentOutputStep (const DirectPath::Output& direct, const Coefficients& c) noexcept
    {
        return finish (StereoFloat (0.0f), direct.direct, c);
    }
    static bool isSilent (const Coefficients& c) noexcept { return juce::exactlyEqual (c.reflectionLevel, 0.0f); }

    // One sample at the ring's write position. The ring must be prepared.
    StereoFloat process (const DelayRing& ring, const DirectPath::Output& direct, const Coefficients& c) noexcept;

    // One sample with its reads of the ring already made: own and cross hold numReads
    // values each, laid out as the coefficients' delays.
    StereoFloat process (const float* own, const float* cross, const DirectPath::Output& direct, const Coefficients& c) noexcept;

private:
    // One sample splits into the taps' recurrences with their sum, the limiter's
    // arithmetic on it, which a chunk with lane passes does for all of its samples at
    // once (V is StereoFloat or a block of lanes, with the same bits), and the last
    // low-pass.
    StereoFloat followTaps (const float* own, const float* cross, const Coefficients& c) noexcept;
    template <typename V>
    static V limitedOf (V tapSum, V blurDiff, V directPeak, const Coefficients& c) noexcept;
    StereoFloat finish (StereoFloat limited, StereoFloat direct, const Coefficients& c) noexcept;

    // Per tap and channel, laid out as the coefficients.
    struct State
    {
        alignas (16) float erState1[numReads] {};
        alignas (16) float erState2[numReads] {};
        StereoFloat reflectionLowState;
    };

    State state;
    // A chunk's reads of the ring, sample after sample.
    alignas (16) float ownTaps[chunkLength * numReads];
    alignas (16) float crossTaps[chunkLength * numReads];
    // Both channels of sample n at 2n: the taps' sum, then the limited reflections.
    alignas (64) float sumLanes[2 * chunkLength] {};
    alignas (64) float blurDiffLanes[2 * chunkLength] {};
    alignas (64) float peakLanes[2 * chunkLength] {};
    StereoFloat sumChunk[chunkLength]; // the taps' sum, sample after sample
};

template <bool lanePasses>
forcedinline void EarlyReflections::process (const DelayRing& ring, const DirectPath::Output* direct, int length,
                                             const Coefficients& c, StereoFloat* out) noexcept
{
    readRun (ring, length, c);
    if constexpr (! lanePasses)
    {
        sideBySide (length, [&] (int n) { tapStep (n, c); });
        sideBySide (length, [&] (int n) { out[n] = outputStep (n, direct[n], c); });
        return;
    }
    for (int n = 0; n < length; ++n)
    {
        followTaps (ownTaps + n * numReads, crossTaps + n * numReads, c).storePair (sumLanes + 2 * n);
        direct[n].blurDiff.storePair (blurDiffLanes + 2 * n);
        direct[n].peak.storePair (peakLanes + 2 * n);
    }
    overLanes (2 * length,
               [&] (auto at)
               { at.store (sumLanes, limitedOf (at.load (sumLanes), at.load (blurDiffLanes), at.load (peakLanes), c)); });
    for (int n = 0; n < length; ++n)
        out[n] = finish (StereoFloat::load (sumLanes + 2 * n), direct[n].direct, c);
}

inline StereoFloat EarlyReflections::process (const DelayRing& ring, const DirectPath::Output& direct,
                                              const Coefficients& c) noexcept
{
    alignas (16) float own[numReads], cross[numReads];
    ring.readAlternating<numReads> (0, c.tapDelay, own, ring.getWritePosition());
    ring.readAlternating<numReads> (1, c.crossDelay, cross, ring.getWritePosition());
    return process (own, cross, direct, c);
}

forcedinline StereoFloat EarlyReflections::process (const float* own, const float* cross, const DirectPath::Output& direct,
                                                    const Coefficients& c) noexcept
{
    const StereoFloat sum = followTaps (own, cross, c);
    return finish (limitedOf (sum, direct.blurDiff, direct.peak, c), direct.direct, c);
}

forcedinline StereoFloat EarlyReflections::followTaps (const float* own, const float* cross, const Coefficients& c) noexcept
{
    auto& s = state;

    // The taps are independent of each other here, so the compiler runs four at a time.
    float* __restrict state1 = s.erState1;
    float* __restrict state2 = s.erState2;
    const float* __restrict tapWeight = c.tapWeight;
    const float ownMix = c.ownMix, crossMix = c.crossMix, erCoeff = c.erCoeff;
    const float brightShare = c.brightShare, darkShare = c.darkShare;
    alignas (16) float weighted[numReads];
    for (int k = 0; k < numReads; ++k)
    {
        state1[k] = lowPassStep (state1[k], ownMix * own[k] + cross[k] * crossMix, erCoeff);
        state2[k] = lowPassStep (state2[k], state1[k], erCoeff);
        const float tone = brightShare * state1[k] + darkShare * state2[k];
        weighted[k] = tapWeight[k] * tone;
    }

    // Tap by tap, in order, as each channel's own sum.
    StereoFloat sum = 0.0f;
    for (int k = 0; k < numTaps; ++k)
        sum = sum + StereoFloat::load (weighted + 2 * k);
    return sum;
}

template <typename V>
forcedinline V EarlyReflections::limitedOf (V sum, V blurDiff, V directPeak, const Coefficients& c) noexcept
{
    const V reflections = c.reflectionLevel * sum / (c.duckScale * blurDiff + 1.0f);
    const V ceiling = c.reflectionCeiling * directPeak + c.reflectionFloor;
    return reflections * ceiling / (abs (reflections) + ceiling + 1e-8f);
}

forcedinline StereoFloat EarlyReflections::finish (StereoFloat limited, StereoFloat direct, const Coefficients& c) noexcept
{
    auto& s = state;
    s.reflectionLowState = lowPassStep (s.reflectionLowState, limited, c.reflectionLowCoeff);
    return limited * c.brightShare + c.darkShare * s.reflectionLowState + direct;
}
} // namespace quillaro
