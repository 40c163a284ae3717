#include "dsp/SignalPath.h"

#include "dsp/InputGuard.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"

#include <algorithm>
#include <cmath>

namespace quillaro
{
void SignalPath::prepare (double sampleRate)
{
    currentSampleRate = sampleRate;
    // One second and two samples, and room to write a chunk ahead of its reads.
    ring.prepare (static_cast<int> (std::ceil (sampleRate)) + 2, chunkLength);
    conditioner.reset();
    directPath.reset();
    earlyReflections.reset();
    outputStage.reset();
    finalMix.reset();
}

void SignalPath::process (float* const* io, int numInputChannels, int numOutputChannels, int numSamples,
                          const MoveTargets& targets) noexcept
{
    for (int ch = 0; ch < std::min (numInputChannels, 2); ++ch)
        InputGuard::process (io[ch], numSamples);

    // Before any preparation there is no ring to render from: the block passes unchanged.
    if (! ring.isPrepared())
        return;

    const RateCoefficients rate (currentSampleRate);
    const bool stereo = numOutputChannels > 1;
    const auto shared = SharedBlockValues::make (targets, numInputChannels == 1 && stereo, rate);
    const auto conditioning = InputConditioner::Coefficients::make (targets, shared, rate);
    const auto direct = DirectPath::Coefficients::make (targets, shared, rate, ring);
    const auto reflections = EarlyReflections::Coefficients::make (targets, shared, rate, ring);
    const auto output = OutputStage::Coefficients::make (targets, rate);
    const auto mix = FinalMix::Coefficients::make (targets, shared, stereo);

    // Both channels go through the stages at once; with one output channel the right
    // lane runs along unheard. The chunk is in the ring before any stage reads it: the
    // ring has room ahead, so no read reaches a sample that the chunk replaced.
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - start);
        float* left = io[0] + start;
        float* right = io[stereo ? 1 : 0] + start;

        conditioner.process (left, io[numInputChannels > 1 ? 1 : 0] + start, length, stereo, conditioning, dryChunk);
        ring.writeRun (dryChunk, length);
        directPath.process (ring, length, direct, directChunk);
        earlyReflections.process (ring, directChunk, length, reflections, roomChunk);
        ring.advance (length);
        outputStage.process (roomChunk, length, stereo, output);
        finalMix.process (roomChunk, dryChunk, length, stereo, mix, left, right);
    }
}
} // namespace quillaro
