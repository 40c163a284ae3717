#pragma once

#include "dsp/Clamp.h"
#include "dsp/DelayRing.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"

#include <algorithm>
#include <cmath>

// The direct sound of the source at the target distance: the ring read at the arrival
// delay, onsets blurred or sharpened, two short body taps blended in, a high band
// damped, brightened or smoothed under an onset detector, the air low-pass and the
// direct gain. Tracks the peak of its output for the reflection limiter.
class DirectPath
{
public:
    struct Coefficients
    {
        float delaySamples;
        float bodyDelayA;        // arrival delay plus the near body tap, same channel
        float bodyDelayB;        // arrival delay plus the far body tap, opposite channel
        float blurCoeff;
        float blur;              // 0..1 share of the blurred signal
        float deep;              // share of the second blur stage within the blur
        float sharpen;           // 0..0.38, onset sharpening
        bool sharpening;
        float sharpenDiffGain;   // weight of the blur difference added when sharpening
        float onsetGain;         // scales the blur difference into the onset measure
        float blurOnsetDuck;     // how far onsets pull the blurred level down
        float sharpenOnsetBoost; // how far onsets lift the sharpened level
        float bodyCoeff;
        float bodyMix;
        float bandCoeff;
        float highWeight;
        float blurWeight;
        float slopeWeight;
        float onsetScale;
        float bandOnsetAttack;
        float bandOnsetRelease;
        float dampingDepth;      // clamp (dampingAmount, 0, 1)
        float brightenAmount;
        bool brightening;
        float brightenDampedGain;
        float smoothingAmount;
        float smoothingCoeff;
        float airCoeff;
        float directGain;
        float directPeakDecay;

        // Delays come out limited to what the ring holds.
        static Coefficients make (const MoveTargets& targets, const SharedBlockValues& shared, const RateCoefficients& rate,
                                  const DelayRing& ring) noexcept;
    };

    struct Output
    {
        float direct;
        float blurDiff; // |delayed input - first blur stage|, the onset cue of the reflections
    };

    void reset() noexcept { channels[0] = channels[1] = {}; }

    // The ring must be prepared.
    Output process (int channel, const DelayRing& ring, const Coefficients& c) noexcept;

    float getPeak (int channel) const noexcept { return channels[channel].directPeak; }

private:
    struct ChannelState
    {
        float blurState1 = 0.0f;
        float blurState2 = 0.0f;
        float bodyState = 0.0f;
        float dampingLowState = 0.0f;
        float prevHighBand = 0.0f;
        float onsetEnv = 0.0f;
        float smoothingState = 0.0f;
        float airState = 0.0f;
        float directPeak = 0.0f;
    };

    ChannelState channels[2];
};

inline DirectPath::Output DirectPath::process (int channel, const DelayRing& ring, const Coefficients& c) noexcept
{
    auto& s = channels[channel];

    const float x = ring.readClamped (channel, c.delaySamples);

    s.blurState1 = s.blurState1 + (x - s.blurState1) * c.blurCoeff;
    s.blurState2 = s.blurState2 + (s.blurState1 - s.blurState2) * c.blurCoeff;

    const float smooth = (1.0f - c.deep) * s.blurState1 + c.deep * s.blurState2;
    const float diff = x - s.blurState1;
    const float blurDiff = std::abs (diff);
    float y = (1.0f - c.blur) * x + smooth * c.blur;
    if (c.sharpening)
        y = (x - smooth) * c.sharpen + y + c.sharpenDiffGain * diff;
    const float onset = clamp (c.onsetGain * blurDiff, 0.0f, 1.0f);
    y = (1.0f - c.blurOnsetDuck * onset) * y * (c.sharpenOnsetBoost * onset + 1.0f);

    const float bodyNear = ring.readClamped (channel, c.bodyDelayA);
    const float bodyFar = ring.readClamped (1 - channel, c.bodyDelayB);
    s.bodyState = s.bodyState + (bodyFar * 0.28f + bodyNear * 0.72f - s.bodyState) * c.bodyCoeff;
    const float mixed = (y * 0.54f + s.bodyState * 0.46f) * c.bodyMix + (1.0f - c.bodyMix) * y;

    s.dampingLowState = s.dampingLowState + (mixed - s.dampingLowState) * c.bandCoeff;
    const float high = mixed - s.dampingLowState;

    const float slope = std::abs (high - s.prevHighBand);
    s.prevHighBand = high;
    const float level = clamp ((std::abs (high) * c.highWeight + (c.blurWeight * blurDiff + c.slopeWeight * slope)) * c.onsetScale,
                               0.0f, 1.0f);
    s.onsetEnv = (s.onsetEnv - level) * (level > s.onsetEnv ? c.bandOnsetAttack : c.bandOnsetRelease) + level;

    const float duck = clamp ((s.onsetEnv * 0.72f + 0.28f) * c.dampingDepth, 0.0f, 0.94f);
    const float damped = (1.0f - duck) * high;

    float shaped;
    if (c.brightening)
    {
        s.smoothingState = s.smoothingState + (high - s.smoothingState) * c.smoothingCoeff;
        shaped = (high - s.smoothingState) * c.brightenAmount * (s.onsetEnv * 0.7f + 0.3f) + c.brightenDampedGain * damped;
    }
    else
    {
        s.smoothingState = s.smoothingState + (damped - s.smoothingState) * c.smoothingCoeff;
        shaped = (1.0f - c.smoothingAmount) * damped + s.smoothingState * c.smoothingAmount;
    }

    s.airState = s.airState + (shaped + s.dampingLowState - s.airState) * c.airCoeff;
    const float direct = s.airState * c.directGain;
    s.directPeak = std::max (c.directPeakDecay * s.directPeak, std::abs (direct));

    return { direct, blurDiff };
}
