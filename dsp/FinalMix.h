#pragma once

#include "dsp/MoveTargets.h"
#include "dsp/SharedBlockValues.h"
#include "dsp/SideBySide.h"
#include "dsp/Smoothing.h"
#include "dsp/StereoFloat.h"

#include <juce_core/juce_core.h>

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

        // The share of the way from one set to another, value by value; it widens if
        // either does, as widening by a width near 0 is no widening.
        static Coefficients between (const Coefficients& from, const Coefficients& to, float share) noexcept;
    };

    void reset() noexcept { moveMix = 0.0f; }

    // The smoothed moving flag taken to where it is headed at once: before anything has
    // been heard there is nothing to fade from.
    void startAt (const Coefficients& c) noexcept { moveMix = c.moving; }

    // In Glide and Crossfade, after a chunk: a fade that has come to rest short of its
    // target lands on it, so a settled mix is exactly the one a render with these settings
    // from the start has.
    void land (const Coefficients& c) noexcept { moveMix = landFollower (moveMix, c.moving, c.moveCoeff); }

    // length samples of processed and dry into outLeft and outRight; with one channel
    // (stereo false) only outLeft is written.
    void process (const StereoFloat* processed, const StereoFloat* dry, int length, bool stereo, const Coefficients& c,
                  float* outLeft, float* outRight) noexcept;

    // process for sample n alone, as a step in a run with other steps (see sideBySide).
    void step (int n, StereoFloat processed, StereoFloat dry, bool stereo, const Coefficients& c, float* outLeft,
               float* outRight) noexcept;

    float getMoveMix() const noexcept { return moveMix; }

private:
    float moveMix = 0.0f;
};
forcedinline void FinalMix::process (const StereoFloat* processed, const StereoFloat* dry, int length, bool stereo,
                                     const Coefficients& c, float* outLeft, float* outRight) noexcept
{
    sideBySide (length, [&] (int n) { step (n, processed[n], dry[n], stereo, c, outLeft, outRight); });
}

forcedinline void FinalMix::step (int n, StereoFloat processed, StereoFloat dry, bool stereo, const Coefficients& c,
                                  float* outLeft, float* outRight) noexcept
{
    moveMix = followStep (moveMix, c.moving, c.moveCoeff);
    const StereoFloat out = (processed - dry) * moveMix + dry;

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
} // namespace quillaro
