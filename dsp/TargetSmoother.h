#pragma once

#include "dsp/MoveTargets.h"

namespace quillaro
{
// Lets a block's targets follow the controls over about 30 ms instead of jumping to them.
// Each field steps once per block, by the follower's share for the block's length, so the
// result does not depend on how the host splits the audio; a field within a hair of its
// target lands on it exactly, so a settled follower gives exactly the targets it follows.
// The arrival delay is passed through: it moves by rules of its own (ArrivalMotion).
class TargetSmoother
{
public:
    static constexpr double timeConstantSeconds = 0.03;

    // The next block starts at the targets it is given.
    void reset() noexcept { primed = false; }

    // The targets for a block of numSamples: these targets at once when follow is false or
    // after reset, else one step of the follower towards them.
    const MoveTargets& next (const MoveTargets& targets, int numSamples, double sampleRate, bool follow) noexcept;

    // Whether the last block's targets were exactly the ones given.
    bool isSettled() const noexcept { return settled; }

private:
    MoveTargets smoothed;
    bool primed = false;
    bool settled = true;
};
} // namespace quillaro
