#pragma once

#include "dsp/ArrivalMotion.h"
#include "dsp/ChunkLength.h"
#include "dsp/DelayRing.h"
#include "dsp/DirectPath.h"
#include "dsp/EarlyReflections.h"
#include "dsp/FinalMix.h"
#include "dsp/InputConditioner.h"
#include "dsp/Motion.h"
#include "dsp/MoveTargets.h"
#include "dsp/OutputStage.h"
#include "dsp/ReadOffsets.h"
#include "dsp/SoundClock.h"
#include "dsp/SpaceField.h"
#include "dsp/TargetSmoother.h"
#include "dsp/VectorMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quillaro
{
// Renders blocks in place: conditions the input, keeps one second of it in a ring,
// runs both channels at once through direct path, early reflections and output stage,
// crossfades against the conditioned input while a move fades in or out, and widens.
// Works through a block in chunks, each stage over a whole chunk before the next.
//
// With Motion at Stepped, a block renders with its own targets throughout. Otherwise the
// targets follow the controls (TargetSmoother), and each chunk renders with the
// coefficients the share of the way from the last block's set to this block's that its
// end has reached. While the arrival delay moves (ArrivalMotion), the input is read at it
// into a second ring, and the direct path and the reflections read that ring at their
// offsets behind the arrival, which ReadOffsets moves at a bounded speed. Once nothing
// moves, a block renders exactly as it would at Stepped.
class SignalPath
{
public:
    // Sizes the ring for the rate and returns every state to rest. Allocates.
    void prepare (double sampleRate);

    // channels: the buffer's channel pointers, at least one. numInputChannels says which
    // carry input; numOutputChannels (at most 2) are processed and written back.
    void process (float* const* channels, int numInputChannels, int numOutputChannels, int numSamples, const MoveTargets& targets,
                  Motion motion = Motion::stepped) noexcept;

    // The next block starts playback afresh, as the first after prepare does: the fade of
    // a move and the auto gain start where that block's settings put them. For a host's
    // restart of playback; every other state stays as it is.
    void restartPlayback() noexcept { startingPlayback = true; }

    // Whether the last block rendered with reads or coefficients on the move.
    bool isMoving() const noexcept { return moving; }

    // Which functions evaluate the chunk-wide library calls: the fastest level of this
    // CPU unless set otherwise; VectorMath::Level::exact renders with the C library alone.
    // Not while a block is being processed.
    void setMathLevel (VectorMath::Level level) noexcept;
    VectorMath::Level getMathLevel() const noexcept { return mathLevel; }

    double getSampleRate() const noexcept { return currentSampleRate; }
    const DelayRing& getRing() const noexcept { return ring; }
    float getMoveMix() const noexcept { return finalMix.getMoveMix(); }
    const OutputStage& getOutputStage() const noexcept { return outputStage; }

private:
    // Everything a block's rendering derives from its targets, the rate and the layout.
    struct BlockCoefficients
    {
        InputConditioner::Coefficients conditioning;
        DirectPath::Coefficients direct;
        EarlyReflections::Coefficients reflections;
        SpaceField::Coefficients field;
        OutputStage::Coefficients output;
        FinalMix::Coefficients mix;
    };
    // The last block's coefficients, made again only when its targets or layout change
    // (and after prepare), else reused as they are.
    // With keepPrevious, a set made anew keeps the one it replaces in previousCoefficients
    // and blending says so.
    const BlockCoefficients& coefficientsFor (const MoveTargets& targets, bool monoToStereo, bool stereo,
                                              bool keepPrevious) noexcept;
    // The reads' offsets behind the arrival delay, laid out as ReadOffsets lays them out.
    static void offsetsOf (const BlockCoefficients& coefficients, float* offsets) noexcept;
    // The arrival delay's reads of a chunk, both channels, into movedChunk.
    void readArrival (const ArrivalMotion::Chunk& arrival, int length) noexcept;
    // After a chunk, in Glide and Crossfade: the followers of the output's gains land.
    void landFollowers (const OutputStage::Coefficients& output, const FinalMix::Coefficients& mix, int length) noexcept;
    // The direct path's and the reflections' delays set to offsets behind the moved ring's
    // arrival.
    void placeReads (const float* offsets, DirectPath::Coefficients& direct,
                     EarlyReflections::Coefficients& reflections) noexcept;

    // The chunks of a block through every stage, settled (renderChunks) or on the move
    // (renderMovingChunks). Each body is compiled for the baseline instruction set and
    // again for AVX2 and AVX-512, where the compiler may use wider registers and shorter
    // forms of the same operations; the AVX-512 one with lane passes (see LaneBlock.h).
    // Each gives the same bits.
    using Render = void (SignalPath::*) (float* const* io, int numInputChannels, bool stereo, int numSamples,
                                         const BlockCoefficients& coefficients) noexcept;
    template <bool lanePasses>
    void renderChunks (float* const* io, int numInputChannels, bool stereo, int numSamples,
                       const BlockCoefficients& coefficients) noexcept;
    template <bool lanePasses>
    void renderMovingChunks (float* const* io, int numInputChannels, bool stereo, int numSamples,
                             const BlockCoefficients& coefficients) noexcept;
    // A chunk of the dry signal, already in source's ring at its write position, through
    // the direct path, the reflections, the space, the output stage and the final mix
    // into left and right; soundAge is the input's SoundClock at the chunk's start.
    template <bool lanePasses>
    void placeChunk (const DelayRing& source, int length, bool stereo, long long soundAge,
                     const DirectPath::Coefficients& direct,
                     const EarlyReflections::Coefficients& reflections, const SpaceField::Coefficients& field,
                     const OutputStage::Coefficients& output, const FinalMix::Coefficients& mix, float* left,
                     float* right) noexcept;
    template <bool moving, bool lanePasses>
    void renderBody (float* const* io, int numInputChannels, bool stereo, int numSamples,
                     const BlockCoefficients& coefficients) noexcept;
    template <bool moving>
    void renderBaseline (float* const* io, int numInputChannels, bool stereo, int numSamples,
                         const BlockCoefficients& coefficients) noexcept;
    template <bool moving>
    void renderAvx2 (float* const* io, int numInputChannels, bool stereo, int numSamples,
                     const BlockCoefficients& coefficients) noexcept;
    template <bool moving>
    void renderAvx512 (float* const* io, int numInputChannels, bool stereo, int numSamples,
                       const BlockCoefficients& coefficients) noexcept;
    template <bool moving>
    static Render renderFor (VectorMath::Level level) noexcept;

    double currentSampleRate = 44100.0;
    VectorMath::Level mathLevel = VectorMath::fastest();
    const VectorMath::Functions* math = &VectorMath::functionsFor (mathLevel);
    Render render = renderFor<false> (mathLevel);
    Render renderMoving = renderFor<true> (mathLevel);

    BlockCoefficients blockCoefficients;
    MoveTargets blockTargets;
    bool blockMonoToStereo = false, blockStereo = false;
    bool blockCoefficientsValid = false;

    TargetSmoother targetSmoother;
    ArrivalMotion arrivalMotion;
    ReadOffsets readOffsets;
    BlockCoefficients previousCoefficients; // the last block's, while blending
    BlockCoefficients chunkCoefficients;    // a chunk's, between the two
    bool blending = false;
    bool moving = false;
    // The arrival stands still at no delay for the block (Sync to Picture, or a move
    // nearer): the moved ring would be the ring itself, so the reads take the ring and the
    // moved ring is left behind until the arrival moves.
    bool arrivalAtZero = false;
    bool movedRingBehind = false;
    bool startingPlayback = true; // nothing heard since prepare or a restart of playback
    // Glide and Crossfade: the mix's fade and the auto gain land on their targets after each
    // chunk (landFollowers), so a render that changed its settings becomes, once settled,
    // the render that started with them. Stepped keeps its followers' plain formulas.
    bool landing = false;

    DelayRing ring;
    DelayRing movedRing; // while on the move: the input as heard at the moving arrival delay
    InputConditioner conditioner;
    DirectPath directPath;
    EarlyReflections earlyReflections;
    SpaceField spaceField;
    SoundClock soundClock; // the input's, on which the space's field turns
    OutputStage outputStage;
    FinalMix finalMix;

    // These carry a chunk from one stage to the next.
    StereoFloat dryChunk[chunkLength];   // conditioned input
    StereoFloat movedChunk[chunkLength]; // the input at the moving arrival delay
    DirectPath::Output directChunk[chunkLength];
    StereoFloat roomChunk[chunkLength]; // direct sound and early reflections, then the output stage's result
};
} // namespace quillaro
