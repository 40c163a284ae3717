/*
 * Checks how a base distance, a target distance and the tone settings become the numbers that
 * drive the sound processing. Most tests build parameters with one small helper, pass them with a
 * sample rate to makeMoveTargets and compare the returned fields with stored or hand-worked
 * values. One table of member pointers serves two purposes: it holds the reference values for five
 * moves, and it lists the fields compared when two results must be identical. The last test takes
 * the longer way, from the processor's parameters through computeMoveTargets, and expects the same
 * result as a direct call.
 */
#include "dsp/AirAbsorption.h"
#include "dsp/MoveTargets.h"
#include "dsp/PlacementSettings.h"
#include "processor/ParameterIds.h"
#include "processor/QuillaroAudioProcessor.h"

#include "ReferenceTolerance.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillaro;

namespace
{
// The target goes into distanceOffset as an absolute distance in metres, not as a difference from
// the base: 10 to 1 stores 1, and the table expects targetMetres 1 for it. All other settings keep
// their defaults.
PlacementParameters move (float baseMetres, float targetMetres)
{
    PlacementParameters p;
    p.initialDistance = baseMetres;
    p.distanceOffset = targetMetres;
    return p;
}

// Pairs a field of MoveTargets with its expected values. The member pointer lets one loop read any
// float field, and the name identifies the row when a check fails.
struct TargetRow
{
    const char* name;
    float MoveTargets::*field;
    float at[5];
};

// Neutral tone settings, auto gain on, 48 kHz.
const struct
{
    // The order matters: entry i here belongs to at[i] in every table row, so reordering or
    // inserting a move means changing all rows with it.
    float base, target;
} tableMoves[5] { { 1, 1 }, { 1, 10 }, { 10, 1 }, { 1, 20 }, { 20, 0 } };

// Moves nearer expect no delay, while 1 m to 10 m expects 1259.48 samples, about 26.2 ms at 48
// kHz. The rows also decide what expectSameTargets compares, so a new field takes part there only
// once it has a row.
const TargetRow neutralTargetTable[] {
    { "targetMetres", &MoveTargets::targetMetres, { 1, 10, 1, 20, 0 } },
    { "delaySamples", &MoveTargets::delaySamples, { 0, 1259.48f, 0, 2818.43f, 0 } },
    { "directGain", &MoveTargets::directGain, { 1, 0.25f, 2.7f, 0.25f, 2.7f } },
    { "reflectionLevel", &MoveTargets::reflectionLevel, { 0.0157716f, 0.14618f, 0.00834417f, 0.33972f, 0.0018f } },
    { "reflectionCeiling", &MoveTargets::reflectionCeiling, { 0.0770246f, 0.44455f, 0.0634824f, 0.7686f, 0.03f } },
    { "reflectionFloor", &MoveTargets::reflectionFloor, { 0.000189f, 0.00127217f, 0.000189f, 0.00198f, 0.0001575f } },
    { "deReverbAmount", &MoveTargets::deReverbAmount, { 0, 0.0093708f, 0.228086f, 0.0142505f, 0.78f } },
    { "airCutoffHz", &MoveTargets::airCutoffHz, { 20000, 20000, 20000, 20000, 20000 } },
    { "blurCutoffHz", &MoveTargets::blurCutoffHz, { 15689.4f, 5957.79f, 16000, 3485.03f, 16000 } },
    { "blurAmount", &MoveTargets::blurAmount, { 0.0200637f, 0.648722f, -0.0616806f, 0.808461f, -0.375f } },
    { "dampingAmount", &MoveTargets::dampingAmount, { 0.00101606f, 0.327426f, -0.0985167f, 0.604833f, -0.5312f } },
    { "dampingCutoffHz", &MoveTargets::dampingCutoffHz, { 12000, 7902.37f, 8268.31f, 4576.32f, 4700 } },
    { "onsetSensitivity", &MoveTargets::onsetSensitivity, { 0.362f, 1.01561f, 0.904609f, 1.7f, 1.496f } },
    { "smoothingAmount", &MoveTargets::smoothingAmount, { 0.00172544f, 0.167841f, 0.00627585f, 0.291899f, 0.004f } },
    { "diffusion", &MoveTargets::diffusion, { 0.0325491f, 0.608989f, 0.0826225f, 0.92064f, 0.0814f } },
    { "bodyMix", &MoveTargets::bodyMix, { 0.0217632f, 0.436689f, 0.0672009f, 0.554127f, 0.0674604f } },
    { "saturation", &MoveTargets::saturation, { 0.0098f, 0.0104f, 0.035645f, 0.0176f, 0.09f } },
    { "compThresholdDb", &MoveTargets::compThresholdDb, { -4.5f, -6.5f, -3.5f, -11.5f, -3 } },
    { "compRatio", &MoveTargets::compRatio, { 1.132f, 1.3675f, 1.132f, 1.6825f, 1.0825f } },
    { "lowShelfGainDb", &MoveTargets::lowShelfGainDb, { 1.2375f, -1.40178f, 1.68624f, -2.83226f, 9.5f } },
    { "autoGainFactor", &MoveTargets::autoGainFactor, { 0.991677f, 1.6f, 0.65f, 1.6f, 0.65f } },
    { "moving", &MoveTargets::moving, { 0, 1, 1, 1, 1 } },
    { "outputGain", &MoveTargets::outputGain, { 1, 1, 1, 1, 1 } },
    { "roomCharacterScaled", &MoveTargets::roomCharacterScaled, { 0, 0, 0, 0, 0 } },
};

// Compares with exact equality, which suits results computed by the same function from inputs that
// should end up the same; a tolerance would hide small differences in the inputs.
void expectSameTargets (const MoveTargets& a, const MoveTargets& b)
{
    for (const auto& row : neutralTargetTable)
        EXPECT_EQ (a.*(row.field), b.*(row.field)) << row.name;
}
} // namespace

TEST (MoveTargets, NeutralSettingsReproduceTheReferenceTable)
{
    for (int column = 0; column < 5; ++column)
    {
        SCOPED_TRACE (testing::Message() << tableMoves[column].base << " m -> " << tableMoves[column].target << " m");
        const auto targets = makeMoveTargets (move (tableMoves[column].base, tableMoves[column].target), 48000.0f);
        for (const auto& row : neutralTargetTable)
            expectRelativelyNear (targets.*(row.field), row.at[column], row.name);
    }
}

// Both distances are held to 0 to 20 m before anything is derived from them. For example 30 to -1
// must equal 20 to 0 in every table field, not just in targetMetres.
TEST (MoveTargets, DistancesOutsideTheRangeAreClampedFirst)
{
    const struct
    {
        float base, target, clampedBase, clampedTarget;
    } cases[] {
        { 3, 25, 3, 20 },
        { -2, 7, 0, 7 },
        { 30, -1, 20, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.base << " -> " << c.target);
        expectSameTargets (makeMoveTargets (move (c.base, c.target), 48000.0f),
                           makeMoveTargets (move (c.clampedBase, c.clampedTarget), 48000.0f));
    }
}

TEST (MoveTargets, MoveThresholdsSeparateStillMovingFartherAndNearer)
{
    // The threshold offset tells the direction rule apart: +2.5 dB farther (held at -2 dB
    // here), +1 dB nearer, nothing otherwise; the target profile itself sits near -4 dB.
    enum Direction
    {
        none,
        farther,
        nearer
    };
    // Two limits are bracketed, and both are exclusive. A change of 0.0005 m is still and 0.0006 m
    // is moving; a change of 0.001 m has no direction yet and 0.0011 m has one. A move between the
    // limits therefore counts as moving but gets no threshold offset.
    const struct
    {
        float base, target;
        bool moving;
        Direction direction;
    } cases[] {
        { 0.0f, 0.0004f, false, none },  { 0.0f, 0.0005f, false, none },   { 0.0f, 0.0006f, true, none },
        { 0.0f, 0.001f, true, none },    { 0.0f, 0.0011f, true, farther }, { 0.001f, 0.0f, true, none },
        { 0.0011f, 0.0f, true, nearer },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.base << " -> " << c.target);
        const auto targets = makeMoveTargets (move (c.base, c.target), 48000.0f);
        EXPECT_EQ (targets.moving, c.moving ? 1.0f : 0.0f);
        // Worked from the profile's -4 dB: nearer gives -4 + 1 = -3, while farther would give -4 +
        // 2.5 = -1.5 and is held at -2.
        const float expectedThreshold = c.direction == farther ? -2.0f : c.direction == nearer ? -3.0f : -4.0f;
        EXPECT_NEAR (targets.compThresholdDb, expectedThreshold, 0.01f);

        // Without a move the weights are 0, so the room keeps 0.35 of the target's level;
        // any move, however small, lowers that share.
        if (c.direction != farther)
        {
            PlacementSettings neutral;
            neutral.airAbsorptionDbPerMetre = computeAirAbsorption();
            // The same share explains the table's still 1 m column: 0.0157716 / 0.35 puts the
            // profile's own level there at about 0.0451.
            const float stillShare = 0.35f * neutral.makeProfile (c.target).reflectionLevel;
            // The two bands must not overlap. A still result has to lie within one part in a
            // million of the share, a moving one at least one part in ten thousand below it, so no
            // value can pass as both.
            if (c.moving)
                EXPECT_LT (targets.reflectionLevel, stillShare * (1.0f - 1.0e-4f));
            else
                EXPECT_NEAR (targets.reflectionLevel, stillShare, stillShare * 1.0e-6f);
        }
    }
}

// From one end of the distance range to the other. Both expected delays are the same time, about
// 61.8 ms (2725.71 / 44100 and 5933.53 / 96000), so the delay in samples scales with the rate.
TEST (MoveTargets, LargestDelayAtCommonRates)
{
    const struct
    {
        float rate, delay;
    } cases[] { { 44100.0f, 2725.71f }, { 96000.0f, 5933.53f } };
    for (const auto& c : cases)
        expectRelativelyNear (makeMoveTargets (move (0, 20), c.rate).delaySamples, c.delay, "0 m -> 20 m");
}

// Uses the table's moves because with auto gain on they give factors from 0.65 to 1.6, none of
// them 1. The comparison is exact, so switching it off must bypass the factor rather than bring it
// close to 1.
TEST (MoveTargets, AutoGainOffGivesExactlyOne)
{
    for (const auto& m : tableMoves)
    {
        auto parameters = move (m.base, m.target);
        parameters.autoGain = 0.0f;
        EXPECT_EQ (makeMoveTargets (parameters, 48000.0f).autoGainFactor, 1.0f);
    }
}

// The sum is not a plain one. The move 10 m to 1 m alone gives 0.228086, and with the setting at
// 0.5 the result is 0.5 + 0.75 * 0.228086 = 0.671064. At full setting it is 1, and without a move
// the setting passes through unchanged.
TEST (MoveTargets, DeReverbAddsToWhatTheMoveUndoes)
{
    const struct
    {
        float base, target, deReverb, amount;
    } cases[] {
        { 5, 5, 0.5f, 0.5f },
        { 10, 1, 0.5f, 0.671064f },
        { 10, 1, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        auto parameters = move (c.base, c.target);
        parameters.deReverb = c.deReverb;
        expectRelativelyNear (makeMoveTargets (parameters, 48000.0f).deReverbAmount, c.amount, "deReverbAmount");
    }
}

TEST (MoveTargets, InASpaceDeReverbTakesOutTheLateFieldAMoveNearerWouldLose)
{
    // lateCut = DeReverb (1 - (t/b)^2) moving nearer, nothing otherwise; the reverb-tail
    // suppressor rests in every space but index 0.
    const struct
    {
        // Worked cases: 4 m to 1 m at full setting gives 1 - 1/16 = 0.9375, and 4 m to 2 m at half
        // gives 0.5 * (1 - 1/4) = 0.375. The zero rows cover a setting of 0, no move, a move
        // farther, and space 0.
        float space, base, target, deReverb, lateCut;
    } cases[] {
        { 3, 4, 1, 1.0f, 0.9375f }, { 3, 4, 2, 0.5f, 0.375f }, { 1, 8, 0, 1.0f, 1.0f }, { 6, 2, 1, 0.0f, 0.0f },
        { 3, 4, 4, 1.0f, 0.0f },    { 3, 1, 8, 1.0f, 0.0f },   { 0, 4, 1, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "space " << c.space << ", " << c.base << " m -> " << c.target << " m, DeReverb "
                                         << c.deReverb);
        auto parameters = move (c.base, c.target);
        parameters.deReverb = c.deReverb;
        parameters.space = c.space;
        const auto targets = makeMoveTargets (parameters, 48000.0f);
        EXPECT_FLOAT_EQ (targets.lateCut, c.lateCut);
        // The same parameters with only the space set to 0 supply the expected amount for the
        // space 0 row; the rows in other spaces expect exactly 0.
        auto inFixedTaps = parameters;
        inFixedTaps.space = 0.0f;
        EXPECT_EQ (targets.deReverbAmount, c.space > 0.0f ? 0.0f : makeMoveTargets (inFixedTaps, 48000.0f).deReverbAmount);
    }
}

// At 0 the cutoff stays at 20000 Hz even over 19 m, as in the reference table; raising the setting
// lowers it.
TEST (MoveTargets, AirSettingOpensTheAirLowPassOnLongMoves)
{
    const struct
    {
        float air, cutoffHz;
    } cases[] { { 0.0f, 20000.0f }, { 0.5f, 15787.9f }, { 1.0f, 13017.4f } };
    for (const auto& c : cases)
    {
        auto parameters = move (1, 20);
        parameters.air = c.air;
        expectRelativelyNear (makeMoveTargets (parameters, 48000.0f).airCutoffHz, c.cutoffHz, "1 m -> 20 m");
    }
}

// Amplitude decibels, 10^(dB/20): -24 dB gives 10^-1.2 = 0.0630957. The still move keeps the
// distance out of the test.
TEST (MoveTargets, OutputGainFollowsTheDecibelParameter)
{
    const struct
    {
        float db, gain;
    } cases[] { { -24.0f, 0.0630957f }, { 0.0f, 1.0f }, { 24.0f, 15.8489f } };
    for (const auto& c : cases)
    {
        auto parameters = move (1, 1);
        parameters.output = c.db;
        expectRelativelyNear (makeMoveTargets (parameters, 48000.0f).outputGain, c.gain, "outputGain");
    }
}

TEST (MoveTargets, CutoffForLossInvertsTheFirstOrderLoss)
{
    for (float lossDb : { 1.0f, 3.0f, 12.0f })
    {
        const float fc = cutoffForLoss (lossDb);
        // The loss is taken at 10 kHz, so putting the cutoff back into the first-order formula
        // must return the loss asked for. For 3 dB the cutoff is about 10024 Hz.
        const float ratio = 10000.0f / fc;
        EXPECT_NEAR (10.0f * std::log10 (1.0f + ratio * ratio), lossDb, 1.0e-4f) << lossDb << " dB";
    }
    EXPECT_EQ (cutoffForLoss (0.0f), 20000.0f);
    // The formula would give about 797 Hz for 22 dB, just under the 800 Hz floor, so this is where
    // the limit begins to hold. At 0 dB the formula has no finite answer and the 20000 Hz ceiling
    // applies.
    EXPECT_EQ (cutoffForLoss (22.0f), 800.0f);
    EXPECT_EQ (cutoffForLoss (40.0f), 800.0f);
}

TEST (MoveTargets, ProcessorReadsEachParameterIntoItsOwnField)
{
    QuillaroAudioProcessor processor;
    // The rate differs from the 48 kHz used elsewhere, and the expected targets are computed for
    // it too, so the processor must also pass on its own sample rate.
    processor.prepareToPlay (96000.0, 256);

    // Values distinct enough that any two parameters read into each other's places
    // change the targets.
    const struct
    {
        const char* id;
        float value;
    } settings[] {
        { ParameterIds::distanceOffset, 12.5f }, { ParameterIds::initialDistance, 4.25f },
        { ParameterIds::focus, 0.31f },          { ParameterIds::air, -0.62f },
        { ParameterIds::room, 0.44f },           { ParameterIds::detail, -0.27f },
        { ParameterIds::roomCharacter, 3.5f },   { ParameterIds::deReverb, 0.35f },
        { ParameterIds::transientBlur, 0.58f },  { ParameterIds::density, -0.71f },
        { ParameterIds::autoGain, 1.0f },        { ParameterIds::output, -7.5f },
        { ParameterIds::motion, 2.0f },          { ParameterIds::space, 5.0f },
    };
    for (const auto& s : settings)
    {
        auto* parameter = processor.parameters.getParameter (s.id);
        // setValueNotifyingHost takes a normalised value from 0 to 1, so the plain value is
        // converted first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.value));
    }

    // Reads back what each parameter really holds. The trip through the 0 to 1 range can round a
    // value, and the exact comparison below would then fail against the literals above.
    const auto raw = [&] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
    PlacementParameters expected;
    expected.distanceOffset = raw (ParameterIds::distanceOffset);
    expected.initialDistance = raw (ParameterIds::initialDistance);
    expected.focus = raw (ParameterIds::focus);
    expected.air = raw (ParameterIds::air);
    expected.room = raw (ParameterIds::room);
    expected.detail = raw (ParameterIds::detail);
    expected.roomCharacter = raw (ParameterIds::roomCharacter);
    expected.deReverb = raw (ParameterIds::deReverb);
    expected.transientBlur = raw (ParameterIds::transientBlur);
    expected.density = raw (ParameterIds::density);
    expected.autoGain = raw (ParameterIds::autoGain);
    expected.output = raw (ParameterIds::output);
    expected.motion = raw (ParameterIds::motion);
    expected.space = raw (ParameterIds::space);

    expectSameTargets (processor.computeMoveTargets(), makeMoveTargets (expected, 96000.0f));
    // Ties the result to a literal: without it, the comparison would also pass if both sides had
    // read parameters that never changed. The tolerance allows for rounding in the conversion.
    EXPECT_NEAR (processor.computeMoveTargets().targetMetres, 12.5f, 1.0e-5f);
}
