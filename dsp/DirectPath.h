#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/Clamp.h"
#include "dsp/DelayRing.h"
#include "dsp/LaneBlock.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"
#include "dsp/SideBySide.h"
#include "dsp/Smoothing.h"
#include "dsp/StereoFloat.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

namespace quillaro
{
// The direct sound of the source at the target distance: the ring read at the arrival
// delay, onsets blurred or sharpened, two short body taps blended in, a high band
// damped, brightened or smoothed under an onset detector, the air low-pass and the
// direct gain. Tracks the peak of its output for the reflection limiter. Both channels
// run at once; the far body tap of each reads the other channel.
class DirectPath
{
public:
    struct Coefficients
    {
        // The ring's reads, limited to what it holds: the arrival delay and the near body
        // tap (same channel), each for both channels; the far body tap (opposite channel)
        // for both channels, and twice unused.
        float ownReadDelays[4];
        float crossReadDelays[4];
        float blurCoeff;
        float blur;    // 0..1 share of the blurred signal
        float deep;    // share of the second blur stage within the blur
        float sharpen; // 0..0.38, onset sharpening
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
        float dampingDepth; // clamp (dampingAmount, 0, 1)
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

        // The share of the way from one set to another, value by value; a switch is the
        // later set's.
        static Coefficients between (const Coefficients& from, const Coefficients& to, float share) noexcept;

        // The energy the direct sound keeps of its input at angular frequency w (radians a
        // sample, given as cos w and sin w): every linear step in turn, with the ducks and lifts as onsets set them
        // on average, and the body taps as energy beside the rest, since their delays only
        // comb it finely.
        double heardPowerGain (double cosW, double sinW) const noexcept;
    };

    struct Output
    {
        StereoFloat direct;
        StereoFloat blurDiff; // |delayed input - first blur stage|, the onset cue of the reflections
        StereoFloat peak;     // the decaying peak of the direct sound, which limits the reflections
        StereoFloat arrival = StereoFloat (0.0f); // the input as read at the arrival delay, before any shaping: what feeds a room
    };

    void reset() noexcept { state = {}; }

    // One sample, read with delay 0 at the ring position at. The ring must be prepared.
    Output process (const DelayRing& ring, int at, const Coefficients& c) noexcept;

    // One sample at the ring's write position.
    Output process (const DelayRing& ring, const Coefficients& c) noexcept { return process (ring, ring.getWritePosition(), c); }

    // length samples already written into the ring, from its write position on. The
    // reads of the whole run come first, a delay line at a time.
    template <bool lanePasses>
    forcedinline void process (const DelayRing& ring, int length, const Coefficients& c, Output* out) noexcept
    {
        readRun (ring, length, c);
        if constexpr (! lanePasses)
        {
            sideBySide (length, [&] (int n) { blurStep (n, c); });
            sideBySide (length, [&] (int n) { bandStep (n, c); });
            sideBySide (length, [&] (int n) { out[n] = outputStep (n, c); });
            return;
        }
        for (int n = 0; n < length; ++n)
        {
            const float* own = ownReads + 4 * n;
            const Blurred b =
                followBlur (StereoFloat::load (own), StereoFloat::load (own + 2), StereoFloat::load (crossReads + 4 * n), c);
            StereoFloat::load (own).storePair (lanes.x + 2 * n);
            b.first.storePair (lanes.blur1 + 2 * n);
            b.second.storePair (lanes.blur2 + 2 * n);
            b.body.storePair (lanes.body + 2 * n);
        }
        overLanes (2 * length,
                   [&] (auto at)
                   {
                       decltype (at.load (lanes.x)) blurDiff;
                       at.store (lanes.mixed,
                                 mixedOf (at.load (lanes.x), at.load (lanes.blur1), at.load (lanes.blur2), at.load (lanes.body),
                                          c, blurDiff));
                       at.store (lanes.blurDiff, blurDiff);
                   });
        for (int n = 0; n < length; ++n)
        {
            out[n] = shape (StereoFloat::load (lanes.mixed + 2 * n), StereoFloat::load (lanes.blurDiff + 2 * n), c);
            out[n].arrival = StereoFloat::load (ownReads + 4 * n);
        }
    }

    // process without lane passes, as steps that a caller can run in runs of its own
    // (see sideBySide): readRun makes the reads of length samples; then, for each sample
    // n of them, blurStep, bandStep and outputStep, each step's run over the samples
    // before the next step's.
    forcedinline void readRun (const DelayRing& ring, int length, const Coefficients& c) noexcept
    {
        ring.readAlternatingRun<4> (0, c.ownReadDelays, length, ownReads);
        ring.readAlternatingRun<4> (1, c.crossReadDelays, length, crossReads);
    }
    void blurStep (int n, const Coefficients& c) noexcept;
    void bandStep (int n, const Coefficients& c) noexcept;
    Output outputStep (int n, const Coefficients& c) noexcept;

    // One sample with its reads of the ring already made, laid out as the coefficients'
    // delays.
    Output process (const float* own, const float* cross, const Coefficients& c) noexcept;

    float getPeak (int channel) const noexcept { return state.directPeak[channel]; }

private:
    // Each value holds both channels.
    struct State
    {
        StereoFloat blurState1;
        StereoFloat blurState2;
        StereoFloat bodyState;
        StereoFloat dampingLowState;
        StereoFloat prevHighBand;
        StereoFloat onsetEnv;
        StereoFloat smoothingState;
        StereoFloat airState;
        StereoFloat directPeak;
    };

    // One sample splits into the blur and body recurrences, fed by the reads alone; the
    // arithmetic that mixes them, which a chunk with lane passes does for all of its
    // samples at once (V is StereoFloat or a block of lanes, with the same bits); and the
    // band shaping, air and peak, which feed back again, in two parts: the band split and
    // its onset detector, then the damping, brightening or smoothing, air and peak.
    struct Blurred
    {
        StereoFloat first, second, body;
    };
    Blurred followBlur (StereoFloat x, StereoFloat bodyNear, StereoFloat bodyFar, const Coefficients& c) noexcept;
    template <typename V>
    static V mixedOf (V x, V blur1, V blur2, V body, const Coefficients& c, V& blurDiff) noexcept;
    struct Band
    {
        StereoFloat high;  // the mix above the band split
        StereoFloat low;   // and below it
        StereoFloat onset; // the onset detector's envelope
    };
    Band followBand (StereoFloat mixed, StereoFloat blurDiff, const Coefficients& c) noexcept;
    Output finishShape (const Band& band, StereoFloat blurDiff, const Coefficients& c) noexcept;
    forcedinline Output shape (StereoFloat mixed, StereoFloat blurDiff, const Coefficients& c) noexcept
    {
        return finishShape (followBand (mixed, blurDiff, c), blurDiff, c);
    }

    State state;
    // A chunk's reads of the ring, sample after sample.
    alignas (16) float ownReads[4 * chunkLength];
    alignas (16) float crossReads[4 * chunkLength];
    // What the steps of a chunk hand on: both channels of sample n at 2n.
    struct Lanes
    {
        alignas (64) float x[2 * chunkLength], blur1[2 * chunkLength], blur2[2 * chunkLength], body[2 * chunkLength],
            mixed[2 * chunkLength], blurDiff[2 * chunkLength];
    };
    Lanes lanes {};
    // What the steps of a chunk hand on, sample after sample.
    StereoFloat mixedChunk[chunkLength];
    StereoFloat blurDiffChunk[chunkLength];
    Band bandChunk[chunkLength];
};

inline DirectPath::Output DirectPath::process (const DelayRing& ring, int at, const Coefficients& c) noexcept
{
    alignas (16) float own[4], cross[4];
    ring.readAlternating<4> (0, c.ownReadDelays, own, at);
    ring.readAlternating<4> (1, c.crossReadDelays, cross, at);
    return process (own, cross, c);
}

forcedinline DirectPath::Output DirectPath::process (const float* own, const float* cross, const Coefficients& c) noexcept
{
    const auto x = StereoFloat::load (own);
    const Blurred b = followBlur (x, StereoFloat::load (own + 2), StereoFloat::load (cross), c);
    StereoFloat blurDiff;
    const StereoFloat mixed = mixedOf (x, b.first, b.second, b.body, c, blurDiff);
    Output out = shape (mixed, blurDiff, c);
    out.arrival = x;
    return out;
}

forcedinline DirectPath::Blurred DirectPath::followBlur (StereoFloat x, StereoFloat bodyNear, StereoFloat bodyFar,
                                                         const Coefficients& c) noexcept
{
    auto& s = state;
    s.blurState1 = lowPassStep (s.blurState1, x, c.blurCoeff);
    s.blurState2 = lowPassStep (s.blurState2, s.blurState1, c.blurCoeff);
    s.bodyState = lowPassStep (s.bodyState, bodyFar * 0.28f + bodyNear * 0.72f, c.bodyCoeff);
    return { s.blurState1, s.blurState2, s.bodyState };
}

template <typename V>
forcedinline V DirectPath::mixedOf (V x, V blur1, V blur2, V body, const Coefficients& c, V& blurDiff) noexcept
{
    const V smooth = (1.0f - c.deep) * blur1 + c.deep * blur2;
    const V diff = x - blur1;
    blurDiff = abs (diff);
    V y = (1.0f - c.blur) * x + smooth * c.blur;
    if (c.sharpening)
        y = (x - smooth) * c.sharpen + y + c.sharpenDiffGain * diff;
    const V onset = clamp (c.onsetGain * blurDiff, 0.0f, 1.0f);
    y = (1.0f - c.blurOnsetDuck * onset) * y * (c.sharpenOnsetBoost * onset + 1.0f);
    return (y * 0.54f + body * 0.46f) * c.bodyMix + (1.0f - c.bodyMix) * y;
}

forcedinline void DirectPath::blurStep (int n, const Coefficients& c) noexcept
{
    const float* own = ownReads + 4 * n;
    const auto x = StereoFloat::load (own);
    const Blurred b = followBlur (x, StereoFloat::load (own + 2), StereoFloat::load (crossReads + 4 * n), c);
    mixedChunk[n] = mixedOf (x, b.first, b.second, b.body, c, blurDiffChunk[n]);
}

forcedinline void DirectPath::bandStep (int n, const Coefficients& c) noexcept
{
    bandChunk[n] = followBand (mixedChunk[n], blurDiffChunk[n], c);
}

forcedinline DirectPath::Output DirectPath::outputStep (int n, const Coefficients& c) noexcept
{
    Output out = finishShape (bandChunk[n], blurDiffChunk[n], c);
    out.arrival = StereoFloat::load (ownReads + 4 * n);
    return out;
}

forcedinline DirectPath::Band DirectPath::followBand (StereoFloat mixed, StereoFloat blurDiff, const Coefficients& c) noexcept
{
    auto& s = state;
    s.dampingLowState = lowPassStep (s.dampingLowState, mixed, c.bandCoeff);
    const StereoFloat high = mixed - s.dampingLowState;

    const StereoFloat slope = abs (high - s.prevHighBand);
    s.prevHighBand = high;
    const StereoFloat level =
        clamp ((abs (high) * c.highWeight + (c.blurWeight * blurDiff + c.slopeWeight * slope)) * c.onsetScale, 0.0f, 1.0f);
    s.onsetEnv = followStep (s.onsetEnv, level, select (level > s.onsetEnv, c.bandOnsetAttack, c.bandOnsetRelease));
    return { high, s.dampingLowState, s.onsetEnv };
}

forcedinline DirectPath::Output DirectPath::finishShape (const Band& band, StereoFloat blurDiff, const Coefficients& c) noexcept
{
    auto& s = state;
    const StereoFloat high = band.high;
    const StereoFloat duck = clamp ((band.onset * 0.72f + 0.28f) * c.dampingDepth, 0.0f, 0.94f);
    const StereoFloat damped = (1.0f - duck) * high;

    StereoFloat shaped;
    if (c.brightening)
    {
        s.smoothingState = lowPassStep (s.smoothingState, high, c.smoothingCoeff);
        shaped = (high - s.smoothingState) * c.brightenAmount * (band.onset * 0.7f + 0.3f) + c.brightenDampedGain * damped;
    }
    else
    {
        s.smoothingState = lowPassStep (s.smoothingState, damped, c.smoothingCoeff);
        shaped = (1.0f - c.smoothingAmount) * damped + s.smoothingState * c.smoothingAmount;
    }

    s.airState = lowPassStep (s.airState, shaped + band.low, c.airCoeff);
    const StereoFloat direct = s.airState * c.directGain;
    s.directPeak = max (c.directPeakDecay * s.directPeak, abs (direct));

    return { direct, blurDiff, s.directPeak };
}
} // namespace quillaro
