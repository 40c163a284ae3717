#pragma once

#include "dsp/DelayRing.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"

#include <cmath>

// The room's early reflections: eight taps 4.8 to 40 ms behind the arrival, each mixed
// with a slightly later read of the opposite channel, darkened by two low-pass stages,
// weighted, ducked on onsets and softly limited against the recent direct peak.
class EarlyReflections
{
public:
    static constexpr int numTaps = 8;

    struct Coefficients
    {
        // Per channel and tap; the left channel's taps come slightly earlier, the right's later.
        float tapDelay[2][numTaps];
        float crossDelay[2][numTaps];
        float tapWeight[2][numTaps];
        float crossMix;  // share of the opposite channel in each tap
        float ownMix;    // 1 - crossMix
        float erCoeff;
        float darkShare; // share of the second, darker low-pass stage
        float brightShare; // 1 - darkShare
        float reflectionLevel;
        float duckScale;
        float reflectionCeiling;
        float reflectionFloor;
        float reflectionLowCoeff;

        // Delays come out limited to what the ring holds.
        static Coefficients make (const MoveTargets& targets, const SharedBlockValues& shared, const RateCoefficients& rate,
                                  const DelayRing& ring) noexcept;
    };

    void reset() noexcept { channels[0] = channels[1] = {}; }

    // Returns the limited room plus the direct sample. The ring must be prepared.
    float process (int channel, const DelayRing& ring, float direct, float blurDiff, float directPeak, const Coefficients& c) noexcept;

private:
    struct ChannelState
    {
        float erState1[numTaps] {};
        float erState2[numTaps] {};
        float reflectionLowState = 0.0f;
    };

    ChannelState channels[2];
};

inline float EarlyReflections::process (int channel, const DelayRing& ring, float direct, float blurDiff, float directPeak,
                                        const Coefficients& c) noexcept
{
    auto& s = channels[channel];
    const int opposite = 1 - channel;

    float own[numTaps], cross[numTaps];
    ring.readClamped<numTaps> (channel, c.tapDelay[channel], own);
    ring.readClamped<numTaps> (opposite, c.crossDelay[channel], cross);

    // The taps are independent of each other here, so the compiler runs four at a time.
    float* __restrict state1 = s.erState1;
    float* __restrict state2 = s.erState2;
    const float* __restrict tapWeight = c.tapWeight[channel];
    const float ownMix = c.ownMix, crossMix = c.crossMix, erCoeff = c.erCoeff;
    const float brightShare = c.brightShare, darkShare = c.darkShare;
    float weighted[numTaps];
    for (int k = 0; k < numTaps; ++k)
    {
        state1[k] = state1[k] + (ownMix * own[k] + cross[k] * crossMix - state1[k]) * erCoeff;
        state2[k] = state2[k] + (state1[k] - state2[k]) * erCoeff;
        const float tone = brightShare * state1[k] + darkShare * state2[k];
        weighted[k] = tapWeight[k] * tone;
    }

    float sum = 0.0f;
    for (int k = 0; k < numTaps; ++k)
        sum = sum + weighted[k];

    const float reflections = c.reflectionLevel * sum / (c.duckScale * blurDiff + 1.0f);

    const float ceiling = c.reflectionCeiling * directPeak + c.reflectionFloor;
    const float limited = reflections * ceiling / (std::abs (reflections) + ceiling + 1e-8f);

    s.reflectionLowState = s.reflectionLowState + (limited - s.reflectionLowState) * c.reflectionLowCoeff;
    return limited * c.brightShare + c.darkShare * s.reflectionLowState + direct;
}
