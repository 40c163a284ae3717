/*
 * Turns one distance and the tone settings into a complete acoustic profile, without changing the
 * settings. The distance is clamped first and then expressed as farness, proximity and nearField,
 * which the traits below combine with the settings. Order matters in one place: the body mix reads
 * the finished diffusion.
 */
#include "dsp/PlacementSettings.h"

#include "dsp/Clamp.h"

#include <algorithm>
#include <cmath>

namespace quillaro
{
PlacementProfile PlacementSettings::makeProfile (float requestedMetres) const noexcept
{
    PlacementProfile p;

    p.metres = clamp (requestedMetres, 0.0f, 20.0f);
    p.farness = clamp (p.metres / 20.0f, 0.0f, 1.0f);
    p.proximity = clamp (1.0f - p.metres, 0.0f, 1.0f);
    p.nearField = clamp ((3.2f - p.metres) / 3.2f, 0.0f, 1.0f);

    // Three curves of farness carry most of the distance dependence.
    const float roomCurve = std::pow (p.farness, 0.78f);
    // Exponents below 1 make the curves rise fastest close up: at 1 m farness is 0.05, yet this
    // curve already gives about 0.12 and blurCurve about 0.18.
    const float textureCurve = std::pow (p.farness, 0.72f);
    const float blurCurve = std::pow (p.farness, 0.58f);

    // With focus 0, the product at 0 m is 1.34 * 1.95 = 2.61, so the upper limit of 2.45 takes
    // over; at 1 m it is about 0.94.
    p.directGain = clamp (std::pow (2.0f, 0.92f * focus) * 1.0f / (0.31f * p.metres + 1.0f) * (0.34f * p.nearField + 1.0f)
                              * (0.95f * p.proximity + 1.0f),
                          0.1f, 2.45f);

    p.reflectionLevel = clamp ((0.25f * room + 1.0f) * (0.28f * roomCurve + 0.018f) * std::pow (2.0f, -0.2f * focus)
                                   * clamp (0.22f * roomCharacterScaled + 1.0f, 0.6f, 1.65f),
                               0.0f, 0.66f);

    p.reflectionCeiling =
        clamp (0.5f * roomCurve + 0.13f + 0.13f * room - 0.09f * focus + 0.08f * roomCharacterScaled - 0.11f * p.nearField, 0.03f,
               0.86f);

    // The inner factor stays inside its limits for every room character, so no outer clamp.
    p.reflectionFloor = (0.0018f * p.farness + 0.00045f) * clamp (0.18f * roomCharacterScaled + 1.0f, 0.65f, 1.55f);

    p.airLossDb = clamp (p.metres * airAbsorptionDbPerMetre * clamp (1.2f * air + 1.0f, 0.2f, 2.8f) * 2.9f, 0.0f, 40.0f);

    p.blurAmount = clamp (0.54f * (transient + 1.0f) / 2.0f + (0.9f * blurCurve + 0.1f) - 0.12f * p.nearField, 0.0f, 1.0f);

    // Only a positive room character adds damping; a negative one leaves it unchanged.
    p.dampingAmount =
        clamp (0.78f * textureCurve + 0.05f - 0.32f * detail - 0.12f * p.nearField + 0.06f * std::max (roomCharacterScaled, 0.0f),
               0.0f, 1.0f);

    p.dampingCutoffHz = clamp (9200.0f - 5400.0f * textureCurve + 1700.0f * detail, 2200.0f, 11500.0f);

    p.onsetSensitivity = clamp (1.15f * textureCurve + 0.55f - 0.22f * detail + 0.1f * air, 0.35f, 2.4f);

    p.smoothingAmount = clamp (0.4f * textureCurve + 0.04f - 0.14f * detail + 0.05f * std::max (room, 0.0f), 0.0f, 0.78f);

    p.diffusion = clamp (0.7f * blurCurve + 0.16f + 0.42f * (density + 1.0f) / 2.0f + 0.12f * roomCharacterScaled, 0.0f, 1.0f);

    // The clamp on diffusion keeps this fractional power's base from going negative, which would
    // give NaN.
    p.bodyMix = clamp (0.92f * std::pow (p.diffusion, 0.88f) * (0.58f * blurCurve + 0.42f) + 0.12f, 0.0f, 0.92f);

    p.saturation = clamp (0.18f * p.farness + 0.04f + 0.05f * p.proximity, 0.0f, 0.35f);

    p.compThresholdDb = -4.0f - 10.0f * p.farness;

    p.compRatio = clamp (1.8f * p.farness + 1.15f + 0.3f * std::max (room, 0.0f), 1.05f, 4.0f);

    // At 0 m the sum is 10 dB, so the limit of 9.5 holds.
    p.proximityBoostDb = clamp (8.2f * p.proximity + 1.8f * p.nearField, 0.0f, 9.5f);

    return p;
}
} // namespace quillaro
