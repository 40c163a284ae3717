/*
 * Feeds seeded noise through SignalPath and checks its smoothed state against closed formulas, and
 * its sound against limits or a second render. Settings become MoveTargets in targetsFor, and
 * StereoBlock::render overwrites its own samples, so rendering a block twice feeds the first
 * output back in as input. The path keeps its state from block to block, so the order of renders
 * matters and prepare comes before the first. The last test compares it bit for bit with
 * SampleBySamplePath, which must hear equal blocks and targets in the same order.
 */
#include "dsp/SignalPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace quillaro;

namespace
{
// Both distances are in metres. The rate goes into the targets, so it should match the one the
// path was prepared with, unless a test mixes them on purpose.
MoveTargets targetsFor (float baseMetres, float targetMetres, float sampleRate, float deReverb = 0.0f, float space = 0.0f)
{
    PlacementParameters p;
    p.initialDistance = baseMetres;
    p.distanceOffset = targetMetres;
    p.deReverb = deReverb;
    p.space = space;
    return makeMoveTargets (p, sampleRate);
}

// A stereo block of noise rendered in place through the path.
struct StereoBlock
{
    // Equal seeds give equal noise, which is how two paths get the same input. Left and right draw
    // in turn from one generator, so the channels differ and the sound has a side signal.
    explicit StereoBlock (int length, unsigned seed = 7) : left (static_cast<size_t> (length)), right (left.size())
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = uniform (random);
            right[i] = uniform (random);
        }
    }

    // Both channel pointers are passed even for one input or output; the counts alone tell the
    // path which to use.
    void render (SignalPath& path, const MoveTargets& targets, int inputs = 2, int outputs = 2)
    {
        float* channels[] { left.data(), right.data() };
        path.process (channels, inputs, outputs, static_cast<int> (left.size()), targets);
    }

    // The order matters: the constructor sizes right from left.size(), and members are initialised
    // as declared, so left must come first.
    std::vector<float> left, right;
};
} // namespace

TEST (SignalPath, MoveCrossfadeFollowsTheMovingFlagWithTwentyMilliseconds)
{
    // During playback: the first block starts where its settings are, still here.
    SignalPath path;
    path.prepare (48000.0);
    // One sample's decay for a 20 ms time constant: 0.02 * 48000 = 960 samples, so d to the power
    // 960 is 1/e, about 0.368.
    const float d = std::exp (-1.0f / 960.0f);

    StereoBlock block (960);
    // Equal distances mean no move, and a first block takes its mix straight from its targets, so
    // the mix is exactly 0 and the next block's rise starts from a known value.
    block.render (path, targetsFor (10, 10, 48000.0f));
    ASSERT_EQ (path.getMoveMix(), 0.0f);
    block.render (path, targetsFor (1, 10, 48000.0f));
    EXPECT_NEAR (path.getMoveMix(), 1.0f - std::pow (d, 960.0f), 1.0e-4f); // 1 - 1/e after 20 ms

    // About 0.632 by now. The way back starts from here, not from 1, so another 960 samples leave
    // about 0.632 * 0.368 = 0.233.
    const float reached = path.getMoveMix();
    block.render (path, targetsFor (10, 10, 48000.0f));
    EXPECT_NEAR (path.getMoveMix(), reached * std::pow (d, 960.0f), 1.0e-4f);
}

TEST (SignalPath, SharedAutoGainMovesOncePerProcessedChannel)
{
    const auto before = targetsFor (1, 1, 48000.0f);
    const auto targets = targetsFor (1, 10, 48000.0f); // auto gain factor 1.6
    // With equal factors the smoother would have nowhere to go and the checks below would pass
    // without testing anything.
    ASSERT_NE (before.autoGainFactor, targets.autoGainFactor);
    const float coeff = std::exp (-1.0f / 2880.0f); // 60 ms at 48 kHz
    const struct
    {
        // Smoother steps for one sample, which follow the outputs and not the inputs: mono into
        // stereo still makes two.
        int inputs, outputs, updatesPerSample;
    } layouts[] { { 2, 2, 2 }, { 1, 2, 2 }, { 1, 1, 1 } };
    for (const auto& layout : layouts)
    {
        SignalPath path;
        path.prepare (48000.0);
        StereoBlock block (100);
        // The first block puts the smoother on its own factor without a glide, which gives the
        // formula below an exact starting point.
        block.render (path, before, layout.inputs, layout.outputs);
        ASSERT_EQ (path.getOutputStage().getAutoGainSmoothed(), before.autoGainFactor);
        block.render (path, targets, layout.inputs, layout.outputs);
        // Each update shrinks the remaining gap by coeff. After 100 samples, two outputs make 200
        // updates and leave exp(-200 / 2880), about 0.933 of the gap; one output makes 100 and
        // leaves about 0.966.
        const float expected = targets.autoGainFactor
            + (before.autoGainFactor - targets.autoGainFactor) * std::pow (coeff, 100.0f * layout.updatesPerSample);
        EXPECT_NEAR (path.getOutputStage().getAutoGainSmoothed(), expected, 1.0e-5f) << layout.outputs << " outputs";
    }
}

TEST (SignalPath, PreparingAgainClearsTheRingAndKeepsItsMemory)
{
    SignalPath path;
    path.prepare (48000.0);
    EXPECT_EQ (path.getRing().getSize(), 48002);
    // Kept only to compare addresses later: an equal pointer after prepare shows that nothing was
    // allocated anew.
    const float* memory = path.getRing().getBuffer().getReadPointer (0);

    StereoBlock block (1000);
    block.render (path, targetsFor (1, 5, 48000.0f));
    // Shows that the ring really holds sound before it is prepared again; 1000 samples are far
    // from its wrap.
    ASSERT_EQ (path.getRing().getWritePosition(), 1000);

    const struct
    {
        double rate;
        // The rate rounded up, plus two samples: 44100.5 becomes 44101, then 44103.
        int size;
    } rates[] { { 48000.0, 48002 }, { 44100.0, 44102 }, { 44100.5, 44103 } };
    for (const auto& r : rates)
    {
        path.prepare (r.rate);
        const auto& ring = path.getRing();
        EXPECT_EQ (ring.getSize(), r.size);
        // The buffer may be longer than the ring's logical size, so the silence check below scans
        // the whole buffer and not just getSize() samples.
        EXPECT_GE (ring.getBuffer().getNumSamples(), r.size);
        EXPECT_EQ (ring.getBuffer().getReadPointer (0), memory) << "smaller rings reuse the memory";
        EXPECT_EQ (ring.getWritePosition(), 0);
        EXPECT_EQ (path.getMoveMix(), 0.0f);
        EXPECT_EQ (path.getOutputStage().getAutoGainSmoothed(), 1.0f);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (ring.getBuffer().findMinMax (ch, 0, ring.getBuffer().getNumSamples()), juce::Range<float>())
                << "ring not cleared";
        // Fills the ring and moves the smoothers again, so that the next prepare has something to
        // clear.
        block.render (path, targetsFor (1, 5, static_cast<float> (r.rate)));
    }

    // Larger than any ring before it, so the memory may move; the old pointer is not compared
    // here.
    path.prepare (96000.0);
    EXPECT_EQ (path.getRing().getSize(), 96002);
    EXPECT_GE (path.getRing().getBuffer().getNumSamples(), 96002);
}

TEST (SignalPath, PreparingAgainAtAnotherRateRemakesWhatTheBlockUses)
{
    // The same targets at a new rate: nothing made for the old rate may stay in use.
    const auto targets = targetsFor (2, 14, 48000.0f, 0.6f);
    SignalPath prepared, fresh;
    prepared.prepare (44100.0);
    StereoBlock before (700, 3);
    // Targets made for 48 kHz are rendered at 44.1 kHz on purpose. They stay the same object
    // throughout, so a cache that looked only at the targets would keep its old coefficients and
    // fail below.
    before.render (prepared, targets);
    prepared.prepare (48000.0);
    fresh.prepare (48000.0);
    // The copy is taken before either render, so both paths hear the same noise. The comparison is
    // exact, and any state left from the first rate shows up.
    StereoBlock again (700, 4), expected = again;
    again.render (prepared, targets);
    expected.render (fresh, targets);
    EXPECT_EQ (again.left, expected.left);
    EXPECT_EQ (again.right, expected.right);
}

TEST (SignalPath, AnEmptyBlockChangesNothing)
{
    const auto targets = targetsFor (2, 12, 48000.0f, 0.4f);
    SignalPath straight, interrupted;
    straight.prepare (48000.0);
    interrupted.prepare (48000.0);

    StereoBlock a (300), b (300);
    a.render (straight, targets);
    b.render (interrupted, targets);
    float* none[] { nullptr, nullptr };
    // The null pointers would crash if touched, and the targets differ strongly from those around
    // them, so taking them over without rendering a sample would change the next block.
    interrupted.process (none, 2, 2, 0, targetsFor (0, 20, 48000.0f, 1.0f));

    StereoBlock c (300, 9), d (300, 9);
    c.render (straight, targets);
    d.render (interrupted, targets);
    EXPECT_EQ (c.left, d.left);
    EXPECT_EQ (c.right, d.right);
}

TEST (SignalPath, EveryMoveRendersFiniteBoundedSound)
{
    // Long moves both ways, full DeReverb and the extremes of the model, block after block,
    // with the largest shelf boost and auto gain on noise.
    const struct
    {
        float base, target, deReverb;
    } moves[] {
        { 0, 20, 1 }, { 20, 0, 1 }, { 0, 10.5f, 0 }, { 3, 3.0008f, 0.5f }, { 15, 1, 0 },
    };
    // One path serves all the moves, so each starts from the state the last one left behind, as
    // when settings jump during playback.
    SignalPath path;
    path.prepare (48000.0);
    for (const auto& m : moves)
    {
        StereoBlock block (4800, 11);
        block.render (path, targetsFor (m.base, m.target, 48000.0f, m.deReverb));
        for (size_t i = 0; i < block.left.size(); ++i)
        {
            // The input peaks at 0.5, so the limit of 4 below leaves a factor of eight. ASSERT
            // stops at the first bad sample and prints its index for a finite failure.
            ASSERT_TRUE (std::isfinite (block.left[i]) && std::isfinite (block.right[i])) << i;
            // Short overshoots pass the limiter's attack; anything far beyond is instability.
            ASSERT_LT (std::abs (block.left[i]), 4.0f);
            ASSERT_LT (std::abs (block.right[i]), 4.0f);
        }
    }
}

namespace
{
// The signal path written the plain way: every stage for one sample before the next
// sample, each through its one-sample call, on a ring of its own.
struct SampleBySamplePath
{
    explicit SampleBySamplePath (double rate) : sampleRate (rate)
    {
        // Exactly one second and two samples, with no room ahead.
        ring.prepare (static_cast<int> (std::ceil (rate)) + 2, 0);
        field.prepare (rate);
        field.setMotion (Motion::stepped); // as the path renders by default
        // Follows field.prepare, because the clock takes its length of quiet from the prepared
        // field.
        clock.prepare (field.quietBeforeSound());
    }

    // Makes all coefficients once per block and then takes each sample through the whole chain:
    // suppression, ring, direct path, room, output stage, crossfade, widening. Results are
    // compared exactly, so even regrouping a sum here can break the test through rounding.
    void render (StereoBlock& block, const MoveTargets& targets, int inputs, int outputs)
    {
        const RateCoefficients rate (sampleRate);
        const bool stereo = outputs > 1;
        // The shared values come first since most stages below build on them, and the field also
        // needs the direct path's coefficients. The flag is true only for one input spread to two
        // outputs.
        const auto shared = SharedBlockValues::make (targets, inputs == 1 && stereo, rate);
        const auto suppressorCoefficients = ReverbTailSuppressor::Coefficients::make (shared.tailAmount, rate);
        const auto lateCoefficients = LateReverbSuppressor::Coefficients::make (targets.lateCut, rate);
        const auto directCoefficients = DirectPath::Coefficients::make (targets, shared, rate, ring);
        const auto reflectionCoefficients = EarlyReflections::Coefficients::make (targets, shared, rate, ring);
        const auto fieldCoefficients = SpaceField::Coefficients::make (targets, directCoefficients, rate, field);
        const auto outputCoefficients = OutputStage::Coefficients::make (targets, rate);
        // Makes up for the level that widening adds: a width of 1 doubles the side signal and
        // scales the result by 1 / 1.22, about 0.82.
        const float widthNorm = 1.0f / (shared.outputWidth * 0.22f + 1.0f);

        if (! started)
        {
            // Nothing has been heard yet: the first block starts where its settings are.
            moveMix = targets.moving;
            output.startAt (outputCoefficients);
            started = true;
        }
        for (size_t n = 0; n < block.left.size(); ++n)
        {
            float l = block.left[n];
            float r = inputs > 1 ? block.right[n] : l;
            moveMix = (moveMix - targets.moving) * shared.moveCoeff + targets.moving;

            // The two suppressors never work on the same sample: above this threshold the tail
            // suppressor runs, otherwise the late one, and that only with a cut above zero.
            if (targets.deReverbAmount > 0.0001f)
            {
                lateWorking = false;
                float sideRatio = 0.0f;
                if (stereo)
                {
                    midEnv = midEnv + (std::abs ((r + l) * 0.5f) - midEnv) * shared.stereoCoeff;
                    sideEnv = sideEnv + (std::abs ((l - r) * 0.5f) - sideEnv) * shared.stereoCoeff;
                    // Side against mid, with small ratios ignored: envelopes of 0.1 and 0.2 give
                    // (0.5 - 0.08) * 1.85, about 0.78, and the result stays at 1 from a ratio of
                    // about 0.62. The tiny addend prevents a division by zero in silence.
                    sideRatio = clamp ((sideEnv / (midEnv + 0.000001f) - 0.08f) * 1.85f, 0.0f, 1.0f);
                }
                else
                {
                    midEnv = midEnv + (std::abs (l) - midEnv) * shared.stereoCoeff;
                    // One output has no side signal, so its envelope fades towards zero rather
                    // than holding an old stereo value.
                    sideEnv = sideEnv + (0.0f - sideEnv) * shared.stereoCoeff;
                }
                const auto suppressed = suppressor.processSample ({ l, r }, sideRatio, suppressorCoefficients);
                l = suppressed.left();
                r = suppressed.right();
                if (stereo)
                {
                    // Read after processSample, so the narrowing uses this sample's scores and not
                    // the previous ones.
                    const auto& tailScore = suppressor.getState().tailScore;
                    const float scores = tailScore.right() + tailScore.left();
                    // Scores of 0.5 each with full tailAmount and no side give 1 - 0.5 * 0.36 =
                    // 0.82. Scores of 1 with a full side ratio would give 0.08 and are held at
                    // 0.28, so some width remains.
                    const float narrow =
                        clamp (1.0f - scores * 0.5f * shared.tailAmount * (sideRatio * 0.56f + 0.36f), 0.28f, 1.0f);
                    const float mid = (r + l) * 0.5f;
                    const float side = (l - r) * 0.5f * narrow;
                    l = mid + side;
                    r = mid - side;
                }
            }
            else
            {
                if (targets.lateCut > 0.0f)
                {
                    // Called only on the first sample after a pause, before the stage processes
                    // again; lateWorking is updated after this test for that reason.
                    if (! lateWorking)
                        late.resume();
                    const auto suppressed = late.processSample ({ l, r }, lateCoefficients);
                    l = suppressed.left();
                    r = suppressed.right();
                }
                lateWorking = targets.lateCut > 0.0f;
                // Without DeReverb the envelopes lose 2 % per sample, about half in 35 samples, so
                // a later return does not start from old levels.
                midEnv *= 0.98f;
                sideEnv *= 0.98f;
            }

            // Written before the stages read, so that they can reach the current sample; advance()
            // waits until all reads are done.
            ring.write (l, r);
            const StereoFloat conditioned (l, r);
            const long long soundAge = clock.hear (&conditioned, 1, stereo);
            const auto direct = directPath.process (ring, directCoefficients);
            // Where a space answers, the fixed taps are silent and rest; the field joins them.
            StereoFloat room;
            if (field.answers (fieldCoefficients, 1))
            {
                // Assigns room, so it must precede field.process, which works on the value already
                // there.
                room = EarlyReflections::isSilent (reflectionCoefficients)
                    ? reflections.silentOutputStep (direct, reflectionCoefficients)
                    : reflections.process (ring, direct, reflectionCoefficients);
                field.process (&direct, 1, stereo, fieldCoefficients, directCoefficients.ownReadDelays[0], soundAge, &room);
            }
            else
            {
                room = reflections.process (ring, direct, reflectionCoefficients);
                // The field gets the direct sound even when it does not answer, so each sample
                // reaches it through either process or rest.
                field.rest (&direct, 1, stereo);
            }
            // Taken after suppression: with a mix of 0 the output is the conditioned sound, not
            // the raw input.
            const StereoFloat dry (l, r);
            // The output stage runs whatever the mix is, so its smoothers keep moving while
            // nothing of it is heard.
            const auto out = (output.process (room, stereo, outputCoefficients) - dry) * moveMix + dry;
            ring.advance();

            if (stereo && shared.outputWidth > 0.0001f)
            {
                const float mid = (out.right() + out.left()) * 0.5f;
                const float side = (out.left() - out.right()) * 0.5f * (shared.outputWidth + 1.0f);
                block.left[n] = (mid + side) * widthNorm;
                block.right[n] = (mid - side) * widthNorm;
            }
            else
            {
                block.left[n] = out.left();
                if (stereo)
                    block.right[n] = out.right();
            }
        }
    }

    double sampleRate;
    DelayRing ring;
    ReverbTailSuppressor suppressor;
    LateReverbSuppressor late;
    bool lateWorking = false;
    DirectPath directPath;
    EarlyReflections reflections;
    SpaceField field;
    SoundClock clock;
    OutputStage output;
    float midEnv = 0.0f, sideEnv = 0.0f, moveMix = 0.0f;
    bool started = false;
};
} // namespace

TEST (SignalPath, RendersInChunksExactlyAsTheStagesDoSampleBySample)
{
    // Blocks shorter and longer than a chunk, moves with and without DeReverb and
    // widening, across the ring's wrap; in the fixed taps alone, in rooms and in the open
    // air, and from one to another; all three layouts.
    const struct
    {
        float base, target, deReverb, space;
    } moves[] { { 10, 1, 0.5f, 0 }, { 1, 12, 0, 0 }, { 0, 20, 1, 0 }, { 5, 5, 0.7f, 0 },
                { 0.3f, 8, 0, 3 },  { 1, 16, 0, 6 }, { 2, 5, 0, 1 },  { 4, 2, 0.2f, 2 }, { 8, 1, 1, 4 } };
    const struct
    {
        int inputs, outputs;
    } layouts[] { { 2, 2 }, { 1, 2 }, { 1, 1 } };
    for (const auto& layout : layouts)
    {
        SignalPath path;
        // Bitwise equality with the plain path is asked for below, so the path is set to its exact
        // level of maths.
        path.setMathLevel (VectorMath::Level::exact);
        path.prepare (44100.0);
        SampleBySamplePath reference (44100.0);
        unsigned seed = 1;
        // One pass over the moves is 9 * 4710 = 42390 samples, short of the 44102 in the
        // reference's ring. The wrap comes in the second round, so fewer rounds would miss it.
        for (int round = 0; round < 3; ++round)
            for (const auto& m : moves)
                for (int length : { 1, 31, 32, 33, 517, 4096 })
                {
                    SCOPED_TRACE (testing::Message()
                                  << layout.inputs << " -> " << layout.outputs << ", " << m.base << " m -> " << m.target
                                  << " m, DeReverb " << m.deReverb << ", space " << m.space << ", " << length << " samples");
                    const auto targets = targetsFor (m.base, m.target, 44100.0f, m.deReverb, m.space);
                    StereoBlock chunked (length, ++seed);
                    StereoBlock plain = chunked;
                    // With one output the reference never writes the right channel, so equality
                    // below also demands that the path leaves these zeros alone.
                    if (layout.outputs == 1)
                        chunked.right = plain.right = std::vector<float> (chunked.left.size(), 0.0f);
                    chunked.render (path, targets, layout.inputs, layout.outputs);
                    reference.render (plain, targets, layout.inputs, layout.outputs);
                    ASSERT_EQ (chunked.left, plain.left);
                    ASSERT_EQ (chunked.right, plain.right);
                }
    }
}
