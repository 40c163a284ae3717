// Parameters that move during a render: --motion, --ramp and --automation.
#include "Automation.h"
#include "RenderToolFixture.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace quillaro;

namespace
{
constexpr double rate = RenderToolFixture::rate;

class RenderMoves : public RenderToolFixture
{
protected:
    // A steady tone, so that any change of level comes from the settings.
    juce::File writeTone (const juce::String& name, double seconds, float amplitude) const
    {
        juce::AudioBuffer<float> tone (1, (int) (seconds * rate));
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));
        const auto f = file (name);
        AudioFixtures::write (f, tone, rate, 32);
        return f;
    }

    static bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }
};

Automation resolveRamps (std::initializer_list<RampOption> ramps)
{
    const auto result = Automation::resolve (ramps, {});
    EXPECT_TRUE (result.ok()) << result.error;
    return result.automation;
}
} // namespace

TEST (RenderMovesCourse, LinearBetweenPointsHeldOutsideAndJumpsAtTheirInstant)
{
    // Move 20 -> 1 m from 1 s to 3 s, then a jump to 15 m at 4 s.
    const auto automation =
        resolveRamps ({ { "distanceOffset", "20", "1", 1.0, 3.0 }, { "distanceOffset", "15", "15", 4.0, 4.0 } });
    ASSERT_EQ (automation.getCourses().size(), 1u);
    const auto& course = automation.getCourses()[0];

    const struct
    {
        double seconds;
        float expected;
    } cases[] {
        { 0.0, 20.0f }, { 1.0, 20.0f }, { 1.5, 15.25f },
        { 2.0, 10.5f }, { 3.0, 1.0f },  { 3.5, 1.0f }, // held between two ramps, as after the first and before the second
        { 3.99, 1.0f }, { 4.0, 15.0f }, { 100.0, 15.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (course.valueAt (c.seconds), c.expected, 1.0e-5f) << c.seconds << " s";

    // A jump: two points at one time; before it the earlier value holds, from it the later.
    const auto jump = resolveRamps ({ { "output", "-6", "-6", 0.0, 1.0 }, { "output", "6", "6", 1.0, 2.0 } }).getCourses()[0];
    EXPECT_EQ (jump.valueAt (0.999999), -6.0f);
    EXPECT_EQ (jump.valueAt (1.0), 6.0f);
}

TEST (RenderMovesCourse, ChoicesAndSwitchesMoveByTheirNames)
{
    const auto automation =
        resolveRamps ({ { "motion", "Stepped", "CROSSFADE", 0.0, 2.0 }, { "autoGain", "on", "off", 0.0, 1.0 } });
    ASSERT_EQ (automation.getCourses().size(), 2u);
    // In the table's order: Auto Gain before Motion.
    EXPECT_EQ (automation.getCourses()[0].parameterId, "autoGain");
    EXPECT_EQ (automation.getCourses()[1].valueAt (0.0), 0.0f);
    EXPECT_EQ (automation.getCourses()[1].valueAt (2.0), 2.0f);
    EXPECT_EQ (automation.describe(), "Auto Gain, Motion");
}

TEST_F (RenderMoves, WrongMovesAreRefusedWithWhatIsAllowedAndNothingIsWritten)
{
    const auto input = writeInput ("in.wav", 1, 0.2).getFullPathName();
    const auto output = path ("out.wav");
    file ("short-row.tsv").replaceWithText ("0\tdistanceOffset\t1\n\n1\tdistanceOffset\n");
    file ("unknown.tsv").replaceWithText ("# seconds, ID, value\n0\tloudness\t1\n");
    file ("range.tsv").replaceWithText ("0\toutput\t0\r\n2\toutput\t30\r\n");
    file ("time.tsv").replaceWithText ("soon\tfocus\t0.5\n");
    file ("choice.tsv").replaceWithText ("0\tmotion\tslide\n");
    file ("spaces.tsv").replaceWithText ("0 focus 0.5\n");
    file ("move.tsv").replaceWithText ("0\tdistanceOffset\t1\n");

    const struct
    {
        juce::StringArray arguments;
        const char* message;
        int exitStatus;
    } cases[] {
        { { "--motion", "fast" }, "--motion expects stepped, glide or crossfade (or 0, 1 or 2), got 'fast'", 2 },
        { { "--set", "motion=3" }, "--set motion expects stepped, glide or crossfade (or 0, 1 or 2), got '3'", 2 },
        { { "--ramp", "move=1:2:0:1" }, "unknown parameter ID 'move'", 2 },
        { { "--ramp", "distanceOffset=1:2:0" }, "--ramp expects ID=V0:V1:T0:T1, got 'distanceOffset=1:2:0'", 2 },
        { { "--ramp", "distanceOffset" }, "--ramp expects ID=V0:V1:T0:T1", 2 },
        { { "--ramp", "distanceOffset=1:25:0:1" },
          "--ramp distanceOffset 25 is out of range: Move (distanceOffset) accepts 0 to 20 in steps of 0.01",
          2 },
        { { "--ramp", "focus=near:0:0:1" }, "--ramp focus expects a number, got 'near'", 2 },
        { { "--ramp", "autoGain=on:maybe:0:1" }, "--ramp autoGain expects on or off, got 'maybe'", 2 },
        { { "--ramp", "motion=glide:slide:0:1" }, "--ramp motion expects stepped, glide or crossfade", 2 },
        { { "--ramp", "output=0:6:2:1" }, "--ramp output ends at 1 s, before it starts at 2 s", 2 },
        { { "--ramp", "output=0:6:-1:1" }, "--ramp output expects times in seconds from 0, got '-1' and '1'", 2 },
        { { "--ramp", "output=0:6:0:1", "--ramp", "output=6:0:0.5:2" }, "two ramps of Output overlap in time", 2 },
        { { "--ramp", "output=0:6:0:1", "--demo", path ("demo") }, "they do not go with --demo", 2 },
        { { "--ramp", "output=0:6:0:1", "--plot", path ("p.png") }, "give INPUT and OUTPUT files", 2 },
        { { "--automation", path ("move.tsv"), "--automation", path ("move.tsv") }, "--automation is given twice", 2 },
        { { "--automation", path ("move.tsv"), "--ramp", "distanceOffset=1:2:0:1" },
          "--ramp distanceOffset: Move already moves as move.tsv says",
          2 },
        { { "--automation", path ("none.tsv") }, "automation file not found: ", 1 },
        { { "--automation", path ("short-row.tsv") },
          "short-row.tsv line 3: expected seconds, parameter ID and value separated by tabs, got '1\tdistanceOffset'",
          1 },
        { { "--automation", path ("spaces.tsv") }, "spaces.tsv line 1: expected seconds, parameter ID and value", 1 },
        { { "--automation", path ("unknown.tsv") }, "unknown.tsv line 2: unknown parameter ID 'loudness'", 1 },
        { { "--automation", path ("range.tsv") },
          "range.tsv line 2: output 30 is out of range: Output (output) accepts -24 to 24 in steps of 0.01",
          1 },
        { { "--automation", path ("time.tsv") }, "time.tsv line 1: expected a time in seconds from 0, got 'soon'", 1 },
        { { "--automation", path ("choice.tsv") }, "choice.tsv line 1: motion expects stepped, glide or crossfade", 1 },
    };

    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        if (! arguments.contains ("--demo") && ! arguments.contains ("--plot"))
            arguments.addArray ({ input, output });
        SCOPED_TRACE (arguments.joinIntoString (" "));

        const auto run = ToolRunner::run (arguments);
        EXPECT_EQ (run.exitStatus, c.exitStatus);
        EXPECT_TRUE (run.standardError.startsWith ("quillaro-render: ")) << run.standardError;
        EXPECT_TRUE (run.standardError.contains (c.message)) << run.standardError;
        EXPECT_EQ (filesInFolder(), before);
    }
}

TEST_F (RenderMoves, ARampAndTheSameRowsInAFileRenderTheSameBitsAloneAndInABatch)
{
    const auto input = writeInput ("in.wav", 2, 1.0).getFullPathName();
    // The same moves: rows out of order, a comment, Windows line ends, a choice by name.
    file ("moves.tsv")
        .replaceWithText ("# a fly-by\r\n"
                          "0.7\tdistanceOffset\t1\r\n"
                          "0.1\tdistanceOffset\t20\r\n"
                          "0.2\toutput\t-6\r\n"
                          "\r\n"
                          "0.5\toutput\t3\r\n");
    const juce::StringArray common { "--base", "2", "--room", "0.4", "--block", "128" };

    auto ramped = common, fromFile = common, batch = common;
    ramped.addArray ({ "--ramp", "output=-6:3:0.2:0.5", "--ramp", "distanceOffset=20:1:0.1:0.7", input, path ("ramp.wav") });
    fromFile.addArray ({ "--automation", path ("moves.tsv"), input, path ("file.wav") });
    batch.addArray ({ "--automation", path ("moves.tsv"), "-o", path ("batch"), input });

    const auto byRamp = renderOk (ramped);
    expectIdentical (byRamp, renderOk (fromFile));
    ASSERT_EQ (ToolRunner::run (batch).exitStatus, 0);
    expectIdentical (byRamp, AudioFixtures::read (file ("batch/in.wav")).buffer);

    // And the moves did something: neither end's fixed setting renders this.
    for (const auto* move : { "20", "1" })
    {
        auto fixed = common;
        fixed.addArray ({ "--move", move, input, path (juce::String ("fixed-") + move + ".wav") });
        EXPECT_FALSE (identical (byRamp, renderOk (fixed))) << move;
    }
}

TEST_F (RenderMoves, AFlatRampRendersAsTheFixedSettingInEveryMotion)
{
    const auto input = writeInput ("in.wav", 2, 0.8).getFullPathName();
    for (const auto* motion : { "stepped", "glide", "crossfade" })
    {
        SCOPED_TRACE (motion);
        const auto name = juce::String (motion);
        const auto fixed = renderOk ({ "--motion", motion, "--move", "7", "--focus", "0.3", input, path (name + "-fixed.wav") });
        const auto flat = renderOk ({ "--motion", motion, "--ramp", "distanceOffset=7:7:0.2:0.6", "--ramp", "focus=0.3:0.3:0:0.8",
                                      input, path (name + "-flat.wav") });
        expectIdentical (flat, fixed);
    }
}

// In Stepped every target changes at the block start and holds through the block, so a
// ramp of Output scales each block of a steady tone by the gain of the value at that
// block's start time, snapped to Output's step. (Output acts on the moved sound, so the
// source is moved, and the comparison starts once the move has faded in.)
TEST_F (RenderMoves, ValuesReachTheProcessorAtEachBlockStart)
{
    const auto tone = writeTone ("tone.wav", 1.2, 0.01f).getFullPathName();
    // In the fixed taps alone: a room would carry its own gain into the comparison.
    const juce::StringArray common { "--motion",    "stepped", "--base", "1", "--move",  "5",
                                     "--auto-gain", "off",     "--tail", "0", "--space", "0" };

    for (const int block : { 512, 100 })
    {
        SCOPED_TRACE ("block " + juce::String (block));
        auto fixedArguments = common, rampArguments = common;
        fixedArguments.addArray ({ "--block", juce::String (block), tone, path ("fixed.wav") });
        rampArguments.addArray ({ "--block", juce::String (block), "--ramp", "output=-6:12:0.4:0.9", tone, path ("ramp.wav") });
        const auto fixed = renderOk (fixedArguments);
        const auto ramped = renderOk (rampArguments);
        ASSERT_EQ (ramped.getNumSamples(), fixed.getNumSamples());

        double previousDb = -100.0;
        int blocksCompared = 0;
        for (int start = (int) (0.3 * rate) / block * block; start < fixed.getNumSamples(); start += block)
        {
            const double seconds = start / rate;
            const double value = seconds <= 0.4 ? -6.0 : seconds >= 0.9 ? 12.0 : -6.0 + 18.0 * (seconds - 0.4) / 0.5;
            const double expectedDb = std::round (value * 100.0) / 100.0;

            // Every sample of the block at the one gain; the tone's zero crossings say nothing.
            double lowest = 1.0e9, highest = -1.0e9;
            for (int i = start; i < juce::jmin (start + block, fixed.getNumSamples()); ++i)
                if (std::abs (fixed.getSample (0, i)) > 1.0e-3f)
                {
                    const double db = 20.0 * std::log10 (ramped.getSample (0, i) / (double) fixed.getSample (0, i));
                    lowest = std::min (lowest, db);
                    highest = std::max (highest, db);
                }
            if (lowest > highest)
                continue; // a short last block may hold no peak
            ++blocksCompared;
            // One gain through the block (a change inside a 100-sample block would spread it
            // by 0.04 dB), and that of the block's start, give or take Output's 0.01 dB step:
            // the block's middle lies 0.02 dB further. A trace of the unmoved sound, which
            // Output does not scale, keeps the ratio a few thousandths of a dB off.
            EXPECT_LT (highest - lowest, 0.006) << "block at " << start;
            EXPECT_NEAR (lowest, expectedDb, 0.015) << "block at " << start;
            EXPECT_GE (expectedDb, previousDb);
            previousDb = expectedDb;
        }
        EXPECT_GE (blocksCompared, (int) (0.85 * rate) / block);
    }
}

// Away from Stepped the level follows the same ramp smoothly: it rises, ends where the
// ramp ends and never steps by a block's worth of the ramp from one period to the next.
TEST_F (RenderMoves, InGlideTheLevelFollowsTheRampWithoutSteps)
{
    const auto tone = writeTone ("tone.wav", 1.2, 0.01f).getFullPathName();
    const juce::StringArray common { "--motion", "glide", "--base", "1", "--move", "5", "--auto-gain", "off", "--tail", "0" };
    auto fixedArguments = common, rampArguments = common;
    fixedArguments.addArray ({ tone, path ("fixed.wav") });
    rampArguments.addArray ({ "--ramp", "output=-24:24:0.4:0.9", tone, path ("ramp.wav") });
    const auto fixed = renderOk (fixedArguments);
    const auto ramped = renderOk (rampArguments);

    // At the tone's peak in each period of 48 samples, where the ratio is well defined.
    std::vector<double> gains;
    for (int start = (int) (0.3 * rate); start + 48 <= fixed.getNumSamples(); start += 48)
    {
        int peak = start;
        for (int i = start; i < start + 48; ++i)
            peak = std::abs (fixed.getSample (0, i)) > std::abs (fixed.getSample (0, peak)) ? i : peak;
        gains.push_back (20.0 * std::log10 (ramped.getSample (0, peak) / (double) fixed.getSample (0, peak)));
    }

    EXPECT_NEAR (gains.front(), -24.0, 0.03);
    EXPECT_NEAR (gains.back(), 24.0, 0.03);
    const double perBlockOfRamp = 48.0 / 0.5 * 512 / rate; // 1.02 dB: what Stepped jumps at each block start
    for (size_t k = 1; k < gains.size(); ++k)
    {
        EXPECT_GE (gains[k], gains[k - 1] - 1.0e-3) << "period " << k;
        EXPECT_LT (gains[k] - gains[k - 1], 0.5 * perBlockOfRamp) << "period " << k;
    }
}
