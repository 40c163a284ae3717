#include "dsp/SpaceField.h"

#include "dsp/Blend.h"
#include "dsp/Clamp.h"
#include "dsp/Space.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#    include <emmintrin.h>
#endif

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
// Reflections this close behind the direct sound fuse with it: they colour it, and are
// not heard as room.
constexpr float fusionStartSeconds = 0.002f, fusionEndSeconds = 0.003f;
// The field's two frequencies of fit: the middle of the 500 Hz and 1 kHz bands, and 4 kHz.
constexpr float midFitHz = 707.0f;
constexpr float highFitHz = 4000.0f;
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

// The rows of the 16-point Hadamard matrix (Sylvester's order) that sign the inputs and
// the two outputs: mutually orthogonal, so the outputs are uncorrelated in a diffuse field.
constexpr int inputRow = 3, leftRow = 5, rightRow = 10;

// The diffusers' delays and their allpass gain.
constexpr float diffuserMs[SpaceField::numDiffusers] { 1.1f, 1.9f, 3.1f, 4.7f };
constexpr float diffuserGain = 0.62f;

// The frequencies at which the field's decay is weighted: 40 Hz to the Nyquist frequency
// in equal steps of pitch, each standing for the band up to the next.
constexpr int numWeightedFrequencies = 24;
double weightedFrequencyHz (int k, double sampleRate) noexcept
{
    return 40.0 * std::pow (0.5 * sampleRate / 40.0, k / double (numWeightedFrequencies));
}

constexpr float hadamardSign (int row, int column) noexcept
{
    int bits = row & column, parity = 0;
    for (; bits != 0; bits >>= 1)
        parity ^= bits & 1;
    return parity != 0 ? -1.0f : 1.0f;
}

alignas (16) constexpr float inputSigns[SpaceField::numLines] {
    hadamardSign (inputRow, 0),  hadamardSign (inputRow, 1),  hadamardSign (inputRow, 2),  hadamardSign (inputRow, 3),
    hadamardSign (inputRow, 4),  hadamardSign (inputRow, 5),  hadamardSign (inputRow, 6),  hadamardSign (inputRow, 7),
    hadamardSign (inputRow, 8),  hadamardSign (inputRow, 9),  hadamardSign (inputRow, 10), hadamardSign (inputRow, 11),
    hadamardSign (inputRow, 12), hadamardSign (inputRow, 13), hadamardSign (inputRow, 14), hadamardSign (inputRow, 15),
};

int nextPrime (int n) noexcept
{
    for (;; ++n)
    {
        bool prime = n > 1;
        for (int d = 2; prime && d * d <= n; ++d)
            prime = n % d != 0;
        if (prime)
            return n;
    }
}

int powerOfTwoAtLeast (int n) noexcept
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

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

    // Lengths spread evenly on a logarithmic scale, each a prime so that no two lines
    // share a period; at least a chunk long, so a chunk's reads never reach its writes.
    for (int i = 0; i < numLines; ++i)
    {
        const double ms = shortestLineMs * std::pow (longestLineMs / shortestLineMs, i / double (numLines - 1));
        const int length = std::max (static_cast<int> (std::lround (ms * sampleRate / 1000.0)), chunkLength);
        lineLengths[i] = nextPrime (i > 0 ? std::max (length, lineLengths[i - 1] + 1) : length);
    }
    int longestDiffuser = 1;
    for (int k = 0; k < numDiffusers; ++k)
    {
        diffuserLengths[k] = nextPrime (std::max (static_cast<int> (std::lround (diffuserMs[k] * sampleRate / 1000.0)), 2));
        longestDiffuser = std::max (longestDiffuser, diffuserLengths[k]);
    }
    diffuserMask = powerOfTwoAtLeast (longestDiffuser + 1) - 1;
    fadeLength = std::max (1, static_cast<int> (std::lround (ArrivalMotion::fadeSeconds * sampleRate)));
    fadeInterval = std::max (fadeLength, static_cast<int> (std::lround (ArrivalMotion::fadeIntervalSeconds * sampleRate)));
    ArrivalMotion::makeFadeCurve (fadeCurve, fadeLength);
    diffusers.assign (static_cast<size_t> (numDiffusers * (diffuserMask + 1)), StereoFloat (0.0f));

    lineSize = std::max (powerOfTwoAtLeast (lineLengths[numLines - 1] + chunkLength + 1), directMask + 1);
    lineMask = lineSize - 1;
    lines.assign (static_cast<size_t> (numLines * lineSize), 0.0f); // a frame of every line per sample

    float slowest = 0.0f;
    for (int index = 0; index < numSpaces; ++index)
        for (const float rt60 : spaceAt (index).rt60Seconds)
            slowest = std::max (slowest, rt60);
    ringOutSamples = static_cast<int> (std::ceil (sampleRate * slowest * Space::decayScaleFor (2.0f) * ringOutDecayDb / 60.0));
    reset();
}

void SpaceField::reset() noexcept
{
    std::fill (directRing.begin(), directRing.end(), StereoFloat (0.0f));
    std::fill (lines.begin(), lines.end(), 0.0f);
    std::fill (diffusers.begin(), diffusers.end(), StereoFloat (0.0f));
    writePosition = 0;
    std::fill (std::begin (readAims), std::end (readAims), 0.0f);
    std::fill (std::begin (headingGaps), std::end (headingGaps), 0.0f);
    std::fill (std::begin (readGaps), std::end (readGaps), 0.0f);
    std::fill (std::begin (seenDelays), std::end (seenDelays), 0.0f);
    std::fill (std::begin (stillSamples), std::end (stillSamples), 0);
    std::fill (std::begin (damped), std::end (damped), 0.0f);
    std::fill (std::begin (ringingPole), std::end (ringingPole), 0.0f);
    std::fill (std::begin (ringingFeed), std::end (ringingFeed), 0.0f);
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

SpaceField::Coefficients SpaceField::Coefficients::make (const MoveTargets& t, const RateCoefficients& rate,
                                                         const SpaceField& field) noexcept
{
    Coefficients c {};
    // A reflection the space does not have reads two samples back, where four points can
    // be read, at no level.
    std::fill (std::begin (c.reflectionDelay), std::end (c.reflectionDelay), 2.0f);
    c.loudnessScale = 1.0f;
    c.delayKeep = rate.decayCoeff (delayFollowSeconds);
    c.gainFollow = 1.0f - rate.decayCoeff (gainFollowSeconds);
    c.settleSamples = static_cast<int> (std::ceil (rate.getSampleRate() * settleSeconds));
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
    fusedEnergy *= fusedScale * fusedScale;
    float reflectionScale = space.hasWalls ? 0.0f : fusedScale;
    float lateEnergy = 0.0f;
    if (space.hasWalls && separateEnergy > 0.0f)
    {
        const float roomEnergy = t.roomShare * (1.0f + fusedEnergy);
        reflectionScale = std::min (1.0f, std::sqrt (largestReflectionShare * roomEnergy / separateEnergy));
        lateEnergy = roomEnergy - reflectionScale * reflectionScale * separateEnergy;
        c.loudnessScale = 1.0f / std::sqrt (1.0f + roomEnergy);
    }

    for (int k = 0; k < count; ++k)
    {
        // Constant power around the centre: a reflection from the left wall leans left,
        // and each keeps its energy on average over the two channels.
        const float dx = images[k].at.x - listener.x, dy = images[k].at.y - listener.y;
        const float lean = clamp (dy / std::sqrt (dx * dx + dy * dy + 1.0e-6f), -1.0f, 1.0f);
        const float level =
            levels[k] * std::sqrt (fused[k] * fusedScale * fusedScale + (1.0f - fused[k]) * reflectionScale * reflectionScale);
        c.reflectionGain[2 * k] = level * std::sqrt (1.0f + lean);
        c.reflectionGain[2 * k + 1] = level * std::sqrt (1.0f - lean);
    }

    c.hasLines = space.hasWalls;
    if (! space.hasWalls)
        return c;

    // Each line loses, over its length, what the space's T60 takes away in that time, at
    // mid frequencies and at 4 kHz; a one-pole low-pass through the two losses carries the
    // decay across the bands.
    const float decayScale = t.decayScale;
    const float midSeconds = space.rt60MidSeconds() * decayScale;
    const float highSeconds = space.rt60Seconds[5] * decayScale;
    const double cosMid = std::cos (2.0 * juce::MathConstants<double>::pi * midFitHz / fs);
    const double cosHigh = std::cos (2.0 * juce::MathConstants<double>::pi * highFitHz / fs);
    double totalDelay = 0.0;
    double losses[numLines][numWeightedFrequencies] {};
    for (int i = 0; i < numLines; ++i)
    {
        const double length = field.lineLengths[i];
        totalDelay += length;
        const double midGain = std::pow (10.0, -3.0 * length / (fs * midSeconds));
        const double highGain = std::pow (10.0, -3.0 * length / (fs * highSeconds));
        // |H|^2 = k^2 (1 - b)^2 / (1 - 2 b cos w + b^2), matched at both frequencies:
        // (1 - r) b^2 - 2 (cos w1 - r cos w2) b + (1 - r) = 0, r = (highGain / midGain)^2.
        const double r = (highGain / midGain) * (highGain / midGain);
        double pole = 0.0;
        if (r < 1.0 - 1.0e-9)
        {
            const double p = cosMid - r * cosHigh, q = 1.0 - r;
            pole = (p - std::sqrt (std::max (p * p - q * q, 0.0))) / q;
        }
        const double dcGain = std::min (midGain * std::sqrt (1.0 - 2.0 * pole * cosMid + pole * pole) / (1.0 - pole), 0.9999);
        c.linePole[i] = static_cast<float> (pole);
        c.lineFeed[i] = static_cast<float> (dcGain * (1.0 - pole));
        for (int k = 0; k < numWeightedFrequencies; ++k)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * weightedFrequencyHz (k, fs) / fs;
            const double gainSquared =
                dcGain * dcGain * (1.0 - pole) * (1.0 - pole) / (1.0 - 2.0 * pole * std::cos (w) + pole * pole);
            losses[i][k] = -std::log (gainSquared) / length; // energy lost per sample in that line
        }
    }

    // How long the field rings where the direct sound has its energy: the decay per band,
    // weighted by the band's width and by how much of the direct sound the air and the
    // blur leave there (a first-order roll-off), so that what the field returns of a
    // click is the law's share of it, not only at mid frequencies.
    const double directBandHz = std::min (t.airCutoffHz, t.blurCutoffHz);
    double weightedSeconds = 0.0, weights = 0.0;
    for (int k = 0; k < numWeightedFrequencies; ++k)
    {
        double meanLoss = 0.0;
        for (int i = 0; i < numLines; ++i)
            meanLoss += losses[i][k] / numLines;
        const double hz = weightedFrequencyHz (k, fs);
        const double width = weightedFrequencyHz (k + 1, fs) - hz;
        const double weight = width / (1.0 + (hz / directBandHz) * (hz / directBandHz));
        weightedSeconds += weight * std::log (1.0e6) / (meanLoss * fs);
        weights += weight;
    }
    const double ringSeconds = weightedSeconds / weights;

    // Energy in the lines leaves through the outputs at 1 / (total delay) of what they
    // hold a sample and decays 60 dB in T60: for a unit impulse into each channel's lines,
    // a channel hears fs T60 / (ln (10^6) total delay) of it, twice over from the two
    // inputs.
    const double heardPerInput = 2.0 * fs * ringSeconds / (std::log (1.0e6) * totalDelay);
    const double reflectionEnergy = fusedEnergy + reflectionScale * reflectionScale * separateEnergy;
    if (lateEnergy > 0.0f && reflectionEnergy > 0.0)
        c.lateInputGain =
            static_cast<float> (std::sqrt (lateEnergy / (reflectionEnergy * heardPerInput)) / std::sqrt (numLines / 2.0));
    return c;
}

SpaceField::Coefficients SpaceField::Coefficients::between (const Coefficients& from, const Coefficients& to,
                                                            float share) noexcept
{
    Coefficients c = to;
    blendArray (c.reflectionDelay, from.reflectionDelay, to.reflectionDelay, share);
    blendArray (c.reflectionGain, from.reflectionGain, to.reflectionGain, share);
    // A space without lines leaves them to ring out as the one with lines had them.
    const Coefficients& lines = to.hasLines || ! from.hasLines ? to : from;
    if (from.hasLines && to.hasLines)
    {
        blendArray (c.linePole, from.linePole, to.linePole, share);
        blendArray (c.lineFeed, from.lineFeed, to.lineFeed, share);
    }
    else
    {
        std::copy (std::begin (lines.linePole), std::end (lines.linePole), c.linePole);
        std::copy (std::begin (lines.lineFeed), std::end (lines.lineFeed), c.lineFeed);
    }
    c.hasLines = from.hasLines || to.hasLines;
    c.lateInputGain = blend (from.lateInputGain, to.lateInputGain, share);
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
            lateGain = c.lateInputGain;
            loudness = c.loudnessScale;
        }
        running = true;
        silentFor = 0;
    }
    else if (running && (silentFor += length) > ringOutSamples)
    {
        // Decayed far below hearing: silence it, and rest until a space answers again.
        std::fill (lines.begin(), lines.end(), 0.0f);
        std::fill (diffusers.begin(), diffusers.end(), StereoFloat (0.0f));
        std::fill (std::begin (damped), std::end (damped), 0.0f);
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
        loudness = loudness + (loudnessTarget - loudness) * follow;
        loudnessChunk[n] = loudness;
        const StereoFloat heard = stereo ? direct[n].direct : StereoFloat (direct[n].direct.left(), direct[n].direct.left());
        directRing[static_cast<size_t> ((writePosition + n) & directMask)] = heard * loudness;
    }
}

void SpaceField::rest (const DirectPath::Output* direct, int length, bool stereo) noexcept
{
    keepDirect (direct, length, stereo, loudness, 0.0f);
    writePosition = (writePosition + length) & lineMask;
}

void SpaceField::process (const DirectPath::Output* direct, int length, bool stereo, const Coefficients& c,
                          StereoFloat* room) noexcept
{
    keepDirect (direct, length, stereo, c.loudnessScale, gainFollowFor (c));
    reflect (length, c);
    late (length, c, room);
    writePosition = (writePosition + length) & lineMask;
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

void SpaceField::late (int length, const Coefficients& c, StereoFloat* room) noexcept
{
    const int diffuserSize = diffuserMask + 1;
    float* const frames = lines.data();
    if (c.hasLines)
    {
        std::copy (std::begin (c.linePole), std::end (c.linePole), ringingPole);
        std::copy (std::begin (c.lineFeed), std::end (c.lineFeed), ringingFeed);
    }
    const float gainFollow = gainFollowFor (c);
    for (int n = 0; n < length; ++n)
    {
        lateGain = lateGain + (c.lateInputGain - lateGain) * gainFollow;

        // Each line's output through its damping. A line's reads lie at least a chunk
        // back, before anything this chunk writes.
        const int at = (writePosition + n) & lineMask;
        alignas (16) float mixed[numLines];
        for (int i = 0; i < numLines; ++i)
            mixed[i] = frames[((at - lineLengths[i]) & lineMask) * numLines + i];
        damp (mixed, ringingPole, ringingFeed);
        hadamard (mixed);

        // Schroeder's allpass, y = -g x + v[n - M] with v[n] = x + g y: it passes every
        // frequency at its level and spreads each echo into a decaying train.
        StereoFloat fed = reflectionChunk[n] * lateGain;
        const int diffuserAt = (writePosition + n) & diffuserMask;
        for (int k = 0; k < numDiffusers; ++k)
        {
            StereoFloat* ring = diffusers.data() + k * diffuserSize;
            const StereoFloat delayed = ring[(diffuserAt - diffuserLengths[k]) & diffuserMask];
            const StereoFloat passed = delayed - fed * diffuserGain;
            ring[diffuserAt] = fed + passed * diffuserGain;
            fed = passed;
        }

        // Two rows of the transform are the outputs; all of it, scaled by 1/4 so that it
        // neither loses energy nor adds any, is the feedback.
        feed (frames + at * numLines, mixed, fed);

        const StereoFloat field (mixed[leftRow], mixed[rightRow]);
        room[n] = room[n] * loudnessChunk[n] + (reflectionChunk[n] + field * 0.25f);
    }
}

// Four lines side by side, in SSE's lanes where there are any; each lane's arithmetic is
// the plain code's, so both give the same bits.
#if defined(__SSE2__) || defined(_M_X64)
void SpaceField::damp (float* x, const float* pole, const float* feed) noexcept
{
    for (int i = 0; i < numLines; i += 4)
    {
        const __m128 state = _mm_add_ps (_mm_mul_ps (_mm_load_ps (pole + i), _mm_load_ps (damped + i)),
                                         _mm_mul_ps (_mm_load_ps (feed + i), _mm_load_ps (x + i)));
        _mm_store_ps (damped + i, state);
        _mm_store_ps (x + i, state);
    }
}

void SpaceField::hadamard (float* x) noexcept
{
    __m128 v[4] { _mm_load_ps (x), _mm_load_ps (x + 4), _mm_load_ps (x + 8), _mm_load_ps (x + 12) };
    const auto butterfly = [] (__m128& a, __m128& b)
    {
        const __m128 sum = _mm_add_ps (a, b);
        b = _mm_sub_ps (a, b);
        a = sum;
    };
    butterfly (v[0], v[2]); // half 8
    butterfly (v[1], v[3]);
    butterfly (v[0], v[1]); // half 4
    butterfly (v[2], v[3]);
    for (auto& q : v)
    {
        // half 2: (x0 + x2, x1 + x3, x0 - x2, x1 - x3)
        const __m128 low = _mm_movelh_ps (q, q), high = _mm_movehl_ps (q, q);
        q = _mm_movelh_ps (_mm_add_ps (low, high), _mm_sub_ps (low, high));
        // half 1: (x0 + x1, x0 - x1, x2 + x3, x2 - x3)
        const __m128 even = _mm_shuffle_ps (q, q, _MM_SHUFFLE (2, 2, 0, 0)),
                     odd = _mm_shuffle_ps (q, q, _MM_SHUFFLE (3, 3, 1, 1));
        const __m128 sums = _mm_add_ps (even, odd), differences = _mm_sub_ps (even, odd);
        q = _mm_shuffle_ps (_mm_unpacklo_ps (sums, differences), _mm_unpackhi_ps (sums, differences), _MM_SHUFFLE (1, 0, 1, 0));
    }
    for (int q = 0; q < 4; ++q)
        _mm_store_ps (x + 4 * q, v[q]);
}

void SpaceField::feed (float* frame, const float* mixed, StereoFloat fed) noexcept
{
    const __m128 quarter = _mm_set1_ps (0.25f);
    const __m128 input = _mm_setr_ps (fed.left(), fed.right(), fed.left(), fed.right());
    for (int i = 0; i < numLines; i += 4)
        _mm_storeu_ps (
            frame + i,
            _mm_add_ps (_mm_mul_ps (_mm_load_ps (mixed + i), quarter), _mm_mul_ps (_mm_load_ps (inputSigns + i), input)));
}
#else
void SpaceField::damp (float* x, const float* pole, const float* feed) noexcept
{
    for (int i = 0; i < numLines; ++i)
        x[i] = damped[i] = pole[i] * damped[i] + feed[i] * x[i];
}

void SpaceField::hadamard (float* x) noexcept
{
    for (int half = numLines / 2; half >= 1; half /= 2)
        for (int i = 0; i < numLines; i += 2 * half)
            for (int j = i; j < i + half; ++j)
            {
                const float a = x[j], b = x[j + half];
                x[j] = a + b;
                x[j + half] = a - b;
            }
}

void SpaceField::feed (float* frame, const float* mixed, StereoFloat fed) noexcept
{
    for (int i = 0; i < numLines; ++i)
        frame[i] = mixed[i] * 0.25f + inputSigns[i] * ((i & 1) != 0 ? fed.right() : fed.left());
}
#endif
} // namespace quillaro
