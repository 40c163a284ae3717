#include "dsp/FinalMix.h"

#include "dsp/Smoothing.h"

namespace quillaro
{
FinalMix::Coefficients FinalMix::Coefficients::make (const MoveTargets& targets, const SharedBlockValues& shared,
                                                     bool stereo) noexcept
{
    Coefficients c;
    c.moving = targets.moving;
    c.moveCoeff = shared.moveCoeff;
    c.widening = stereo && shared.outputWidth > 0.0001f;
    c.widthNorm = 1.0f / (shared.outputWidth * 0.22f + 1.0f);
    c.sideWidth = shared.outputWidth + 1.0f;
    return c;
}

void FinalMix::process (const StereoFloat* processed, const StereoFloat* dry, int length, bool stereo, const Coefficients& c,
                        float* outLeft, float* outRight) noexcept
{
    for (int n = 0; n < length; ++n)
    {
        moveMix = followStep (moveMix, c.moving, c.moveCoeff);
        const StereoFloat out = (processed[n] - dry[n]) * moveMix + dry[n];

        if (c.widening)
        {
            const float mid = (out.right() + out.left()) * 0.5f;
            const float side = (out.left() - out.right()) * 0.5f * c.sideWidth;
            outLeft[n] = (mid + side) * c.widthNorm;
            outRight[n] = (mid - side) * c.widthNorm;
        }
        else
        {
            if (stereo)
                outRight[n] = out.right();
            outLeft[n] = out.left();
        }
    }
}
} // namespace quillaro
