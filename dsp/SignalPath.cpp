#include "dsp/SignalPath.h"

#include "dsp/InputGuard.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"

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
void SignalPath::prepare (double sampleRate)
{
    currentSampleRate = sampleRate;
    blockCoefficientsValid = false;
    // One second and two samples, and room to write a chunk ahead of its reads.
    ring.prepare (static_cast<int> (std::ceil (sampleRate)) + 2, chunkLength);
    conditioner.reset();
    directPath.reset();
    earlyReflections.reset();
    outputStage.reset();
    finalMix.reset();
}

void SignalPath::setMathLevel (VectorMath::Level level) noexcept
{
    mathLevel = level;
    math = &VectorMath::functionsFor (level);
    render = renderFor (level);
}

const SignalPath::BlockCoefficients& SignalPath::coefficientsFor (const MoveTargets& targets, bool monoToStereo,
                                                                  bool stereo) noexcept
{
    // MoveTargets holds floats alone, so equal bytes are equal targets.
    if (blockCoefficientsValid && monoToStereo == blockMonoToStereo && stereo == blockStereo
        && std::memcmp (&targets, &blockTargets, sizeof (MoveTargets)) == 0)
        return blockCoefficients;

    const RateCoefficients rate (currentSampleRate);
    const auto shared = SharedBlockValues::make (targets, monoToStereo, rate);
    blockCoefficients = { InputConditioner::Coefficients::make (targets, shared, rate),
                          DirectPath::Coefficients::make (targets, shared, rate, ring),
                          EarlyReflections::Coefficients::make (targets, shared, rate, ring),
                          OutputStage::Coefficients::make (targets, rate),
                          FinalMix::Coefficients::make (targets, shared, stereo) };
    blockTargets = targets;
    blockMonoToStereo = monoToStereo;
    blockStereo = stereo;
    blockCoefficientsValid = true;
    return blockCoefficients;
}

void SignalPath::process (float* const* io, int numInputChannels, int numOutputChannels, int numSamples,
                          const MoveTargets& targets) noexcept
{
    for (int ch = 0; ch < std::min (numInputChannels, 2); ++ch)
        InputGuard::process (io[ch], numSamples);

    // Before any preparation there is no ring to render from: the block passes unchanged.
    if (! ring.isPrepared())
        return;

    const bool stereo = numOutputChannels > 1;
    (this->*render) (io, numInputChannels, stereo, numSamples,
                     coefficientsFor (targets, numInputChannels == 1 && stereo, stereo));
}

template <bool lanePasses>
forcedinline void SignalPath::renderChunks (float* const* io, int numInputChannels, bool stereo, int numSamples,
                                            const BlockCoefficients& coefficients) noexcept
{
    const auto& [conditioning, direct, reflections, output, mix] = coefficients;
    // Both channels go through the stages at once; with one output channel the right
    // lane runs along unheard. The chunk is in the ring before any stage reads it: the
    // ring has room ahead, so no read reaches a sample that the chunk replaced.
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);
        float* left = io[0] + start;
        float* right = io[stereo ? 1 : 0] + start;

        conditioner.process<lanePasses> (left, io[numInputChannels > 1 ? 1 : 0] + start, length, stereo, conditioning, *math,
                                         dryChunk);
        ring.writeRun (dryChunk, length);
        directPath.process<lanePasses> (ring, length, direct, directChunk);
        earlyReflections.process<lanePasses> (ring, directChunk, length, reflections, roomChunk);
        ring.advance (length);
        outputStage.process (roomChunk, length, stereo, output, *math);
        finalMix.process (roomChunk, dryChunk, length, stereo, mix, left, right);
    }
}

void SignalPath::renderBaseline (float* const* io, int numInputChannels, bool stereo, int numSamples,
                                 const BlockCoefficients& coefficients) noexcept
{
    renderChunks<false> (io, numInputChannels, stereo, numSamples, coefficients);
}

#if QUILLARO_WIDE_RENDERING
__attribute__ ((target ("avx2"))) void SignalPath::renderAvx2 (float* const* io, int numInputChannels, bool stereo,
                                                               int numSamples, const BlockCoefficients& coefficients) noexcept
{
    renderChunks<false> (io, numInputChannels, stereo, numSamples, coefficients);
}

__attribute__ ((target ("avx512f"))) void SignalPath::renderAvx512 (float* const* io, int numInputChannels, bool stereo,
                                                                    int numSamples,
                                                                    const BlockCoefficients& coefficients) noexcept
{
    renderChunks<true> (io, numInputChannels, stereo, numSamples, coefficients);
}
#else
// Without the compiler's per-function targets the wider levels render with the
// baseline body; their vector math still runs wide.
void SignalPath::renderAvx2 (float* const* io, int numInputChannels, bool stereo, int numSamples,
                             const BlockCoefficients& coefficients) noexcept
{
    renderChunks<false> (io, numInputChannels, stereo, numSamples, coefficients);
}

void SignalPath::renderAvx512 (float* const* io, int numInputChannels, bool stereo, int numSamples,
                               const BlockCoefficients& coefficients) noexcept
{
    renderChunks<false> (io, numInputChannels, stereo, numSamples, coefficients);
}
#endif

SignalPath::Render SignalPath::renderFor (VectorMath::Level level) noexcept
{
    if (! VectorMath::isAvailable (level))
        return &SignalPath::renderBaseline;
    switch (level)
    {
        case VectorMath::Level::avx2:
            return &SignalPath::renderAvx2;
        case VectorMath::Level::avx512:
            return &SignalPath::renderAvx512;
        case VectorMath::Level::exact:
        case VectorMath::Level::sse2:
            break;
    }
    return &SignalPath::renderBaseline;
}
} // namespace quillaro
