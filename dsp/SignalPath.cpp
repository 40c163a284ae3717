#include "dsp/SignalPath.h"

#include "dsp/Clamp.h"
#include "dsp/DelayRing.h"
#include "dsp/InputGuard.h"
#include "dsp/RateCoefficients.h"
#include "dsp/SharedBlockValues.h"

#include <algorithm>
#include <cmath>

void SignalPath::prepare (double sampleRate)
{
    currentSampleRate = sampleRate;
    delayBufferSize = static_cast<int> (std::ceil (sampleRate)) + 2;
    if (delayBuffer.getNumChannels() != 2 || delayBuffer.getNumSamples() != delayBufferSize)
        delayBuffer.setSize (2, delayBufferSize, false, true, true);
    delayBuffer.clear();
    delayWritePos = 0;

    directPath.reset();
    earlyReflections.reset();
    suppressorState = {};
    midEnv = 0.0f;
    sideEnv = 0.0f;
    outputStage.prepare (sampleRate);
    moveMix = 0.0f;
}

float SignalPath::followStereoEnvelopes (float left, float right, bool stereo, float stereoCoeff) noexcept
{
    if (! stereo)
    {
        midEnv = midEnv + (std::abs (left) - midEnv) * stereoCoeff;
        sideEnv = sideEnv + (0.0f - sideEnv) * stereoCoeff;
        return 0.0f;
    }
    midEnv = midEnv + (std::abs ((right + left) * 0.5f) - midEnv) * stereoCoeff;
    sideEnv = sideEnv + (std::abs ((left - right) * 0.5f) - sideEnv) * stereoCoeff;
    return clamp ((sideEnv / (midEnv + 0.000001f) - 0.08f) * 1.85f, 0.0f, 1.0f);
}

StereoFloat SignalPath::narrowTail (StereoFloat suppressed, float sideRatio, float tailAmount) const noexcept
{
    // Narrow the side while the input sounds like a tail.
    const float tailScores = suppressorState.tailScore.right() + suppressorState.tailScore.left();
    const float narrow = clamp (1.0f - tailScores * 0.5f * tailAmount * (sideRatio * 0.56f + 0.36f), 0.28f, 1.0f);
    const float mid = (suppressed.right() + suppressed.left()) * 0.5f;
    const float side = (suppressed.left() - suppressed.right()) * 0.5f * narrow;
    return { mid + side, mid - side };
}

void SignalPath::process (float* const* io, int numInputChannels, int numOutputChannels, int numSamples,
                          const MoveTargets& targets) noexcept
{
    for (int ch = 0; ch < std::min (numInputChannels, 2); ++ch)
        InputGuard::process (io[ch], numSamples);

    outputStage.setShelfGain (currentSampleRate, targets.lowShelfGainDb);

    // Before any preparation there is no ring to render from: the block passes unchanged.
    if (delayBufferSize <= 1)
        return;

    DelayRing ring (delayBuffer.getWritePointer (0), delayBuffer.getWritePointer (1), delayBufferSize, delayWritePos);

    const RateCoefficients rate (currentSampleRate);
    const bool stereo = numOutputChannels > 1;
    const bool monoToStereo = numInputChannels == 1 && stereo;
    const auto shared = SharedBlockValues::make (targets, monoToStereo, rate);
    ReverbTailSuppressor suppressor (suppressorState, shared.tailAmount, rate);
    const auto direct = DirectPath::Coefficients::make (targets, shared, rate, ring);
    const auto reflections = EarlyReflections::Coefficients::make (targets, shared, rate, ring);
    const auto output = OutputStage::Coefficients::make (targets, rate);

    const bool conditioning = targets.deReverbAmount > 0.0001f;
    const bool widening = stereo && shared.outputWidth > 0.0001f;
    const float widthNorm = 1.0f / (shared.outputWidth * 0.22f + 1.0f);
    const float sideWidth = shared.outputWidth + 1.0f;
    const float moving = targets.moving;
    const bool reflectionsReadAhead = reflections.shortestDelay > static_cast<float> (chunkLength);

    // Each stage group runs over a chunk before the next starts. They depend on one
    // another only through these buffers, so every sample comes out as if each ran
    // sample by sample; but the long chains of the conditioning and of the output stage
    // no longer lie end to end with the direct path's, and the processor overlaps
    // neighbouring samples instead.
    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - chunkStart);
        const float* inLeft = io[0] + chunkStart;
        const float* inRight = io[numInputChannels > 1 ? 1 : 0] + chunkStart;

        if (conditioning)
        {
            // The suppressor one step at a time over the chunk.
            for (int n = 0; n < length; ++n)
            {
                const float sideRatio = followStereoEnvelopes (inLeft[n], inRight[n], stereo, shared.stereoCoeff);
                evidenceChunk[n] = suppressor.measure ({ inLeft[n], inRight[n] }, sideRatio);
            }
            for (int n = 0; n < length; ++n)
                scoreChunk[n] = ReverbTailSuppressor::scoreOf (evidenceChunk[n].tailLikeness);
            for (int n = 0; n < length; ++n)
            {
                const StereoFloat suppressed = suppressor.attenuate (evidenceChunk[n], scoreChunk[n]);
                dryChunk[n] = stereo ? narrowTail (suppressed, evidenceChunk[n].sideRatio, shared.tailAmount) : suppressed;
            }
        }
        else
        {
            for (int n = 0; n < length; ++n)
                dryChunk[n] = { inLeft[n], inRight[n] };
            suppressorState.tailScore = 0.0f;
            for (int n = 0; n < length; ++n)
            {
                midEnv *= 0.98f;
                sideEnv *= 0.98f;
            }
        }

        // The reflections read far enough behind to take the whole chunk's reads
        // before any of its writes.
        if (reflectionsReadAhead)
        {
            ring.readAlternatingAhead<EarlyReflections::numReads> (0, reflections.tapDelay, length, ownTapChunk);
            ring.readAlternatingAhead<EarlyReflections::numReads> (1, reflections.crossDelay, length, crossTapChunk);
        }

        // Both channels go through the stages at once (with one output channel the
        // right lane runs along unheard).
        for (int n = 0; n < length; ++n)
        {
            ring.write (dryChunk[n].left(), dryChunk[n].right());
            const auto directOut = directPath.process (ring, direct);
            const StereoFloat directPeak = directPath.getPeaks();
            if (reflectionsReadAhead)
            {
                const int taps = n * EarlyReflections::numReads;
                roomChunk[n] = earlyReflections.process (ownTapChunk + taps, crossTapChunk + taps, directOut.direct,
                                                         directOut.blurDiff, directPeak, reflections);
            }
            else
            {
                roomChunk[n] = earlyReflections.process (ring, directOut.direct, directOut.blurDiff, directPeak, reflections);
            }
            ring.advance();
        }

        // The output stage, one step at a time over the chunk; the saturated samples
        // replace the room's.
        StereoFloat* saturatedChunk = roomChunk;
        for (int n = 0; n < length; ++n)
            saturatedChunk[n] = outputStage.saturate (roomChunk[n], stereo, output);
        for (int n = 0; n < length; ++n)
            targetDbChunk[n] = OutputStage::findGainReductionTarget (saturatedChunk[n], stereo, output);

        float* outLeft = io[0] + chunkStart;
        float* outRight = io[stereo ? 1 : 0] + chunkStart;
        for (int n = 0; n < length; ++n)
        {
            moveMix = (moveMix - moving) * shared.moveCoeff + moving;

            const StereoFloat processed = outputStage.applyGains (saturatedChunk[n], targetDbChunk[n], stereo, output);
            const StereoFloat out = (processed - dryChunk[n]) * moveMix + dryChunk[n];

            if (widening)
            {
                const float mid = (out.right() + out.left()) * 0.5f;
                const float side = (out.left() - out.right()) * 0.5f * sideWidth;
                outLeft[n] = (mid + side) * widthNorm;
                outRight[n] = (mid - side) * widthNorm;
            }
            else
            {
                if (stereo)
                    outRight[n] = out.right();
                outLeft[n] = out.left();
            }
        }
    }

    delayWritePos = ring.getWritePosition();
}
