#include "dsp/SignalPath.h"

#include "dsp/InputGuard.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"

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
    const auto& [conditioning, direct, reflections, output, mix] =
        coefficientsFor (targets, numInputChannels == 1 && stereo, stereo);

    // Both channels go through the stages at once; with one output channel the right
    // lane runs along unheard. The chunk is in the ring before any stage reads it: the
    // ring has room ahead, so no read reaches a sample that the chunk replaced.
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);
        float* left = io[0] + start;
        float* right = io[stereo ? 1 : 0] + start;

        conditioner.process (left, io[numInputChannels > 1 ? 1 : 0] + start, length, stereo, conditioning, *math, dryChunk);
        ring.writeRun (dryChunk, length);
        directPath.process (ring, length, direct, directChunk);
        earlyReflections.process (ring, directChunk, length, reflections, roomChunk);
        ring.advance (length);
        outputStage.process (roomChunk, length, stereo, output, *math);
        finalMix.process (roomChunk, dryChunk, length, stereo, mix, left, right);
    }
}
} // namespace quillaro
