#pragma once

#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

// Proximity low shelf, normalised tanh saturation, per-channel feed-forward compressor,
// smoothed auto gain, output gain and a safety limiter near 0.96.
class OutputStage
{
public:
    struct Coefficients
    {
        float drive;
        float driveNorm;
        float saturation;
        float compThresholdDb;
        float surelyBelowThreshold; // magnitudes up to this lie below the threshold beyond any rounding
        float ratioFactor;
        float grAttack;
        float grRelease;
        float autoGainFactor;
        float autoGainCoeff;
        float outputGain;
        float limiterAttack;
        float limiterRelease;

        static Coefficients make (const MoveTargets& targets, const RateCoefficients& rate) noexcept;
    };

    // Even before preparation both shelves share one second-order set, so that a block
    // never resizes a filter's state.
    OutputStage() { prepare (44100.0); }

    // Returns every state to rest and gives both shelves one flat coefficient set.
    void prepare (double sampleRate);

    // Rewrites the shared shelf coefficients in place, so that nothing is allocated.
    void setShelfGain (double sampleRate, float lowShelfGainDb) noexcept;

    float process (int channel, float sum, const Coefficients& c) noexcept;

    float getAutoGainSmoothed() const noexcept { return autoGainSmoothed; }
    float getGainReductionDb (int channel) const noexcept { return gainReductionDb[channel]; }
    float getLimiterGain (int channel) const noexcept { return limiterGain[channel]; }
    const juce::dsp::IIR::Coefficients<float>& getShelfCoefficients (int channel) const noexcept
    {
        return *proximityShelf[channel].coefficients;
    }

    static constexpr float shelfCutoffHz = 180.0f;
    static constexpr float shelfQ = 0.707f;

private:
    juce::dsp::IIR::Filter<float> proximityShelf[2];
    float gainReductionDb[2] { 0.0f, 0.0f };
    float limiterGain[2] { 1.0f, 1.0f };
    float autoGainSmoothed = 1.0f;
};

inline float OutputStage::process (int channel, float sum, const Coefficients& c) noexcept
{
    const float shelved = proximityShelf[channel].processSample (sum);

    const float sat = std::tanh (shelved * c.drive) / c.driveNorm * c.saturation + (1.0f - c.saturation) * shelved;

    // Clearly below the threshold the level in dB could only give no reduction (-0 dB),
    // so the logarithm is skipped there; the result is the same to the bit.
    const float magnitude = std::abs (sat) + 0.000001f;
    float targetDb = -0.0f;
    if (magnitude > c.surelyBelowThreshold)
    {
        const float levelDb = magnitude > 0.0f ? std::max (20.0f * std::log10 (magnitude), -100.0f) : -100.0f;
        targetDb = -(std::max (levelDb - c.compThresholdDb, 0.0f) * c.ratioFactor);
    }

    float& gr = gainReductionDb[channel];
    gr = (gr - targetDb) * (gr > targetDb ? c.grAttack : c.grRelease) + targetDb;
    const float grGain = juce::Decibels::decibelsToGain (gr);

    // One value for both channels: with two channels it moves twice per sample.
    autoGainSmoothed = (autoGainSmoothed - c.autoGainFactor) * c.autoGainCoeff + c.autoGainFactor;

    const float v = grGain * sat * autoGainSmoothed * c.outputGain;

    const float ceiling = std::min (0.96f / (std::abs (v) + 0.000001f), 1.0f);
    float& lg = limiterGain[channel];
    lg = (lg - ceiling) * (lg > ceiling ? c.limiterAttack : c.limiterRelease) + ceiling;
    return v * lg;
}
