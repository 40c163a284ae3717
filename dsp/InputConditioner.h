#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/ReverbTailSuppressor.h"
#include "dsp/SharedBlockValues.h"
#include "dsp/StereoFloat.h"

namespace quillaro
{
// Makes the input pair the dry signal that the ring and the crossfade use: while DeReverb
// is active, the reverb-tail suppressor lowers what sounds like a tail, and the side of a
// stereo pair narrows as the tail scores rise. Otherwise the pair passes unchanged.
class InputConditioner
{
public:
    struct Coefficients
    {
        bool active; // DeReverb above 0.0001
        float tailAmount;
        float stereoCoeff; // 45 ms mid and side envelopes
        ReverbTailSuppressor::Coefficients suppressor;

        static Coefficients make (const MoveTargets& targets, const SharedBlockValues& shared,
                                  const RateCoefficients& rate) noexcept;
    };

    void reset() noexcept;

    // left and right hold length input samples each (the same pointer for a mono input);
    // stereo says whether two channels are rendered.
    void process (const float* left, const float* right, int length, bool stereo, const Coefficients& c,
                  const VectorMath::Functions& math, StereoFloat* out) noexcept;

private:
    // The input's mid and side envelopes; returns the side-to-mid measure, 0..1.
    float followStereoEnvelopes (float left, float right, bool stereo, float stereoCoeff) noexcept;
    static StereoFloat narrowTail (StereoFloat suppressed, StereoFloat tailScores, float sideRatio, float tailAmount) noexcept;

    ReverbTailSuppressor suppressor;
    float midEnv = 0.0f;
    float sideEnv = 0.0f;

    StereoFloat inputChunk[chunkLength];
    float sideRatioChunk[chunkLength];
    StereoFloat scoreChunk[chunkLength];
};
} // namespace quillaro
