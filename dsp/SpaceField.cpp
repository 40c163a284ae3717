#include "dsp/SpaceField.h"

#include "dsp/Blend.h"
#include "dsp/PowerOfTwo.h"
#include "dsp/Clamp.h"
#include "dsp/Smoothing.h"
#include "dsp/Space.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quillaro
{
namespace
{
constexpr float speedOfSoundMetresPerSecond = 343.0f;
constexpr float listenerHeightMetres = 1.2f;
constexpr float sourceHeightMetres = 1.6f;
// The source stands a little off the listener's axis, so that no two walls give their
// reflections at one delay.
constexpr float sourceAzimuthRadians = 0.14f;
// Listener and source keep this far from any wall.
constexpr float wallClearanceMetres = 0.5f;
// Over its last metre of reach a source moved away slows to rest.
constexpr float reachKneeMetres = 1.0f;
// The most of the space's energy that the first reflections carry; the rest rings in the
// field, so that even a close source is heard in a room and not only among its walls.
constexpr float largestReflectionShare = 0.5f;
// The loudest a separate reflection may come in a channel, against the direct sound there:
// low enough that two which meet are still under it.
constexpr float loudestReflection = 0.6f;
// Beyond its reach a room's field grows more slowly than the law of distance asks, by
// this much an octave of distance beyond the reach, to this much at most.
constexpr float beyondReachLiftDbPerOctave = 2.5f, beyondReachLiftDb = 4.0f;
// Reflections this close behind the direct sound fuse with it: they colour it, and are
// not heard as room.
constexpr float fusionStartSeconds = 0.002f, fusionEndSeconds = 0.003f;
// The field runs on after its space went silent until it has decayed by this much in
// its slowest band, so no audible tail is cut.
constexpr float ringOutDecayDb = 100.0f;
// How fast a reflection's read follows a change of its delay, and every gain a change of
// level: a move glides, a change of space sweeps, and nothing steps. A delay passes two
// followers, so that a host's uneven staircase of distances (its values come in steps of
// a centimetre) reaches the reads as a smooth glide and not as a warble.
constexpr double delayFollowSeconds = 0.015;
constexpr double gainFollowSeconds = 0.015;
// How long a reflection's delay must keep still before its read moves to a whole sample.
constexpr double settleSeconds = 0.002;



struct Point
{
    float x, y, z;
};

float distanceBetween (Point a, Point b) noexcept
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt (dx * dx + dy * dy + dz * dz);
}
} // namespace

void SpaceField::prepare (double sampleRate)
{
    directMask =
        powerOfTwoAtLeast (static_cast<int> (std::ceil (sampleRate * longestReflectionMs / 1000.0)) + chunkLength + 2) - 1;
    directRing.assign (static_cast<size_t> (directMask + 1), StereoFloat (0.0f));

    lateField.prepare (sampleRate, ringOutDecayDb);
    fadeLength = std::max (1, static_cast<int> (std::lround (ArrivalMotion::fadeSeconds * sampleRate)));
    fadeInterval = std::max (fadeLength, static_cast<int> (std::lround (ArrivalMotion::fadeIntervalSeconds * sampleRate)));
    ArrivalMotion::makeFadeCurve (fadeCurve, fadeLength);

    reset();
}

void SpaceField::reset() noexcept
{
    std::fill (directRing.begin(), directRing.end(), StereoFloat (0.0f));
    lateField.reset();
    feedAirState = StereoFloat (0.0f);
    writePosition = 0;
    std::fill (std::begin (readAims), std::end (readAims), 0.0f);
    std::fill (std::begin (headingGaps), std::end (headingGaps), 0.0f);
    std::fill (std::begin (readGaps), std::end (readGaps), 0.0f);
    std::fill (std::begin (seenDelays), std::end (seenDelays), 0.0f);
    std::fill (std::begin (stillSamples), std::end (stillSamples), 0);
    silentFor = 0;
    running = false;
    holding = false;
    fadePosition = -1;
}

namespace
{
// Off the room's middle, at ear height or half the room's, whichever is lower.
Point listenerIn (const Space& space) noexcept
{
    return { 0.3f * space.lengthMetres, 0.4f * space.widthMetres, std::min (listenerHeightMetres, 0.5f * space.heightMetres) };
}
} // namespace

float SpaceField::reachMetres (const Space& space) noexcept
{
    if (! space.hasWalls)
        return std::numeric_limits<float>::infinity();
    const Point listener = listenerIn (space);
    return std::min ((space.lengthMetres - wallClearanceMetres - listener.x) / std::cos (sourceAzimuthRadians),
                     (space.widthMetres - wallClearanceMetres - listener.y) / std::sin (sourceAzimuthRadians));
}

SpaceField::Coefficients SpaceField::Coefficients::make (const MoveTargets& t, const DirectPath::Coefficients& direct,
                                                         const RateCoefficients& rate, const SpaceField& field) noexcept
{
    Coefficients c {};
    // A reflection the space does not have reads two samples back, where four points can
    // be read, at no level.
    std::fill (std::begin (c.reflectionDelay), std::end (c.reflectionDelay), 2.0f);
    c.loudnessScale = 1.0f;
    c.delayKeep = rate.decayCoeff (delayFollowSeconds);
    c.gainFollow = 1.0f - rate.decayCoeff (gainFollowSeconds);
    c.settleSamples = static_cast<int> (std::ceil (rate.getSampleRate() * settleSeconds));
    // Set where the space is silent too, so that the feed's air falls quiet after it.
    c.feedAir = rate.onePoleCoeff (t.airCutoffHz);
    c.feedGain = t.directGain;
    const Space& space = spaceAt (spaceIndexOf (t.space));
    c.active = space.hasWalls || space.hasGround;
    if (! c.active)
        return c;

    const double fs = rate.getSampleRate();
    const float longestDelay = static_cast<float> (field.directMask - chunkLength - 2);

    // The listener stands off the room's middle, the source in front of them at the
    // target distance, or as far as the room reaches.
    Point listener { 0.0f, 0.0f, listenerHeightMetres };
    Point source { 0.0f, 0.0f, sourceHeightMetres };
    const float cosine = std::cos (sourceAzimuthRadians), sine = std::sin (sourceAzimuthRadians);
    float horizontal = std::max (t.targetMetres, 0.1f);
    if (space.hasWalls)
    {
        listener = listenerIn (space);
        source.z = std::min (sourceHeightMetres, space.heightMetres - wallClearanceMetres);
        const float reach = reachMetres (space);
        // Towards the far wall the source slows and comes to rest before it, rather than
        // stop there at once: d = r - k e^(-(t - (r - k)) / k) beyond r - k, which meets
        // d = t with the same slope, so its reflections' Doppler shifts fade and do not step.
        const float knee = std::min (reachKneeMetres, 0.5f * reach);
        if (horizontal > reach - knee)
            horizontal = reach - knee * std::exp (-(horizontal - (reach - knee)) / knee);
    }
    source.x = listener.x + horizontal * cosine;
    source.y = listener.y + horizontal * sine;
    const float directMetres = distanceBetween (source, listener);

    // Image sources: each wall mirrors the source; two walls of different axes, the
    // mirror's mirror. Each reflection loses the walls' share at every bounce.
    struct Image
    {
        Point at;
        int bounces;
    };
    Image images[maxReflections];
    int count = 0;
    if (space.hasWalls)
    {
        const float mirrorsX[2] { -source.x, 2.0f * space.lengthMetres - source.x };
        const float mirrorsY[2] { -source.y, 2.0f * space.widthMetres - source.y };
        const float mirrorsZ[2] { -source.z, 2.0f * space.heightMetres - source.z };
        for (int k = 0; k < 2; ++k)
        {
            images[count++] = { { mirrorsX[k], source.y, source.z }, 1 };
            images[count++] = { { source.x, mirrorsY[k], source.z }, 1 };
            images[count++] = { { source.x, source.y, mirrorsZ[k] }, 1 };
        }
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
            {
                images[count++] = { { mirrorsX[j], mirrorsY[k], source.z }, 2 };
                images[count++] = { { mirrorsX[j], source.y, mirrorsZ[k] }, 2 };
                images[count++] = { { source.x, mirrorsY[j], mirrorsZ[k] }, 2 };
            }
    }
    else
    {
        images[count++] = { { source.x, source.y, -source.z }, 1 };
    }

    const float wall = space.hasWalls ? space.wallReflection() : space.groundReflection;
    float fusedEnergy = 0.0f, separateEnergy = 0.0f;
    float fused[maxReflections] {};
    float levels[maxReflections] {};
    for (int k = 0; k < count; ++k)
    {
        const float metres = distanceBetween (images[k].at, listener);
        const float lagSeconds = (metres - directMetres) / speedOfSoundMetresPerSecond;
        c.reflectionDelay[k] = clamp (lagSeconds * static_cast<float> (fs), 2.0f, longestDelay); // four points to read
        levels[k] = directMetres / metres * (images[k].bounces == 1 ? wall : wall * wall);
        // How far it fuses: wholly up to 2 ms, not at all from 3 ms, so that a moving
        // source takes its reflections from room to direct sound without a step.
        fused[k] = clamp ((fusionEndSeconds - lagSeconds) / (fusionEndSeconds - fusionStartSeconds), 0.0f, 1.0f);
        fusedEnergy += fused[k] * levels[k] * levels[k];
        separateEnergy += (1.0f - fused[k]) * levels[k] * levels[k];
    }

    // The level law: a room adds t.roomShare of the direct sound's energy, at most half
    // of it in the reflections. Reflections within 2.5 ms of the direct sound fuse with
    // it: they count with it, and come by the share the recording lacks, as the ground's
    // in the open air does.
    const float fusedScale = std::sqrt (std::max (t.addedShare, 0.0f));
    const float octavesBeyond = space.hasWalls ? std::max (0.0f, std::log2 (t.targetMetres / reachMetres (space))) : 0.0f;
    const float liftDb = std::min (beyondReachLiftDbPerOctave * octavesBeyond, beyondReachLiftDb);
    fusedEnergy *= fusedScale * fusedScale;
    float reflectionScale = space.hasWalls ? 0.0f : fusedScale;
    float lateEnergy = 0.0f;
    if (space.hasWalls && separateEnergy > 0.0f)
    {
        // Beyond the reach the room cannot hold the source's distance: its field comes
        // under the law, so that the direct sound stays the loudest arrival.
        const float roomEnergy = t.roomShare * (1.0f + fusedEnergy) * std::pow (10.0f, -0.1f * liftDb);
        reflectionScale = std::min (1.0f, std::sqrt (largestReflectionShare * roomEnergy / separateEnergy));
        lateEnergy = roomEnergy - reflectionScale * reflectionScale * separateEnergy;
        c.loudnessScale = 1.0f / std::sqrt (1.0f + roomEnergy);
    }

    const float coincidenceSamples = static_cast<float> (0.001 * fs);
    for (int k = 0; k < count; ++k)
    {
        // Constant power around the centre: a reflection from the left wall leans left,
        // and each keeps its energy on average over the two channels.
        const float dx = images[k].at.x - listener.x, dy = images[k].at.y - listener.y;
        const float lean = clamp (dy / std::sqrt (dx * dx + dy * dy + 1.0e-6f), -1.0f, 1.0f);
        const float level =
            levels[k] * std::sqrt (fused[k] * fusedScale * fusedScale + (1.0f - fused[k]) * reflectionScale * reflectionScale);
        // Apart from the direct sound, no reflection comes louder in a channel than
        // loudestReflection of the direct sound there, shared with those that arrive
        // with it (each counts by how near it comes, wholly at the same time, not at all
        // a millisecond apart): one above it is heard as the source itself, from the
        // wall. As it fuses it may rise to the direct sound's level. What it would have
        // had more goes to the field.
        float together = 0.0f;
        for (int j = 0; j < count; ++j)
            together += std::max (0.0f, 1.0f - std::abs (c.reflectionDelay[j] - c.reflectionDelay[k]) / coincidenceSamples);
        const float ceiling = loudestReflection / together + (1.0f - loudestReflection / together) * fused[k];
        for (int channel = 0; channel < 2; ++channel)
        {
            const float gain = level * std::sqrt (1.0f + (channel == 0 ? lean : -lean));
            const float kept = std::min (gain, ceiling);
            lateEnergy += 0.5f * (gain * gain - kept * kept);
            c.reflectionGain[2 * k + channel] = kept;
        }
    }

    if (! space.hasWalls)
        return c;
    double directPower[LateField::numBands], feedPower[LateField::numBands];
    for (int k = 0; k < LateField::numBands; ++k)
    {
        const double bandCosine = field.lateField.bandCosine (k);
        directPower[k] = direct.heardPowerGain (bandCosine, field.lateField.bandSine (k));
        feedPower[k] = lowPassPowerGain (c.feedAir, bandCosine, double (c.feedGain) * c.feedGain);
    }
    c.late = LateField::Coefficients::make (space, t.decayScale, lateEnergy, directPower, feedPower, fs, field.lateField);
    return c;
}

SpaceField::Coefficients SpaceField::Coefficients::between (const Coefficients& from, const Coefficients& to,
                                                            float share) noexcept
{
    Coefficients c = to;
    blendArray (c.reflectionDelay, from.reflectionDelay, to.reflectionDelay, share);
    blendArray (c.reflectionGain, from.reflectionGain, to.reflectionGain, share);
    c.late = LateField::Coefficients::between (from.late, to.late, share);
    c.feedAir = blend (from.feedAir, to.feedAir, share);
    c.feedGain = blend (from.feedGain, to.feedGain, share);
    c.delayKeep = blend (from.delayKeep, to.delayKeep, share);
    c.settleSamples = to.settleSamples;
    c.gainFollow = blend (from.gainFollow, to.gainFollow, share);
    c.loudnessScale = blend (from.loudnessScale, to.loudnessScale, share);
    c.active = from.active || to.active;
    return c;
}

bool SpaceField::answers (const Coefficients& c, int length) noexcept
{
    if (c.active)
    {
        if (! running)
        {
            // Nothing has moved yet: each read starts settled, on its whole sample.
            for (int k = 0; k < maxReflections; ++k)
            {
                seenDelays[k] = c.reflectionDelay[k];
                readAims[k] = std::round (c.reflectionDelay[k]);
                stillSamples[k] = c.settleSamples;
            }
            std::fill (std::begin (headingGaps), std::end (headingGaps), 0.0f);
            std::fill (std::begin (readGaps), std::end (readGaps), 0.0f);
            holding = false; // a hold starts again from these reads
            std::copy (std::begin (c.reflectionGain), std::end (c.reflectionGain), readGains);
            lateField.startAt (c.late);
            loudness = c.loudnessScale;
        }
        running = true;
        silentFor = 0;
    }
    else if (running && (silentFor += length) > lateField.ringOutLength())
    {
        // Decayed far below hearing: silence it, and rest until a space answers again.
        lateField.silence();
        running = false;
    }
    return running;
}

void SpaceField::keepDirect (const DirectPath::Output* direct, int length, bool stereo, float loudnessTarget,
                             float follow) noexcept
{
    // The direct sound gives way by the loudness scale, and the room is made from what it
    // gives: what already rings keeps its level when the scale changes, as in a real room.
    for (int n = 0; n < length; ++n)
    {
        loudness = lowPassStepLanding (loudness, loudnessTarget, follow);
        loudnessChunk[n] = loudness;
        const StereoFloat heard = stereo ? direct[n].direct : StereoFloat (direct[n].direct.left(), direct[n].direct.left());
        directRing[static_cast<size_t> ((writePosition + n) & directMask)] = heard * loudness;
    }
}

void SpaceField::rest (const DirectPath::Output* direct, int length, bool stereo) noexcept
{
    keepDirect (direct, length, stereo, loudness, 0.0f);
    writePosition = (writePosition + length) & directMask;
}

void SpaceField::process (const DirectPath::Output* direct, int length, bool stereo, const Coefficients& c,
                          float arrivalDelay, long long soundAge, StereoFloat* room) noexcept
{
    keepDirect (direct, length, stereo, c.loudnessScale, gainFollowFor (c));
    feedField (direct, length, stereo, c);
    reflect (length, c);
    late (length, c, arrivalDelay, soundAge, room);
    writePosition = (writePosition + length) & directMask;
}

void SpaceField::feedField (const DirectPath::Output* direct, int length, bool stereo, const Coefficients& c) noexcept
{
    for (int n = 0; n < length; ++n)
    {
        const StereoFloat arriving = stereo ? direct[n].arrival : StereoFloat (direct[n].arrival.left(), direct[n].arrival.left());
        feedAirState = lowPassStep (feedAirState, arriving * c.feedGain, c.feedAir);
        feedChunk[n] = feedAirState * loudnessChunk[n];
    }
}

StereoFloat SpaceField::readDirect (float delay, int position) const noexcept
{
    // Four points (cubic Lagrange), whose level does not ripple with the fraction between
    // samples as two points' does, which a moving read would turn into a buzz. At a whole
    // delay it reads that sample exactly.
    const StereoFloat* ring = directRing.data();
    const float back = std::ceil (delay);
    const float m = back - delay; // towards the newer sample
    const int older = position - static_cast<int> (back);
    const float w0 = -m * (m - 1.0f) * (m - 2.0f) * (1.0f / 6.0f);
    const float w1 = (m + 1.0f) * (m - 1.0f) * (m - 2.0f) * 0.5f;
    const float w2 = -(m + 1.0f) * m * (m - 2.0f) * 0.5f;
    const float w3 = (m + 1.0f) * m * (m - 1.0f) * (1.0f / 6.0f);
    return ring[(older - 1) & directMask] * w0 + ring[older & directMask] * w1 + ring[(older + 1) & directMask] * w2
        + ring[(older + 2) & directMask] * w3;
}

void SpaceField::holdOrFollow (const Coefficients& c) noexcept
{
    const bool holds = motion == Motion::crossfade;
    if (holds && ! holding)
    {
        // From where each read is now; the next fade may come at once.
        for (int k = 0; k < maxReflections; ++k)
            heldDelays[k] = readAims[k] + (headingGaps[k] + readGaps[k]);
        fadePosition = -1;
        sinceFadeStart = fadeInterval;
    }
    else if (! holds && holding)
    {
        // The followers go on from the read that is louder now.
        const bool incomingLouder = fadePosition >= 0 && 2 * fadePosition >= fadeLength;
        for (int k = 0; k < maxReflections; ++k)
        {
            readAims[k] = incomingLouder ? incomingDelays[k] : heldDelays[k];
            headingGaps[k] = readGaps[k] = 0.0f;
            stillSamples[k] = 0;
        }
        fadePosition = -1;
    }
    holding = holds;
    if (! holding || fadePosition >= 0 || sinceFadeStart < fadeInterval)
        return;
    bool moved = false;
    for (int k = 0; k < maxReflections; ++k)
        moved = moved || ! juce::exactlyEqual (std::round (c.reflectionDelay[k]), heldDelays[k]);
    if (moved)
    {
        for (int k = 0; k < maxReflections; ++k)
            incomingDelays[k] = std::round (c.reflectionDelay[k]);
        fadePosition = 0;
        sinceFadeStart = 0;
    }
}

void SpaceField::reflect (int length, const Coefficients& c) noexcept
{
    for (int n = 0; n < length; ++n)
        reflectionChunk[n] = StereoFloat (0.0f);
    const StereoFloat* ring = directRing.data();
    // Stepped takes every change at once; the other two glide, or hold and fade.
    const bool stepped = motion == Motion::stepped;
    const float delayKeep = stepped ? 0.0f : c.delayKeep;
    const float gainFollow = gainFollowFor (c);
    holdOrFollow (c);
    for (int k = 0; k < maxReflections; ++k)
    {
        const StereoFloat targetGain = StereoFloat::load (c.reflectionGain + 2 * k);
        StereoFloat gain = StereoFloat::load (readGains + 2 * k);
        // The gain lands where it stops getting closer.
        const auto followGain = [&]
        {
            const StereoFloat nextGain = gain + (targetGain - gain) * gainFollow;
            gain = select (abs (nextGain - gain) > StereoFloat (0.0f), nextGain, targetGain);
        };
        if (holding)
        {
            // Crossfade: the read keeps its delay, so its pitch, and a new delay fades in
            // over the arrival's fade, at most once in its interval.
            const float held = heldDelays[k], incoming = incomingDelays[k];
            for (int n = 0; n < length; ++n)
            {
                followGain();
                StereoFloat read = readDirect (held, writePosition + n);
                if (fadePosition >= 0)
                {
                    const float share = fadeCurve[static_cast<size_t> (std::min (fadePosition + n + 1, fadeLength))];
                    read = read + (readDirect (incoming, writePosition + n) - read) * share;
                }
                reflectionChunk[n] = reflectionChunk[n] + read * gain;
            }
            gain.storePair (readGains + 2 * k);
            continue;
        }

        const float target = c.reflectionDelay[k];
        if (! juce::exactlyEqual (target, seenDelays[k]))
        {
            seenDelays[k] = target;
            stillSamples[k] = 0;
        }
        // A read that has been still for a while moves to the nearest whole sample (by
        // less than half of one, a few microseconds), where it reads that sample exactly:
        // between two samples it would dull the reflection.
        const float whole = std::round (target);
        float aim = readAims[k], headingGap = headingGaps[k], readGap = readGaps[k];
        if (stillSamples[k] >= c.settleSamples && juce::exactlyEqual (aim, whole) && juce::exactlyEqual (headingGap, 0.0f)
            && juce::exactlyEqual (readGap, 0.0f) && juce::exactlyEqual (gain.left(), targetGain.left())
            && juce::exactlyEqual (gain.right(), targetGain.right()))
        {
            const int from = writePosition - static_cast<int> (whole);
            for (int n = 0; n < length; ++n)
                reflectionChunk[n] = reflectionChunk[n] + ring[(from + n) & directMask] * gain;
            continue;
        }
        // Otherwise the read follows its delay sample by sample.
        for (int n = 0; n < length; ++n)
        {
            stillSamples[k] = std::min (stillSamples[k] + 1, c.settleSamples);
            const float nextAim = stillSamples[k] >= c.settleSamples ? whole : target;
            // Two one-poles in a row, heading h <- a + keep (h - a) and read d <- h + keep
            // (d - h), kept as their gaps h - a and d - h: those are small, so single
            // precision resolves each step even where the delay itself is thousands of
            // samples and a step is far below its last bit.
            const float moved = aim - nextAim; // the aim's step, taken up by the gaps
            aim = nextAim;
            const float nextHeadingGap = (headingGap + moved) * delayKeep;
            readGap = (readGap + (headingGap + moved - nextHeadingGap)) * delayKeep;
            headingGap = nextHeadingGap;
            // Within a thousandth of a sample the read lands, so that a still source reads still.
            if (std::abs (headingGap) + std::abs (readGap) < 0.001f)
                headingGap = readGap = 0.0f;
            followGain();
            reflectionChunk[n] = reflectionChunk[n] + readDirect (aim + (headingGap + readGap), writePosition + n) * gain;
        }
        readAims[k] = aim;
        headingGaps[k] = headingGap;
        readGaps[k] = readGap;
        gain.storePair (readGains + 2 * k);
    }
    if (holding)
    {
        sinceFadeStart = std::min (sinceFadeStart + length, fadeInterval);
        if (fadePosition >= 0 && (fadePosition += length) >= fadeLength)
        {
            std::copy (std::begin (incomingDelays), std::end (incomingDelays), heldDelays);
            fadePosition = -1;
        }
    }
}

void SpaceField::late (int length, const Coefficients& c, float arrivalDelay, long long soundAge, StereoFloat* room) noexcept
{
    lateField.process (feedChunk, length, c.late, gainFollowFor (c), arrivalDelay, soundAge, fieldChunk);
    for (int n = 0; n < length; ++n)
        room[n] = room[n] * loudnessChunk[n] + (reflectionChunk[n] + fieldChunk[n]);
}
} // namespace quillaro
