#include "dsp/LateReverbSuppressor.h"

#include "dsp/Blend.h"
#include "dsp/Clamp.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace quillaro
{
namespace
{
constexpr float lowestCrossoverHz = 176.776695f; // 250 Hz / sqrt 2: octave bands centred on 125 Hz, 250 Hz ...
constexpr float powerSeconds = 0.01f;
constexpr float lateWeight = 1.2f;           // the estimate's share counts a little more than it says
constexpr float deadRoomSeconds = 0.35f;     // below it nothing is taken out
constexpr float fullRoomSeconds = 0.6f;      // from it the whole amount is
constexpr float onsetRatio = 2.0f;           // a band's power up 3 dB in a hop is an onset
constexpr int trackedBands[] { 2, 3, 4, 5 }; // 354 Hz to 5.7 kHz, where speech and music carry the room
} // namespace

LateReverbSuppressor::Coefficients LateReverbSuppressor::Coefficients::make (float amount, const RateCoefficients& rate) noexcept
{
    Coefficients c;
    c.amount = amount;
    const double fs = rate.getSampleRate();
    for (int k = 0; k < numCrossovers; ++k)
    {
        // K = tan (pi f / fs); b0 = K^2 / (1 + sqrt2 K + K^2), b1 = 2 b0, b2 = b0,
        // a1 = 2 (K^2 - 1) / (...), a2 = (1 - sqrt2 K + K^2) / (...).
        const double cutoff = std::min (lowestCrossoverHz * std::exp2 (static_cast<double> (k)), 0.45 * fs);
        const double kk = std::tan (3.14159265358979323846 * cutoff / fs);
        const double norm = 1.0 / (1.0 + std::sqrt (2.0) * kk + kk * kk);
        const auto pair = [] (double v) { return StereoFloat (static_cast<float> (v), static_cast<float> (v)); };
        c.b0[k] = pair (kk * kk * norm);
        c.b1[k] = pair (2.0 * kk * kk * norm);
        c.b2[k] = c.b0[k];
        c.a1[k] = pair (2.0 * (kk * kk - 1.0) * norm);
        c.a2[k] = pair ((1.0 - std::sqrt (2.0) * kk + kk * kk) * norm);
    }
    c.powerCoeff = 1.0f - rate.decayCoeff (powerSeconds);
    c.hopSamples = std::max (1, static_cast<int> (std::lround (hopSeconds * fs)));
    const float hop = static_cast<float> (c.hopSamples / fs);
    c.lateHops = std::clamp (static_cast<int> (std::lround (lateDelaySeconds / hop)), 1, mostLateHops);
    c.lateSeconds = static_cast<float> (c.lateHops) * hop;
    c.decay = DecayTracker::Settings::forHop (hop);
    return c;
}

LateReverbSuppressor::Coefficients LateReverbSuppressor::Coefficients::between (const Coefficients& from, const Coefficients& to,
                                                                                float share) noexcept
{
    // Everything but the amount follows from the rate alone.
    Coefficients c = to;
    c.amount = blend (from.amount, to.amount, share);
    return c;
}

void LateReverbSuppressor::reset() noexcept
{
    resume();
    decay.reset();
}

void LateReverbSuppressor::resume() noexcept
{
    for (int k = 0; k < numCrossovers; ++k)
        s1[k] = s2[k] = {};
    std::fill (power, power + numBands, 0.0f);
    std::fill (previousPower, previousPower + numBands, 0.0f);
    for (auto& band : history)
        std::fill (band, band + mostLateHops + 1, 0.0f);
    historyAt = 0;
    std::fill (gain, gain + numBands, 1.0f);
    std::fill (smoothedGain, smoothedGain + numBands, 1.0f);
    std::fill (gainStep, gainStep + numBands, 0.0f);
    hopCount = 0;
}

StereoFloat LateReverbSuppressor::processSample (StereoFloat x, const Coefficients& c) noexcept
{
    StereoFloat lowPassed[numCrossovers];
    for (int k = 0; k < numCrossovers; ++k)
    {
        const StereoFloat y = c.b0[k] * x + s1[k];
        s1[k] = c.b1[k] * x - c.a1[k] * y + s2[k];
        s2[k] = c.b2[k] * x - c.a2[k] * y;
        lowPassed[k] = y;
    }

    StereoFloat out {};
    for (int k = 0; k < numBands; ++k)
    {
        const StereoFloat band = k == 0 ? lowPassed[0] : (k == numCrossovers ? x : lowPassed[k]) - lowPassed[k - 1];
        const StereoFloat squared = band * band;
        power[k] = lowPassStep (power[k], squared.left() + squared.right(), c.powerCoeff);
        out = out + StereoFloat (gain[k], gain[k]) * band;
        gain[k] += gainStep[k];
    }
    if (++hopCount == c.hopSamples)
        endHop (c);
    return out;
}

void LateReverbSuppressor::process (const StereoFloat* in, int length, const Coefficients& c, StereoFloat* out) noexcept
{
    for (int n = 0; n < length; ++n)
        out[n] = processSample (in[n], c);
}

void LateReverbSuppressor::endHop (const Coefficients& c) noexcept
{
    hopCount = 0;
    float tracked = 0.0f;
    for (const int k : trackedBands)
        tracked += power[k];
    decay.push (tracked, c.decay);

    // late = 10^(-6 T_d / T60) P(n - T_d)
    const float lateDecay = std::pow (10.0f, -6.0f * c.lateSeconds / decay.seconds());
    const int lateAt = (historyAt + mostLateHops + 1 - c.lateHops) % (mostLateHops + 1);
    // A decay this short is as likely a dry source's own as a room's.
    const float amount = c.amount * clamp ((decay.seconds() - deadRoomSeconds) / (fullRoomSeconds - deadRoomSeconds), 0.0f, 1.0f);
    const float floorSquared = 1.0f - amount * (1.0f - floorGainSquared);
    for (int k = 0; k < numBands; ++k)
    {
        // A power too small to matter is silence: it must not turn into denormals.
        if (power[k] < 1.0e-30f)
            power[k] = 0.0f;
        const float late = lateDecay * history[k][lateAt];
        history[k][historyAt] = power[k];
        const float share = std::min (lateWeight * late / (power[k] + 1.0e-30f), 1.0f);
        const float target = std::sqrt (std::max (1.0f - amount * share * share, floorSquared));
        // An onset opens the band at once; otherwise the gain moves part of the way, so the
        // late field's flutter does not open and close it.
        const bool onset = power[k] > onsetRatio * previousPower[k];
        previousPower[k] = power[k];
        smoothedGain[k] = onset && target > smoothedGain[k] ? target : lowPassStep (smoothedGain[k], target, gainShare);
        gainStep[k] = (smoothedGain[k] - gain[k]) / static_cast<float> (c.hopSamples);
    }
    historyAt = (historyAt + 1) % (mostLateHops + 1);

    // Through silence the low-passes' states decay towards 0; they stop there rather than
    // become denormal.
    const StereoFloat tiny (1.0e-30f, 1.0e-30f);
    for (int k = 0; k < numCrossovers; ++k)
    {
        s1[k] = select (abs (s1[k]) < tiny, StereoFloat {}, s1[k]);
        s2[k] = select (abs (s2[k]) < tiny, StereoFloat {}, s2[k]);
    }
}
} // namespace quillaro
