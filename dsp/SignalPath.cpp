/*
 * Turns a block of audio, in place, into the sound of a source at the place its targets describe.
 * Each block derives or reuses a set of coefficients, then takes one of two routes: settled, with
 * that set throughout, or moving, where every chunk gets its own set and its own read delays. Both
 * routes condition the input into dryChunk, write it to a ring and call placeChunk, which hands
 * the chunk from stage to stage through directChunk and roomChunk. The ring's position advances
 * only after a chunk's reads are done. State carries over between blocks, so prepare has to come
 * first and blocks must arrive in playing order.
 */
#include "dsp/SignalPath.h"

#include "dsp/InputGuard.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"
#include "dsp/SideBySide.h"

// GCC and Clang compile single functions for a wider instruction set; nothing else in
// this file or the headers it includes is, so no wider code can stand in for another's.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#    define QUILLARO_WIDE_RENDERING 1
#else
#    define QUILLARO_WIDE_RENDERING 0
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillaro
{
// The order matters in two places: movedRing and arrivalMotion take their limits from the ring's
// size, so the ring is prepared before them, and soundClock takes its quiet length from
// spaceField, so that comes first too. At 48000 Hz the ring is asked for 48002 samples. The maths
// level and the chosen render functions stay as they were.
void SignalPath::prepare (double sampleRate)
{
    currentSampleRate = sampleRate;
    // The sample rate is not among the values coefficientsFor compares, so without this a change
    // of rate with unchanged targets would go on using coefficients made for the old rate.
    blockCoefficientsValid = false;
    // One second and two samples, and room to write a chunk ahead of its reads.
    ring.prepare (static_cast<int> (std::ceil (sampleRate)) + 2, chunkLength);
    movedRing.prepare (ring.getSize(), chunkLength);
    arrivalMotion.prepare (sampleRate, ring.getSize() - 2);
    targetSmoother.reset();
    startingPlayback = true;
    moving = false;
    blending = false;
    movedRingBehind = false;
    conditioner.reset();
    directPath.reset();
    earlyReflections.reset();
    spaceField.prepare (sampleRate);
    soundClock.prepare (spaceField.quietBeforeSound());
    outputStage.reset();
    finalMix.reset();
}

// The function table and both render pointers change together, so settled and moving blocks use
// the same level. getMathLevel reports the level asked for, even where renderFor falls back to the
// baseline body.
void SignalPath::setMathLevel (VectorMath::Level level) noexcept
{
    mathLevel = level;
    math = &VectorMath::functionsFor (level);
    render = renderFor<false> (level);
    renderMoving = renderFor<true> (level);
}

// The returned reference is to blockCoefficients, which the next call may overwrite. Blending is
// cleared at every call, so a blend lasts for the one block whose targets differ from the last
// block's.
const SignalPath::BlockCoefficients& SignalPath::coefficientsFor (const MoveTargets& targets, bool monoToStereo, bool stereo,
                                                                  bool keepPrevious) noexcept
{
    blending = false;
    // False after prepare and whenever the channel layout changes. The old set is then no starting
    // point for a blend, and the new one applies from the block's first sample.
    const bool sameLayout = blockCoefficientsValid && monoToStereo == blockMonoToStereo && stereo == blockStereo;
    // MoveTargets holds floats alone, so equal bytes are equal targets.
    if (sameLayout && std::memcmp (&targets, &blockTargets, sizeof (MoveTargets)) == 0)
        return blockCoefficients;
    // The old set must be copied before blockCoefficients is overwritten below. At Stepped nothing
    // is kept, and the new set takes over at once.
    if (keepPrevious && sameLayout)
    {
        previousCoefficients = blockCoefficients;
        blending = true;
    }
    if (sameLayout)
        outputStage.settingsChanged (spaceField.quietBeforeSound());

    const RateCoefficients rate (currentSampleRate);
    const auto shared = SharedBlockValues::make (targets, monoToStereo, rate);
    // Made ahead of the list because the space field's coefficients are derived from the direct
    // path's. The list itself must follow the member order of BlockCoefficients, as must the
    // structured bindings that take the set apart.
    const auto direct = DirectPath::Coefficients::make (targets, shared, rate, ring);
    blockCoefficients = { InputConditioner::Coefficients::make (targets, shared, rate),
                          direct,
                          EarlyReflections::Coefficients::make (targets, shared, rate, ring),
                          SpaceField::Coefficients::make (targets, direct, rate, spaceField),
                          OutputStage::Coefficients::make (targets, rate),
                          FinalMix::Coefficients::make (targets, shared, stereo) };
    // Targets and layout are stored as the key for the next call's comparison.
    blockTargets = targets;
    blockMonoToStereo = monoToStereo;
    blockStereo = stereo;
    blockCoefficientsValid = true;
    return blockCoefficients;
}

// First guards the input, then moves the targets on, then makes the coefficients, and only then
// picks a route. The settled route serves Stepped and any block in which nothing moves; the other
// first makes sure that the reads and the moved ring start from what was last heard.
void SignalPath::process (float* const* io, int numInputChannels, int numOutputChannels, int numSamples,
                          const MoveTargets& targets, Motion motion) noexcept
{
    for (int ch = 0; ch < std::min (numInputChannels, 2); ++ch)
        InputGuard::process (io[ch], numSamples);

    // Before any preparation there is no ring to render from: the block passes unchanged.
    if (! ring.isPrepared())
        return;

    const bool stereo = numOutputChannels > 1;
    const bool monoToStereo = numInputChannels == 1 && stereo;
    const bool follow = motion != Motion::stepped;
    const auto& followed = targetSmoother.next (targets, numSamples, currentSampleRate, follow);
    // The arrival takes the delay from the block's own targets, not from the followed ones,
    // because arrivalMotion does its own travelling. The coefficients below come from the followed
    // targets.
    arrivalMotion.setTarget (ring.clampDelay (targets.delaySamples), motion, numSamples);
    const auto& coefficients = coefficientsFor (followed, monoToStereo, stereo, follow);
    spaceField.setMotion (motion);
    landing = follow;
    if (startingPlayback)
    {
        // The fades exist so that a change heard mid-playback does not click; the first
        // block has nothing before it, so the source is placed from its first sample.
        finalMix.startAt (coefficients.mix);
        outputStage.startAt (coefficients.output);
        startingPlayback = false;
    }

    // Three things keep a following block on the moving route: reads still under way from the last
    // block, a new set of coefficients to blend to, or an arrival delay in motion. Stepped skips
    // all three.
    if (! follow || (! moving && ! blending && arrivalMotion.isStill()))
    {
        // Clearing this at Stepped matters for a later change to a following mode: its first
        // moving block then lands the reads afresh instead of resuming old offsets.
        moving = false;
        arrivalMotion.pass (numSamples);
        (this->*render) (io, numInputChannels, stereo, numSamples, coefficients);
        return;
    }

    float offsets[ReadOffsets::count];
    // Only a delay of exactly zero counts, since the plain ring can stand in for the moved one
    // only if the arrival read would return the input unchanged. setTarget has already run, so
    // isStill takes this block's target into account.
    arrivalAtZero = arrivalMotion.isStill() && juce::exactlyEqual (arrivalMotion.getDelay(), 0.0f);
    if (! moving || (movedRingBehind && ! arrivalAtZero))
    {
        // The reads start where the last block left them (unless they are under way), and
        // the moved ring holds the input as it was heard until now, as far back as they reach.
        if (! moving)
        {
            // While blending, the reads begin at the previous set's offsets, which is where the
            // last block had them. Starting at the new set's would make them jump instead of
            // travel.
            offsetsOf (blending ? previousCoefficients : coefficients, offsets);
            readOffsets.land (offsets);
        }
        // Measures where the reads are now, not where they are going. With a farthest offset of
        // 131.2 samples, the moved ring is filled for 132 + chunkLength + 4 samples.
        float farthest = 0.0f;
        for (int k = 0; k < ReadOffsets::count; ++k)
            farthest = std::max (farthest, readOffsets.get()[k]);
        if (arrivalAtZero)
            movedRingBehind = true;
        else
        {
            movedRing.followDelayed (ring, arrivalMotion.getDelay(), static_cast<int> (std::ceil (farthest)) + chunkLength + 4);
            movedRingBehind = false;
        }
    }
    (this->*renderMoving) (io, numInputChannels, stereo, numSamples, coefficients);

    // Compared with this block's final set, not a blended one. The flag holds until the arrival is
    // still and every read has reached its offset, so a move can go on for several blocks after
    // the targets stop changing.
    offsetsOf (coefficients, offsets);
    moving = ! (arrivalMotion.isStill() && readOffsets.isAt (offsets));
}

// Gives each sample one read at the current delay or, during a crossfade, a mix of two. At a
// toShare of 0.25 the result is three quarters of the old position and one quarter of the new.
forcedinline void SignalPath::readArrival (const ArrivalMotion::Chunk& arrival, int length) noexcept
{
    for (int n = 0; n < length; ++n)
    {
        // The chunk is already written but the ring has not advanced, so each sample needs its own
        // position, n ahead of the ring's. A single position would read the whole chunk as of its
        // first sample.
        const int at = ring.positionAhead (n);
        const float delay = ring.clampDelay (arrival.from[n]);
        StereoFloat heard = arrival.cubic ? ring.readBothBlended (delay, at, arrival.cubicShare[n])
                                          : StereoFloat (ring.readClamped (0, delay, at), ring.readClamped (1, delay, at));
        if (arrival.fading)
        {
            const float fadingIn = ring.clampDelay (arrival.to[n]);
            const StereoFloat other (ring.readClamped (0, fadingIn, at), ring.readClamped (1, fadingIn, at));
            heard = heard + (other - heard) * arrival.toShare[n];
        }
        movedChunk[n] = heard;
    }
}

forcedinline void SignalPath::landFollowers (const OutputStage::Coefficients& output, const FinalMix::Coefficients& mix, int length) noexcept
{
    if (landing)
    {
        outputStage.land (output, length);
        finalMix.land (mix);
    }
}

// Reverses the layout of offsetsOf: own reads, crossed reads, reflection taps, crossed
// reflections. With D direct and R reflection reads these start at 0, D, 2D and 2D + R. The delays
// are overwritten in place, so the caller must pass a chunk's copy and not the block's reused set.
void SignalPath::placeReads (const float* offsets, DirectPath::Coefficients& direct,
                             EarlyReflections::Coefficients& reflections) noexcept
{
    const auto place = [this] (float* delays, const float* from, int count)
    {
        for (int k = 0; k < count; ++k)
            delays[k] = movedRing.clampDelay (from[k]);
    };
    place (direct.ownReadDelays, offsets, ReadOffsets::numDirect);
    place (direct.crossReadDelays, offsets + ReadOffsets::numDirect, ReadOffsets::numDirect);
    place (reflections.tapDelay, offsets + 2 * ReadOffsets::numDirect, ReadOffsets::numReflections);
    place (reflections.crossDelay, offsets + 2 * ReadOffsets::numDirect + ReadOffsets::numReflections,
           ReadOffsets::numReflections);
}

// Measures everything from the first own read. Own delays of 480 and 483.5 samples give 0 and 3.5,
// and a reflection at 600 gives 120. The caller's array must hold ReadOffsets::count values, and a
// change of order here needs the same change in placeReads.
void SignalPath::offsetsOf (const BlockCoefficients& coefficients, float* offsets) noexcept
{
    const auto& direct = coefficients.direct;
    const auto& reflections = coefficients.reflections;
    const float arrival = direct.ownReadDelays[0];
    float* out = offsets;
    for (const float delay : direct.ownReadDelays)
        *out++ = delay - arrival;
    for (const float delay : direct.crossReadDelays)
        *out++ = delay - arrival;
    for (const float delay : reflections.tapDelay)
        *out++ = delay - arrival;
    for (const float delay : reflections.crossDelay)
        *out++ = delay - arrival;
}

// The settled route: one set of coefficients for the whole block, with the reads at the delays
// that set holds, straight from the ring.
template <bool lanePasses>
forcedinline void SignalPath::renderChunks (float* const* io, int numInputChannels, bool stereo, int numSamples,
                                            const BlockCoefficients& coefficients) noexcept
{
    const auto& [conditioning, direct, reflections, field, output, mix] = coefficients;
    // Both channels go through the stages at once; with one output channel the right
    // lane runs along unheard. The chunk is in the ring before any stage reads it: the
    // ring has room ahead, so no read reaches a sample that the chunk replaced.
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        // The last chunk may be shorter. If chunkLength were 64, a block of 150 samples would run
        // as 64, 64 and 22.
        const int length = std::min (chunkLength, numSamples - start);
        float* left = io[0] + start;
        float* right = io[stereo ? 1 : 0] + start;

        // Mono input is passed as both channels. The buffers are rendered in place, so the input
        // has to be taken into dryChunk before the final mix writes over it.
        conditioner.process<lanePasses> (left, io[numInputChannels > 1 ? 1 : 0] + start, length, stereo, conditioning, *math,
                                         dryChunk);
        ring.writeRun (dryChunk, length);
        const long long soundAge = soundClock.hear (dryChunk, length, stereo);
        placeChunk<lanePasses> (ring, length, stereo, soundAge, direct, reflections, field, output, mix, left, right);
        landFollowers (output, mix, length);
        ring.advance (length);
    }
}

// Two forms of the same chain. With lane passes each stage takes the chunk in a call of its own;
// otherwise the stages are broken into steps and regrouped into runs. A change to the order of
// stages has to be made in both.
template <bool lanePasses>
forcedinline void SignalPath::placeChunk (const DelayRing& source, int length, bool stereo, long long soundAge,
                                          const DirectPath::Coefficients& direct,
                                          const EarlyReflections::Coefficients& reflections,
                                          const SpaceField::Coefficients& field, const OutputStage::Coefficients& output,
                                          const FinalMix::Coefficients& mix, float* left, float* right) noexcept
{
    // Asked once per chunk, so that the choices below all rest on the same answer.
    const bool spaceAnswers = spaceField.answers (field, length);
    if constexpr (lanePasses)
    {
        directPath.process<lanePasses> (source, length, direct, directChunk);
        if (spaceAnswers && EarlyReflections::isSilent (reflections))
            for (int n = 0; n < length; ++n)
                roomChunk[n] = earlyReflections.silentOutputStep (directChunk[n], reflections);
        else
            earlyReflections.process<lanePasses> (source, directChunk, length, reflections, roomChunk);
        // The space field gets the direct chunk either way, through process when it answers and
        // through rest when it does not, so it is called for every chunk.
        if (spaceAnswers)
            spaceField.process (directChunk, length, stereo, field, arrivalMotion.getDelay(), soundAge, roomChunk);
        else
            spaceField.rest (directChunk, length, stereo);
        outputStage.process (roomChunk, length, stereo, output, *math);
        finalMix.process (roomChunk, dryChunk, length, stereo, mix, left, right);
        return;
    }

    // The runs of steps, each over the chunk before the next (see sideBySide).
    directPath.readRun (source, length, direct);
    if (spaceAnswers && EarlyReflections::isSilent (reflections))
    {
        // In a space the fixed taps are silent and the space's field takes their place.
        sideBySide (length, [&] (int n) { directPath.blurStep (n, direct); });
        sideBySide (length, [&] (int n) { directPath.bandStep (n, direct); });
        // The second step reads the directChunk value that the first has just written for the same
        // sample, so the two cannot change places.
        sideBySide (
            length, [&] (int n) { directChunk[n] = directPath.outputStep (n, direct); },
            [&] (int n) { roomChunk[n] = earlyReflections.silentOutputStep (directChunk[n], reflections); });
        spaceField.process (directChunk, length, stereo, field, arrivalMotion.getDelay(), soundAge, roomChunk);
        sideBySide (length, [&] (int n) { outputStage.shelveStep (n, roomChunk[n], stereo, output); });
    }
    else
    {
        earlyReflections.readRun (source, length, reflections);
        sideBySide (length, [&] (int n) { directPath.blurStep (n, direct); });
        sideBySide (length, [&] (int n) { directPath.bandStep (n, direct); });
        sideBySide (
            length, [&] (int n) { directChunk[n] = directPath.outputStep (n, direct); },
            [&] (int n) { earlyReflections.tapStep (n, reflections); });
        if (spaceAnswers)
        {
            // The space field works on the whole roomChunk between these two steps, so they need
            // separate runs. Without it, in the branch below, they can share one.
            sideBySide (length, [&] (int n) { roomChunk[n] = earlyReflections.outputStep (n, directChunk[n], reflections); });
            spaceField.process (directChunk, length, stereo, field, arrivalMotion.getDelay(), soundAge, roomChunk);
            sideBySide (length, [&] (int n) { outputStage.shelveStep (n, roomChunk[n], stereo, output); });
        }
        else
        {
            spaceField.rest (directChunk, length, stereo);
            sideBySide (
                length, [&] (int n) { roomChunk[n] = earlyReflections.outputStep (n, directChunk[n], reflections); },
                [&] (int n) { outputStage.shelveStep (n, roomChunk[n], stereo, output); });
        }
    }
    // Takes the whole chunk at once for its vector maths, so every sample must be shelved before
    // it and the gain can only be applied after it.
    outputStage.compress (roomChunk, length, stereo, output, *math);
    sideBySide (
        length, [&] (int n) { roomChunk[n] = outputStage.gainStep (n, roomChunk[n], stereo, output); },
        [&] (int n) { finalMix.step (n, roomChunk[n], dryChunk[n], stereo, mix, left, right); });
}

// The moving route: each chunk gets a working set of coefficients, has its read delays replaced by
// travelling ones, and then passes through the same placeChunk as a settled chunk.
template <bool lanePasses>
forcedinline void SignalPath::renderMovingChunks (float* const* io, int numInputChannels, bool stereo, int numSamples,
                                                  const BlockCoefficients& coefficients) noexcept
{
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);
        float* left = io[0] + start;
        float* right = io[stereo ? 1 : 0] + start;

        if (blending)
        {
            // Taken at the chunk's end: four equal chunks get 0.25, 0.5, 0.75 and 1. The last
            // chunk of a block reaches exactly 1, so the blend is complete when the block ends.
            const float share = static_cast<float> (start + length) / static_cast<float> (numSamples);
            chunkCoefficients = {
                InputConditioner::Coefficients::between (previousCoefficients.conditioning, coefficients.conditioning, share),
                DirectPath::Coefficients::between (previousCoefficients.direct, coefficients.direct, share),
                EarlyReflections::Coefficients::between (previousCoefficients.reflections, coefficients.reflections, share),
                SpaceField::Coefficients::between (previousCoefficients.field, coefficients.field, share),
                OutputStage::Coefficients::between (previousCoefficients.output, coefficients.output, share),
                FinalMix::Coefficients::between (previousCoefficients.mix, coefficients.mix, share)
            };
        }
        else
        {
            // Copied even without a blend, because placeReads writes into the set while the
            // block's own may be reused by later blocks.
            chunkCoefficients = coefficients;
        }
        auto& [conditioning, direct, reflections, field, output, mix] = chunkCoefficients;

        conditioner.process<lanePasses> (left, io[numInputChannels > 1 ? 1 : 0] + start, length, stereo, conditioning, *math,
                                         dryChunk);
        ring.writeRun (dryChunk, length);
        const long long soundAge = soundClock.hear (dryChunk, length, stereo);

        // The arrival read, moving, into a ring of its own; every other read lies a fixed
        // offset behind it there for the chunk, as ReadOffsets has moved the offsets. With
        // the arrival still at no delay that ring is the ring itself.
        if (arrivalAtZero)
            arrivalMotion.pass (length);
        else
        {
            readArrival (arrivalMotion.next (length), length);
            movedRing.writeRun (movedChunk, length);
        }
        // The offsets must be taken before placeReads, which replaces the very delays they are
        // computed from.
        float offsets[ReadOffsets::count];
        offsetsOf (chunkCoefficients, offsets);
        readOffsets.next (offsets, length);
        placeReads (readOffsets.get(), direct, reflections);

        placeChunk<lanePasses> (arrivalAtZero ? ring : movedRing, length, stereo, soundAge, direct, reflections, field, output,
                                mix, left, right);
        landFollowers (output, mix, length);
        // Both rings advance by the same length, and only here, after every read of the chunk.
        // This one steps on even when arrivalAtZero kept it from being written.
        movedRing.advance (length);
        ring.advance (length);
    }
}

// Forced inline so that the chunk loops become part of each wrapper below and are compiled for
// that wrapper's instruction set.
template <bool moving, bool lanePasses>
forcedinline void SignalPath::renderBody (float* const* io, int numInputChannels, bool stereo, int numSamples,
                                          const BlockCoefficients& coefficients) noexcept
{
    if constexpr (moving)
        renderMovingChunks<lanePasses> (io, numInputChannels, stereo, numSamples, coefficients);
    else
        renderChunks<lanePasses> (io, numInputChannels, stereo, numSamples, coefficients);
}

template <bool moving>
void SignalPath::renderBaseline (float* const* io, int numInputChannels, bool stereo, int numSamples,
                                 const BlockCoefficients& coefficients) noexcept
{
    renderBody<moving, false> (io, numInputChannels, stereo, numSamples, coefficients);
}

#if QUILLARO_WIDE_RENDERING
template <bool moving>
__attribute__ ((target ("avx2"))) void SignalPath::renderAvx2 (float* const* io, int numInputChannels, bool stereo,
                                                               int numSamples, const BlockCoefficients& coefficients) noexcept
{
    renderBody<moving, false> (io, numInputChannels, stereo, numSamples, coefficients);
}

// The one wrapper that turns lane passes on. It may run only on a CPU with AVX-512F, which
// renderFor checks before handing out its address.
template <bool moving>
__attribute__ ((target ("avx512f"))) void SignalPath::renderAvx512 (float* const* io, int numInputChannels, bool stereo,
                                                                    int numSamples,
                                                                    const BlockCoefficients& coefficients) noexcept
{
    renderBody<moving, true> (io, numInputChannels, stereo, numSamples, coefficients);
}
#else
// Without the compiler's per-function targets the wider levels render with the
// baseline body; their vector math still runs wide.
template <bool moving>
void SignalPath::renderAvx2 (float* const* io, int numInputChannels, bool stereo, int numSamples,
                             const BlockCoefficients& coefficients) noexcept
{
    renderBody<moving, false> (io, numInputChannels, stereo, numSamples, coefficients);
}

template <bool moving>
void SignalPath::renderAvx512 (float* const* io, int numInputChannels, bool stereo, int numSamples,
                               const BlockCoefficients& coefficients) noexcept
{
    renderBody<moving, false> (io, numInputChannels, stereo, numSamples, coefficients);
}
#endif

// Availability comes first, since running a wider body on a CPU without those instructions would
// end in an illegal instruction. The exact and sse2 levels share the baseline body and differ only
// in the maths functions that setMathLevel selects.
template <bool moving>
SignalPath::Render SignalPath::renderFor (VectorMath::Level level) noexcept
{
    if (! VectorMath::isAvailable (level))
        return &SignalPath::renderBaseline<moving>;
    switch (level)
    {
        case VectorMath::Level::avx2:
            return &SignalPath::renderAvx2<moving>;
        case VectorMath::Level::avx512:
            return &SignalPath::renderAvx512<moving>;
        case VectorMath::Level::exact:
        case VectorMath::Level::sse2:
            break;
    }
    return &SignalPath::renderBaseline<moving>;
}

// The members' initialisers in the header choose these in every translation unit.
template SignalPath::Render SignalPath::renderFor<false> (VectorMath::Level) noexcept;
template SignalPath::Render SignalPath::renderFor<true> (VectorMath::Level) noexcept;
} // namespace quillaro
