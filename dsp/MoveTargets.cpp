#include "dsp/MoveTargets.h"

#include "dsp/AirAbsorption.h"
#include "dsp/Clamp.h"
#include "dsp/PlacementSettings.h"
#include "dsp/Space.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace quillaro
{
float cutoffForLoss (float lossDb) noexcept
{
    return clamp (10000.0f / std::sqrt (std::max (std::pow (10.0f, lossDb / 10.0f) - 1.0f, 0.001f)), 800.0f, 20000.0f);
}

namespace
{
// Blur, damping, smoothing, diffusion and body mix each move from the source's trait to
// the target's by the same rule:
//   share   = the target's trait, or nearShare of it when the move is not farther;
//   applied = (appliedSlope * moveWeight + appliedBase) * share, more of it for a longer move;
//   minus undoShare of the source's own trait, times how much of it is undone, times
//            a factor that grows with the move (undoNear... for moves nearer, else undoFar...);
//   limited to lowest..highest;
//   and a positive result for a far target shrinks by softenShare of its softening and
//   blendShare of its blending.
struct ToneRule
{
    float MoveTargets::*result;
    float PlacementProfile::*trait;
    float nearShare;
    float appliedSlope, appliedBase;
    float undoShare;
    float undoNearSlope, undoNearBase, undoFarSlope, undoFarBase;
    float lowest, highest;
    float softenShare, blendShare;
};

// One rule a row, its weights in columns.
// clang-format off
constexpr ToneRule toneRules[] {
    //  result                       trait                            near   applied        undo   undo near     undo far      lowest  highest  soften blend
    { &MoveTargets::blurAmount,      &PlacementProfile::blurAmount,      0.18f, 0.75f, 0.25f, 0.42f, 0.28f, 0.72f, 0.22f, 0.28f, -0.38f, 1.0f,   0.1f,  0.12f },
    { &MoveTargets::dampingAmount,   &PlacementProfile::dampingAmount,   0.08f, 0.78f, 0.22f, 0.64f, 0.22f, 0.78f, 0.2f,  0.32f, -0.68f, 1.0f,   0.18f, 0.14f },
    { &MoveTargets::smoothingAmount, &PlacementProfile::smoothingAmount, 0.1f,  0.8f,  0.2f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,   0.78f,  0.24f, 0.16f },
    { &MoveTargets::diffusion,       &PlacementProfile::diffusion,       0.22f, 0.7f,  0.3f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,   1.0f,   0.1f,  0.0f },
    { &MoveTargets::bodyMix,         &PlacementProfile::bodyMix,         0.24f, 0.76f, 0.24f, 0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,   0.92f,  0.34f, 0.14f },
};
// clang-format on
} // namespace

namespace
{
// A source moved farther in a space with walls is heard with the room that distance
// brings: beside the direct sound the space adds (t^2 - b^2) / r_c^2 of its energy, so a
// close, dry recording moved to t has a direct-to-reverberant ratio of 20 log10 (r_c / t).
// r_c = 0.057 sqrt (Q V / T60): Focus is the source's directivity Q = 4^focus (a quarter
// to four times an omnidirectional source's), Room Character scales the T60 and with it
// the room's level, and Room raises or lowers the whole field by up to 6 dB. The direct
// sound gives way so that the two together are as loud as the direct sound alone would
// be (SpaceField does that), and Auto Gain works as without a space. Nearer or still, the space adds nothing.
// A reflection that comes within 2.5 ms of the direct sound fuses with it, as the ground's
// in the open air does: it is added by the share 1 - (b/t)^2 of its energy that a
// recording made at b lacks.
// Index 0 keeps the fixed taps alone; every other space replaces them.
void placeInSpace (MoveTargets& t, const PlacementParameters& in, float sourceMetres, bool farther, bool nearer) noexcept
{
    const int index = spaceIndexOf (in.space);
    const Space& space = spaceAt (index);
    t.space = static_cast<float> (index);
    t.decayScale = Space::decayScaleFor (t.roomCharacterScaled);
    if (index == 0)
        return;

    t.reflectionLevel = 0.0f;
    // In a space, DeReverb drives the late-field suppressor in the suppressor's place: a
    // recording at b whose room has the share R of its energy is heard at t with about
    // R (t/b)^2, so the share 1 - (t/b)^2 of its late field goes, as far as DeReverb says.
    t.deReverbAmount = 0.0f;
    if (nearer)
        t.lateCut = clamp (in.deReverb, 0.0f, 1.0f) * (1.0f - (t.targetMetres / sourceMetres) * (t.targetMetres / sourceMetres));
    if (! farther)
        return;
    const float target = t.targetMetres;
    t.addedShare = 1.0f - (sourceMetres / target) * (sourceMetres / target);
    if (space.hasWalls)
    {
        const float directivity = std::exp2 (2.0f * clamp (in.focus, -1.0f, 1.0f));
        const float criticalSquared =
            0.057f * 0.057f * directivity * space.volumeCubicMetres() / (space.rt60MidSeconds() * t.decayScale);
        const float roomLevel = std::pow (10.0f, 0.6f * clamp (in.room, -1.0f, 1.0f));
        t.roomShare = roomLevel * (target * target - sourceMetres * sourceMetres) / criticalSquared;
    }
}
} // namespace

MoveTargets makeMoveTargets (const PlacementParameters& in, float sampleRate) noexcept
{
    PlacementSettings settings;
    settings.focus = in.focus;
    settings.air = in.air;
    settings.room = in.room;
    settings.detail = in.detail;
    settings.transient = in.transientBlur;
    settings.density = in.density;
    settings.roomCharacterScaled = clamp (in.roomCharacter / 5.0f, -1.0f, 2.0f);
    settings.airAbsorptionDbPerMetre = computeAirAbsorption();

    const float sourceMetres = clamp (in.initialDistance, 0.0f, 20.0f);
    const float targetMetres = clamp (in.distanceOffset, 0.0f, 20.0f);
    const PlacementProfile source = settings.makeProfile (sourceMetres);
    const PlacementProfile target = settings.makeProfile (targetMetres);

    const float diff = targetMetres - sourceMetres;
    const float span = clamp (std::abs (diff) / 20.0f, 0.0f, 1.0f);
    const bool moving = std::abs (diff) > 0.0005f;
    const bool farther = diff > 0.001f;
    const bool nearer = diff < -0.001f;

    // How strongly the target's traits are applied, and the source's own traits undone.
    const float moveWeight = moving ? clamp (1.2f * std::pow (span, 0.75f), 0.0f, 1.0f) : 0.0f;
    const float undoWeight = moving ? clamp (1.15f * std::pow (span, 0.7f), 0.0f, 1.0f) : 0.0f;
    // A source recorded close has little to undo.
    const float sourceUndo = source.farness * undoWeight * (nearer ? 1.0f : 0.68f);
    const float farZone = clamp ((targetMetres - 14.0f) / 6.0f, 0.0f, 1.0f);
    const float sourceCloseness = clamp (0.35f * source.nearField + source.proximity, 0.0f, 1.0f);
    const float moveScale = 0.7f * moveWeight + 0.3f;
    const float reach = std::max (sourceUndo, moveWeight);

    float extraFar = 0.0f, farDepth = 0.0f, farSoften = 0.0f, farBlend = 0.0f, farDrop = 0.0f;
    if (farther)
    {
        extraFar = moveScale * farZone;
        farDepth = clamp (std::pow (target.farness, 0.72f) * moveScale + 0.22f * extraFar, 0.0f, 1.0f);
        farSoften = clamp (0.34f * target.smoothingAmount + 0.46f * farDepth + 0.2f * target.bodyMix, 0.0f, 1.0f);
        farBlend = clamp (0.42f * farSoften + 0.58f * farDepth, 0.0f, 1.0f);
        farDrop = clamp (0.48f * target.farness + 0.52f * farDepth, 0.0f, 1.0f);
    }

    MoveTargets t;
    t.targetMetres = target.metres;
    t.moving = moving ? 1.0f : 0.0f;
    t.roomCharacterScaled = settings.roomCharacterScaled;

    const float dr = in.deReverb;
    t.deReverbAmount = clamp (
        (1.0f - 0.5f * dr)
                * clamp ((0.46f * source.reflectionCeiling + 0.22f + 0.28f * source.diffusion + 0.16f * source.smoothingAmount)
                             * sourceUndo,
                         0.0f, 0.78f)
            + dr,
        0.0f, 1.0f);

    const float farGain = farther ? 1.0f - 0.12f * farDrop - 0.06f * extraFar : 1.0f;
    t.directGain = clamp (target.directGain / std::max (source.directGain, 0.15f) * farGain, 0.25f, 2.7f);

    if (farther)
    {
        t.reflectionLevel = clamp (
            (0.65f * moveWeight + 0.35f) * target.reflectionLevel * (1.0f + 0.08f * farDepth + 0.06f * extraFar), 0.0f, 0.72f);
        t.reflectionCeiling = clamp ((1.0f + 0.12f * farDepth + 0.1f * extraFar) * target.reflectionCeiling, 0.03f, 0.92f);
        t.reflectionFloor = (1.0f - 0.12f * farDrop) * target.reflectionFloor;
    }
    else
    {
        t.reflectionLevel = clamp ((0.25f * (1.0f - moveWeight) + 0.1f) * target.reflectionLevel, 0.0f, 0.66f);
        t.reflectionCeiling = clamp ((0.2f * (1.0f - moveWeight) + 0.55f) * target.reflectionCeiling, 0.03f, 0.55f);
        t.reflectionFloor = 0.35f * target.reflectionFloor;
    }

    // Only the extra path delays; beyond 14 m it is stretched by up to 6 %.
    const float speedOfSound = 343.0f;
    t.delaySamples = std::max (diff, 0.0f) / speedOfSound * sampleRate * (1.0f + 0.06f * extraFar);
    // Sync to Picture leaves the time of flight out: every read keeps its place behind the
    // direct sound, which arrives at once.
    if (in.sync > 0.5f)
        t.delaySamples = 0.0f;

    t.airCutoffHz = 20000.0f;
    if (farther)
    {
        const float lossDb = (1.0f - 0.18f * farBlend) * std::max (target.airLossDb - source.airLossDb, 0.0f);
        if (lossDb >= 0.1f)
            t.airCutoffHz = cutoffForLoss (lossDb);
    }

    // Five traits follow one rule, with the weights of the table above.
    for (const auto& rule : toneRules)
    {
        const float targetShare = farther ? target.*rule.trait : rule.nearShare * target.*rule.trait;
        float raw = (rule.appliedSlope * moveWeight + rule.appliedBase) * targetShare;
        if (rule.undoShare != 0.0f)
        {
            const float k =
                nearer ? rule.undoNearSlope * moveWeight + rule.undoNearBase : rule.undoFarSlope * moveWeight + rule.undoFarBase;
            raw = raw - rule.undoShare * source.*rule.trait * sourceUndo * k;
        }
        float& value = t.*rule.result;
        value = clamp (raw, rule.lowest, rule.highest);
        if (farther && value > 0.0f)
            value = value * (1.0f - rule.softenShare * farSoften - rule.blendShare * farBlend);
    }

    t.blurCutoffHz = 16000.0f - 15480.0f * clamp (t.blurAmount, 0.0f, 1.0f);

    const bool brightening = t.dampingAmount < 0.0f;
    {
        const float start =
            brightening ? source.dampingCutoffHz + 900.0f : 850.0f * farBlend + (farther ? target.dampingCutoffHz : 12000.0f);
        t.dampingCutoffHz =
            clamp ((0.82f * reach + 0.18f) * (std::min (start, 12000.0f) - 12000.0f) + 12000.0f, 2200.0f, 12000.0f);
    }

    {
        const float aim =
            brightening ? clamp (0.88f * source.onsetSensitivity, 0.45f, 2.4f) : (farther ? target.onsetSensitivity : 0.4f);
        t.onsetSensitivity = clamp ((0.76f * reach + 0.24f) * (aim - 0.35f) + 0.35f, 0.35f, 2.4f);
    }

    t.saturation = clamp (target.saturation * (farther ? 0.08f : 0.8f * moveWeight + 0.2f), 0.0f, 0.2f);

    t.compThresholdDb = clamp (target.compThresholdDb + (farther ? 2.5f : 0.0f) + (nearer ? 1.0f : 0.0f), -14.0f, -2.0f);

    t.compRatio = clamp (1.0f + (target.compRatio - 1.0f) * (farther ? 0.35f : 0.55f), 1.05f, 4.0f);

    t.lowShelfGainDb =
        clamp (target.proximityBoostDb - 0.78f * sourceCloseness * undoWeight * (farther ? 1.0f : 0.7f) * source.proximityBoostDb
                   - (farther ? 2.6f * farDrop : 0.0f) + (nearer ? 0.55f * moveWeight * target.proximityBoostDb : 0.0f),
               -8.5f, 9.5f);

    t.autoGainFactor = 1.0f;
    if (in.autoGain > 0.5f)
    {
        // 800..20000 Hz of air cutoff mapped onto 0.7..1.
        const float airShare = 0.7f + 0.3f * (t.airCutoffHz - 800.0f) / 19200.0f;
        const float level =
            (0.18f + 0.6f * t.reflectionLevel / 0.66f) * t.directGain * t.reflectionCeiling * (0.3f * airShare + 0.48f)
            + t.directGain * airShare;
        const float inverse = 1.0f / std::max (level, 0.05f);
        t.autoGainFactor =
            farther ? clamp (std::pow (inverse, 0.56f), 0.65f, 1.6f) : clamp (std::pow (inverse, 0.72f), 0.65f, 2.1f);
    }

    t.outputGain = juce::Decibels::decibelsToGain (in.output);

    placeInSpace (t, in, sourceMetres, farther, nearer);
    return t;
}
} // namespace quillaro
