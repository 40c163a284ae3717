#include "dsp/TargetSmoother.h"

#include "dsp/Smoothing.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <iterator>

namespace quillaro
{
namespace
{
// Every field but the arrival delay and the space, which has nothing in between.
constexpr float MoveTargets::*followedFields[] {
    &MoveTargets::targetMetres,     &MoveTargets::directGain,
    &MoveTargets::reflectionLevel,  &MoveTargets::reflectionCeiling,
    &MoveTargets::reflectionFloor,  &MoveTargets::roomCharacterScaled,
    &MoveTargets::deReverbAmount,   &MoveTargets::airCutoffHz,
    &MoveTargets::blurCutoffHz,     &MoveTargets::blurAmount,
    &MoveTargets::dampingAmount,    &MoveTargets::dampingCutoffHz,
    &MoveTargets::onsetSensitivity, &MoveTargets::smoothingAmount,
    &MoveTargets::diffusion,        &MoveTargets::bodyMix,
    &MoveTargets::saturation,       &MoveTargets::compThresholdDb,
    &MoveTargets::compRatio,        &MoveTargets::lowShelfGainDb,
    &MoveTargets::autoGainFactor,   &MoveTargets::moving,
    &MoveTargets::outputGain,       &MoveTargets::roomShare,
    &MoveTargets::addedShare,       &MoveTargets::decayScale,
    &MoveTargets::lateCut,
};
static_assert (sizeof (MoveTargets) == (std::size (followedFields) + 2) * sizeof (float),
               "a new target must be followed here too");
} // namespace

const MoveTargets& TargetSmoother::next (const MoveTargets& targets, int numSamples, double sampleRate, bool follow) noexcept
{
    // Settled on these very targets: nothing to follow. (MoveTargets holds floats alone,
    // so equal bytes are equal targets.)
    if (primed && follow && settled && std::memcmp (&targets, &smoothed, sizeof (MoveTargets)) == 0)
        return smoothed;
    if (! primed || ! follow)
    {
        smoothed = targets;
        primed = true;
        settled = true;
        return smoothed;
    }

    // The share of its distance that a 30 ms follower keeps over the block.
    const auto keep = static_cast<float> (std::exp (-numSamples / (timeConstantSeconds * sampleRate)));
    settled = true;
    for (const auto field : followedFields)
    {
        const float target = targets.*field;
        float& value = smoothed.*field;
        const float stepped = followStep (value, target, keep);
        // A millionth of the value's size, or of 1 near 0, is far below anything audible.
        // With short blocks the step keeps so much of the distance that it can stop moving
        // before that (see landFollower): then it lands too.
        value = std::abs (stepped - target) <= 1.0e-6f * (std::abs (target) + 1.0f) ? target
                                                                                    : landFollower (stepped, target, keep);
        settled = settled && juce::exactlyEqual (value, target);
    }
    smoothed.delaySamples = targets.delaySamples;
    smoothed.space = targets.space;
    return smoothed;
}
} // namespace quillaro
