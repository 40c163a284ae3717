/*
 * Turns a recording into a distance in two steps that also run separately. measure() mixes to
 * mono, resamples to the analysis rate and extracts the features; judge() first rules out material
 * it cannot use, then runs the model and converts its log2 answer to metres. No state is kept
 * between calls.
 */
#include "listen/DistanceEstimator.h"

#include "listen/EstimatorModel.h"
#include "listen/Resampler.h"

#include <algorithm>
#include <cmath>

namespace quillaro::listen
{
const char* DistanceEstimator::Estimate::reason() const
{
    switch (verdict)
    {
        case Verdict::estimated: return "";
        case Verdict::tooShort: return "too little sound to judge (a few seconds of it are needed)";
        case Verdict::silence: return "it is silent";
        case Verdict::noiseOnly: return "it holds only steady noise, with no sound starting or stopping";
    }
    return "";
}

DistanceFeatures::Measurement DistanceEstimator::measure (const float* const* channels, int numChannels, int numSamples,
                                                          double sampleRate)
{
    // A negative count gives an empty buffer; cast directly to size_t it would become a huge size.
    std::vector<float> mono ((size_t) std::max (numSamples, 0), 0.0f);
    if (numChannels > 0)
    {
        // Equal shares average the channels: 0.4 and 0.2 in stereo give 0.3. A non-finite sample
        // in one channel spoils the mixed one, so that instant is silenced for all.
        const float share = 1.0f / (float) numChannels;
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                mono[(size_t) i] += channels[c][i] * share;
    }
    // Anything not finite would spread through every measurement; it counts as silence.
    for (auto& x : mono)
        if (! std::isfinite (x))
            x = 0.0f;
    return DistanceFeatures::measure (
        Resampler::resample (mono, sampleRate, DistanceFeatures::analysisRate, Resampler::Band::analysis));
}

DistanceEstimator::Estimate DistanceEstimator::judge (const DistanceFeatures::Measurement& m)
{
    Estimate e;
    e.activeSeconds = m.activeSeconds;
    // The first match wins. Activity is tested last, so steady noise is reported as noise even
    // when little of it counts as active.
    if (m.totalSeconds < shortestSeconds)
        e.verdict = Verdict::tooShort;
    else if (m.loudestFrameRms < silenceRms)
        e.verdict = Verdict::silence;
    else if (m.dynamicRangeDb < leastDynamicRangeDb)
        e.verdict = Verdict::noiseOnly;
    else if (m.activeSeconds < leastActiveSeconds)
        e.verdict = Verdict::tooShort;
    else
        e.verdict = Verdict::estimated;
    if (! e.ok())
        return e;

    const auto& model = EstimatorModel::trained();
    const double raw = model.predictLog2 (m.values.data());
    // The stretch scales the distance from the centre, with its own factor on each side. With
    // centre 1, factor 1.5 and raw 2, the result is 2.5, about 5.7 m.
    const double factor = raw > model.stretchCentreLog2 ? model.stretchAbove : model.stretchBelow;
    // Held within the distances the model learnt before the range is read around it, so
    // that an answer at either end gets the spread of the clips heard there, not a range
    // squeezed to a point against the limit.
    const double log2Metres = std::clamp (model.stretchCentreLog2 + factor * (raw - model.stretchCentreLog2),
                                          (double) std::log2 (nearestMetres), (double) std::log2 (farthestMetres));
    // Stops at the first bin whose upper edge is not exceeded; the last bin takes everything
    // beyond.
    int bin = 0;
    while (bin < model.numRangeBins - 1 && log2Metres > model.rangeBinUpperLog2[bin])
        ++bin;
    // Offsets in log2, so without bins the range is half to double: 4 m gives 2 to 8 m, and 10 m
    // gives 5 to 15 m after clamping.
    const double low = model.numRangeBins > 0 ? model.rangeLowLog2[bin] : -1.0;
    const double high = model.numRangeBins > 0 ? model.rangeHighLog2[bin] : 1.0;

    const auto toMetres = [] (double l) {
        return std::clamp ((float) std::exp2 (l), nearestMetres, farthestMetres);
    };
    e.metres = toMetres (log2Metres);
    // Keeps low <= metres <= high whatever sign the offsets have.
    e.lowMetres = std::min (toMetres (log2Metres + low), e.metres);
    e.highMetres = std::max (toMetres (log2Metres + high), e.metres);
    return e;
}

DistanceEstimator::Estimate DistanceEstimator::estimate (const float* const* channels, int numChannels, int numSamples,
                                                         double sampleRate)
{
    return judge (measure (channels, numChannels, numSamples, sampleRate));
}
} // namespace quillaro::listen
