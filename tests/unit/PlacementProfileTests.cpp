/*
 * Checks how PlacementSettings::makeProfile turns a distance in metres and the tone settings into
 * a PlacementProfile. Neutral settings are compared with a table of reference values at five
 * distances; the other tests change a setting or the distance and look at how the traits move.
 * Pointers to members let the tables name a setting or a trait as data, so one loop serves many
 * fields. Tests that change a setting work on their own copy of the neutral settings, so they do
 * not depend on each other's order.
 */
#include "dsp/AirAbsorption.h"
#include "dsp/PlacementSettings.h"

#include "ReferenceTolerance.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillaro;

namespace
{
// Default settings plus the air loss per metre, which the airLossDb figures in this file are
// worked from: 0.0198866 dB per metre goes with 0.0576711 dB at 1 m and twenty times that at 20 m.
PlacementSettings neutralSettings()
{
    PlacementSettings settings;
    settings.airAbsorptionDbPerMetre = computeAirAbsorption();
    return settings;
}

// One trait of the profile with its expected values, one for each entry of tableMetres and in the
// same order. The member pointer is applied as profile.*(row.field).
struct ProfileRow
{
    const char* name;
    float PlacementProfile::*field;
    float at[5]; // 0, 1, 3.2, 10 and 20 m
};

const float tableMetres[5] { 0.0f, 1.0f, 3.2f, 10.0f, 20.0f };

// The numbers hold for neutral settings only. The table also serves as the list of traits that are
// compared when a distance is clamped, so a trait without a row here is left out of both tests.
// Some traits are straight lines in farness, which helps when checking a row by hand: compRatio is
// 1.15 + 1.8 * farness, so 3.2 m, farness 0.16, gives 1.438.
const ProfileRow neutralProfileTable[] {
    { "directGain", &PlacementProfile::directGain, { 2.45f, 0.941794f, 0.502008f, 0.243902f, 0.138889f } },
    { "reflectionLevel", &PlacementProfile::reflectionLevel, { 0.018f, 0.0450617f, 0.0850458f, 0.181063f, 0.298f } },
    { "reflectionCeiling", &PlacementProfile::reflectionCeiling, { 0.03f, 0.102699f, 0.249725f, 0.421183f, 0.63f } },
    { "reflectionFloor", &PlacementProfile::reflectionFloor, { 0.00045f, 0.00054f, 0.000738f, 0.00135f, 0.00225f } },
    { "airLossDb", &PlacementProfile::airLossDb, { 0.0f, 0.0576711f, 0.184547f, 0.576711f, 1.15342f } },
    { "blurAmount", &PlacementProfile::blurAmount, { 0.25f, 0.44586f, 0.680908f, 0.972067f, 1.0f } },
    { "dampingAmount", &PlacementProfile::dampingAmount, { 0.0f, 0.0577304f, 0.258478f, 0.523536f, 0.83f } },
    { "dampingCutoffHz", &PlacementProfile::dampingCutoffHz, { 9200.0f, 8575.33f, 7756.69f, 5921.67f, 3800.0f } },
    { "onsetSensitivity", &PlacementProfile::onsetSensitivity, { 0.55f, 0.683032f, 0.857372f, 1.24816f, 1.7f } },
    { "smoothingAmount", &PlacementProfile::smoothingAmount, { 0.04f, 0.086272f, 0.146912f, 0.282839f, 0.44f } },
    { "diffusion", &PlacementProfile::diffusion, { 0.37f, 0.493169f, 0.611817f, 0.838275f, 1.0f } },
    { "bodyMix", &PlacementProfile::bodyMix, { 0.281085f, 0.377834f, 0.490391f, 0.756471f, 0.92f } },
    { "saturation", &PlacementProfile::saturation, { 0.09f, 0.049f, 0.0688f, 0.13f, 0.22f } },
    { "compThresholdDb", &PlacementProfile::compThresholdDb, { -4.0f, -4.5f, -5.6f, -9.0f, -14.0f } },
    { "compRatio", &PlacementProfile::compRatio, { 1.15f, 1.24f, 1.438f, 2.05f, 2.95f } },
    { "proximityBoostDb", &PlacementProfile::proximityBoostDb, { 9.5f, 1.2375f, 0.0f, 0.0f, 0.0f } },
};
} // namespace

TEST (PlacementProfile, AirAbsorptionAtTenKilohertz)
{
    expectRelativelyNear (computeAirAbsorption(), 0.0198866f, "dB per metre");
}

TEST (PlacementProfile, NeutralSettingsReproduceTheReferenceTable)
{
    const auto settings = neutralSettings();
    for (int column = 0; column < 5; ++column)
    {
        SCOPED_TRACE (testing::Message() << tableMetres[column] << " m");
        const auto profile = settings.makeProfile (tableMetres[column]);
        // These two are compared exactly and not through the table: the distance must come back
        // unchanged inside the range, and farness is its share of 20 m, 0.5 at 10 m.
        EXPECT_EQ (profile.metres, tableMetres[column]);
        EXPECT_EQ (profile.farness, tableMetres[column] / 20.0f);
        for (const auto& row : neutralProfileTable)
            expectRelativelyNear (profile.*(row.field), row.at[column], row.name);
    }
}

TEST (PlacementProfile, DistancesOutsideTheRangeGiveTheProfileOfTheNearestEnd)
{
    // Settings away from neutral bring the tone terms into the comparison as well, so a term that
    // used the distance before it was clamped would show up.
    PlacementSettings settings = neutralSettings();
    settings.focus = 0.3f;
    settings.air = -0.4f;
    settings.roomCharacterScaled = 1.2f;

    const struct
    {
        float requested, clampedTo;
    } cases[] { { -0.5f, 0.0f }, { -1.0e6f, 0.0f }, { 20.5f, 20.0f }, { 1.0e6f, 20.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        const auto outside = settings.makeProfile (c.requested);
        const auto edge = settings.makeProfile (c.clampedTo);
        // Only the fields are taken from the table here, not its numbers. Equality is exact
        // because both profiles should come from the same clamped distance.
        for (const auto& row : neutralProfileTable)
            EXPECT_EQ (outside.*(row.field), edge.*(row.field)) << row.name;
        // The profile reports the clamped distance, 20 for a request of 20.5, and not the one
        // asked for.
        EXPECT_EQ (outside.metres, c.clampedTo);
    }
}

TEST (PlacementProfile, AirSettingScalesTheLossWithinItsLimits)
{
    // 1.2 * air + 1 is 2.2 at air 1 and is held at 0.2 for air -1.
    const struct
    {
        // The losses are the neutral 1.15342 dB times the factor: 2.2 gives 2.53753 and 0.2 gives
        // 0.230684. Without the lower limit, air -1 would give a factor of -0.2 and turn the loss
        // into a gain.
        float air, lossAt20m;
    } cases[] { { 0.0f, 1.15342f }, { 1.0f, 2.53753f }, { -1.0f, 0.230684f } };
    for (const auto& c : cases)
    {
        auto settings = neutralSettings();
        settings.air = c.air;
        expectRelativelyNear (settings.makeProfile (20.0f).airLossDb, c.lossAt20m, "airLossDb");
    }
}

TEST (PlacementProfile, ReflectionFloorExtremesOfRoomCharacter)
{
    auto settings = neutralSettings();
    // The room character scales the floor by 1 + 0.18 * its value. At 0 m that is 0.00045 * 0.82 =
    // 0.000369 for -1, and at 20 m it is 0.00225 * 1.36 = 0.00306 for 2.
    settings.roomCharacterScaled = -1.0f;
    expectRelativelyNear (settings.makeProfile (0.0f).reflectionFloor, 0.000369f, "closest, driest");
    settings.roomCharacterScaled = 2.0f;
    expectRelativelyNear (settings.makeProfile (20.0f).reflectionFloor, 0.00306f, "farthest, largest room");
}

TEST (PlacementProfile, EachToneSettingMovesItsTraitsByItsWeight)
{
    // At 3.2 m the near-field terms are 0 and no trait below is at a limit, so a setting
    // of 0.5 shows as the plain weight of its term in each formula.
    struct Row
    {
        const char* what;
        float PlacementSettings::*setting;
        float PlacementProfile::*field;
        bool scales; // the setting multiplies the trait instead of adding to it
        // The effect of a setting of 0.5, not of a full 1: a factor if scales is set, otherwise an
        // amount in the trait's own unit. The 850 Hz for detail thus stand for a weight of 1700
        // Hz.
        float change;
    };
    // Focus works on levels as a power of two, 2^(0.92 * focus) for the direct sound, which is
    // where 2^0.46 comes from. The air factor of 1.6 is 1.2 * 0.5 + 1. When a weight in
    // makeProfile changes, the matching row has to change by half as much, or by the new factor at
    // 0.5.
    const Row rows[] {
        { "focus raises the direct level", &PlacementSettings::focus, &PlacementProfile::directGain, true,
          std::pow (2.0f, 0.46f) },
        { "focus lowers the room", &PlacementSettings::focus, &PlacementProfile::reflectionLevel, true, std::pow (2.0f, -0.1f) },
        { "focus lowers the room limit", &PlacementSettings::focus, &PlacementProfile::reflectionCeiling, false, -0.045f },
        { "room raises the room", &PlacementSettings::room, &PlacementProfile::reflectionLevel, true, 1.125f },
        { "room raises the room limit", &PlacementSettings::room, &PlacementProfile::reflectionCeiling, false, 0.065f },
        { "room adds smoothing", &PlacementSettings::room, &PlacementProfile::smoothingAmount, false, 0.025f },
        { "room adds compression", &PlacementSettings::room, &PlacementProfile::compRatio, false, 0.15f },
        { "detail lowers damping", &PlacementSettings::detail, &PlacementProfile::dampingAmount, false, -0.16f },
        { "detail raises the split", &PlacementSettings::detail, &PlacementProfile::dampingCutoffHz, false, 850.0f },
        { "detail lowers onset weight", &PlacementSettings::detail, &PlacementProfile::onsetSensitivity, false, -0.11f },
        { "detail lowers smoothing", &PlacementSettings::detail, &PlacementProfile::smoothingAmount, false, -0.07f },
        { "air raises onset weight", &PlacementSettings::air, &PlacementProfile::onsetSensitivity, false, 0.05f },
        { "air scales the air loss", &PlacementSettings::air, &PlacementProfile::airLossDb, true, 1.6f },
        { "transient adds blur", &PlacementSettings::transient, &PlacementProfile::blurAmount, false, 0.135f },
        { "density adds diffusion", &PlacementSettings::density, &PlacementProfile::diffusion, false, 0.105f },
        { "room character raises the room", &PlacementSettings::roomCharacterScaled, &PlacementProfile::reflectionLevel, true,
          1.11f },
        { "room character raises the room limit", &PlacementSettings::roomCharacterScaled, &PlacementProfile::reflectionCeiling,
          false, 0.04f },
        { "room character raises the floor", &PlacementSettings::roomCharacterScaled, &PlacementProfile::reflectionFloor, true,
          1.09f },
        { "room character adds damping", &PlacementSettings::roomCharacterScaled, &PlacementProfile::dampingAmount, false,
          0.03f },
        { "room character adds diffusion", &PlacementSettings::roomCharacterScaled, &PlacementProfile::diffusion, false, 0.06f },
    };

    const auto neutral = neutralSettings();
    const auto base = neutral.makeProfile (3.2f);
    for (const auto& row : rows)
    {
        // Starting from neutral for each row keeps the settings apart, so that a change can come
        // only from the one named in the row.
        auto settings = neutral;
        settings.*(row.setting) = 0.5f;
        const float before = base.*(row.field);
        // For example, detail moves the damping from 0.258478 to 0.098478 by adding -0.16, while
        // room takes the reflection level from 0.0850458 to 0.0956765 by multiplying with 1.125.
        const float expected = row.scales ? before * row.change : before + row.change;
        expectRelativelyNear (settings.makeProfile (3.2f).*(row.field), expected, row.what);
    }
}
