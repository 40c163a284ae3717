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
        float crossMix;
        float erCoeff;
        float darkShare;
        float reflectionLevel;
        float duckScale;
        float reflectionCeiling;
        float reflectionFloor;
        float reflectionLowCoeff;

        static Coefficients make (const MoveTargets& targets, const SharedBlockValues& shared, const RateCoefficients& rate) noexcept;
    };

    void reset() noexcept { channels[0] = channels[1] = {}; }

    // Returns the limited room plus the direct sample.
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

    float sum = 0.0f;
    for (int k = 0; k < numTaps; ++k)
    {
        const float a = ring.readDelayed (channel, c.tapDelay[channel][k]);
        const float b = ring.readDelayed (opposite, c.crossDelay[channel][k]);
        s.erState1[k] = s.erState1[k] + ((1.0f - c.crossMix) * a + b * c.crossMix - s.erState1[k]) * c.erCoeff;
        s.erState2[k] = s.erState2[k] + (s.erState1[k] - s.erState2[k]) * c.erCoeff;
        const float tone = (1.0f - c.darkShare) * s.erState1[k] + c.darkShare * s.erState2[k];
        sum = sum + c.tapWeight[channel][k] * tone;
    }

    const float reflections = c.reflectionLevel * sum / (c.duckScale * blurDiff + 1.0f);

    const float ceiling = c.reflectionCeiling * directPeak + c.reflectionFloor;
    const float limited = reflections * ceiling / (std::abs (reflections) + ceiling + 1e-8f);

    s.reflectionLowState = s.reflectionLowState + (limited - s.reflectionLowState) * c.reflectionLowCoeff;
    return limited * (1.0f - c.darkShare) + c.darkShare * s.reflectionLowState + direct;
}
