#pragma once

#include "dsp/MoveTargets.h"
#include "dsp/SharedBlockValues.h"
#include "dsp/StereoFloat.h"

namespace quillaro
{
// The end of the path: crossfades the processed signal against the dry one by the
// smoothed moving flag, so a move fades in and out over 20 ms, then widens a stereo
// result and writes it back.
class FinalMix
{
public:
    struct Coefficients
    {
        float moving;    // 1 while the source is moved, else 0
        float moveCoeff; // 20 ms follower of the moving flag
        bool widening;
        float sideWidth; // the side's gain
        float widthNorm; // keeps the level while widening

        static Coefficients make (const MoveTargets& targets, const SharedBlockValues& shared, bool stereo) noexcept;
    };

    void reset() noexcept { moveMix = 0.0f; }

    // length samples of processed and dry into outLeft and outRight; with one channel
    // (stereo false) only outLeft is written.
    void process (const StereoFloat* processed, const StereoFloat* dry, int length, bool stereo, const Coefficients& c,
                  float* outLeft, float* outRight) noexcept;

    float getMoveMix() const noexcept { return moveMix; }

private:
    float moveMix = 0.0f;
};
} // namespace quillaro
