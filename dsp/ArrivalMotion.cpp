#include "dsp/ArrivalMotion.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace quillaro
{
void ArrivalMotion::prepare (double rate, int longestDelay)
{
    sampleRate = rate;
    // Reads reach longestDelay back from a chunk's last sample.
    track.assign (static_cast<size_t> (std::max (longestDelay, 0)) + 2 * chunkLength + 4, 0.0f);
    poleCoeff = 1.0 - std::exp (-1.0 / (glideTimeConstantSeconds * rate));
    chunkPoleShare = 1.0 - std::pow (1.0 - poleCoeff, chunkLength);
    cubicStep = static_cast<float> (1.0 / (cubicFadeSeconds * rate));
    fadeLength = std::max (1, static_cast<int> (std::lround (fadeSeconds * rate)));
    fadeInterval = std::max<int64_t> (fadeLength, std::llround (fadeIntervalSeconds * rate));
    makeFadeCurve (fadeCurve, fadeLength);
    now = 0;
    nowSlot = 0;
    primed = false;
}

void ArrivalMotion::makeFadeCurve (std::vector<float>& curve, int length)
{
    // w(x) = x - sin (2 pi x) / (2 pi): its slope and curvature are 0 at both ends.
    curve.resize (static_cast<size_t> (length) + 1);
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int i = 0; i <= length; ++i)
    {
        const double x = static_cast<double> (i) / length;
        curve[static_cast<size_t> (i)] = i == length ? 1.0f : static_cast<float> (x - std::sin (twoPi * x) / twoPi);
    }
}

void ArrivalMotion::pass (int length) noexcept
{
    now += length;
    nowSlot += length;
    const auto size = static_cast<int64_t> (track.size());
    while (nowSlot >= size)
        nowSlot -= size;
}

void ArrivalMotion::setTarget (float delaySamples, Motion motion, int length) noexcept
{
    previousTarget = primed ? target : delaySamples;
    blockLength = std::max (length, 1);
    blockPosition = 0;
    if (! primed)
    {
        mode = motion;
        target = delaySamples;
        startFrom (delaySamples);
        lastFadeStart = now - fadeInterval;
        primed = true;
        return;
    }
    if (motion != mode)
    {
        // Mid-fade, the read that is louder now.
        const float current = fadePosition >= 0 && 2 * fadePosition >= fadeLength ? fadeTarget : delay;
        mode = motion;
        startFrom (current);
        lastFadeStart = now - fadeInterval;
    }
    if (mode == Motion::stepped)
    {
        target = delay = delaySamples;
        still = true;
        return;
    }
    if (still && ! juce::exactlyEqual (delaySamples, delay))
    {
        startFrom (delay);
        previousTarget = delay;
    }
    target = delaySamples;
    aimStep = (static_cast<double> (target) - previousTarget) / blockLength;
    still = still && juce::exactlyEqual (target, delay);
}

void ArrivalMotion::startFrom (float current) noexcept
{
    delay = current;
    readDelay = current;
    limited = firstPole = emitted = current;
    speed = 0.0;
    cubicShare = 0.0f;
    trackStart = now;
    trackBefore = current;
    fadePosition = -1;
    still = juce::exactlyEqual (current, target);
}

const ArrivalMotion::Chunk& ArrivalMotion::next (int length) noexcept
{
    if (still)
    {
        for (int n = 0; n < length; ++n)
            chunk.from[n] = delay;
        chunk.fading = chunk.cubic = false;
    }
    else if (mode == Motion::glide)
        nextGlide (length);
    else
        nextFade (length);
    pass (length);
    return chunk;
}

double ArrivalMotion::trackSample (int64_t time) const noexcept
{
    if (time < trackStart)
        return trackBefore;
    // Times lie within the track's length of now, so one wrap finds the slot.
    const auto size = static_cast<int64_t> (track.size());
    int64_t slot = nowSlot + (time - now);
    if (slot < 0)
        slot += size;
    else if (slot >= size)
        slot -= size;
    return track[static_cast<size_t> (slot)];
}

double ArrivalMotion::trackAt (double time) const noexcept
{
    const double floorTime = std::floor (time);
    const auto i = static_cast<int64_t> (floorTime);
    const double a = trackSample (i);
    const double b = i + 1 <= newest ? trackSample (i + 1) : a;
    return a + (b - a) * (time - floorTime);
}

void ArrivalMotion::nextGlide (int length) noexcept
{
    // The emitted delay moves once per chunk: the speed limit over the chunk, then both
    // low-passes by their share for its length; the track takes it along a line between.
    const double goal = target;
    blockPosition += length;
    const double aim = blockPosition >= blockLength ? goal : previousTarget + aimStep * blockPosition;
    const double distance = aim - limited;
    const double largestStep = glideSpeedLimit * length;
    limited = std::abs (distance) <= largestStep ? aim : limited + std::clamp (distance, -largestStep, largestStep);
    const double share = length == chunkLength ? chunkPoleShare : 1.0 - std::pow (1.0 - poleCoeff, length);
    firstPole += (limited - firstPole) * share;
    const double emittedBefore = emitted;
    emitted += (firstPole - emitted) * share;
    // A thousandth of a sample (a third of a millimetre) from the goal, it lands there.
    if (juce::exactlyEqual (limited, goal) && std::abs (firstPole - goal) < 1.0e-3 && std::abs (emitted - goal) < 1.0e-3)
        firstPole = emitted = goal;

    const auto size = static_cast<int64_t> (track.size());
    int64_t slot = nowSlot;
    const double stepPerSample = (emitted - emittedBefore) / length;
    for (int n = 0; n < length; ++n)
    {
        track[static_cast<size_t> (slot)] =
            static_cast<float> (n + 1 == length ? emitted : emittedBefore + stepPerSample * (n + 1));
        if (++slot == size)
            slot = 0;
    }
    newest = now + length - 1;

    // d = D (t - d) at the chunk's last sample; the map shrinks distances by the slope of D,
    // at most the speed limit, so a few steps from a close guess land on it.
    const auto end = static_cast<double> (newest);
    double d = std::max (readDelay + speed * length, 0.0);
    for (int i = 0; i < 4; ++i)
        d = std::max (trackAt (end - d), 0.0);

    // Its speed: d' = D' / (1 + D') with D' at the emission time.
    const double emission = end - d;
    const auto i = static_cast<int64_t> (std::floor (emission));
    const double slope = i + 1 <= newest ? trackSample (i + 1) - trackSample (i) : 0.0;
    const double endSpeed = slope / (1.0 + slope);

    // A cubic through both ends' positions and speeds, counted from the start, where
    // single precision is ample for what it adds.
    const auto span = static_cast<float> (length);
    const auto start = static_cast<float> (readDelay), rise = static_cast<float> (d - readDelay);
    const auto startSlope = static_cast<float> (speed * length), endSlope = static_cast<float> (endSpeed * length);
    for (int n = 0; n < length; ++n)
    {
        const float x = static_cast<float> (n + 1) / span;
        const float x2 = x * x, x3 = x2 * x;
        chunk.from[n] = start + ((x3 - 2.0f * x2 + x) * startSlope + (3.0f * x2 - 2.0f * x3) * rise + (x3 - x2) * endSlope);
    }
    readDelay = d;
    speed = endSpeed;

    const bool arrived = juce::exactlyEqual (limited, goal) && juce::exactlyEqual (emitted, goal) && juce::exactlyEqual (d, goal)
        && juce::exactlyEqual (endSpeed, 0.0);
    chunk.cubic = cubicShare > 0.0f || ! arrived;
    const float shareStep = arrived ? -cubicStep : cubicStep;
    for (int n = 0; n < length; ++n)
        chunk.cubicShare[n] = std::clamp (cubicShare + shareStep * static_cast<float> (n + 1), 0.0f, 1.0f);
    cubicShare = chunk.cubicShare[length - 1];
    chunk.fading = false;
    delay = static_cast<float> (d);
    still = arrived && juce::exactlyEqual (cubicShare, 0.0f);
}

void ArrivalMotion::nextFade (int length) noexcept
{
    if (fadePosition < 0 && ! juce::exactlyEqual (target, delay) && now - lastFadeStart >= fadeInterval)
    {
        fadeTarget = target;
        fadePosition = 0;
        lastFadeStart = now;
    }
    for (int n = 0; n < length; ++n)
        chunk.from[n] = delay;
    chunk.cubic = false;
    chunk.fading = fadePosition >= 0;
    if (chunk.fading)
    {
        for (int n = 0; n < length; ++n)
        {
            chunk.to[n] = fadeTarget;
            chunk.toShare[n] = fadeCurve[static_cast<size_t> (std::min (fadePosition + n + 1, fadeLength))];
        }
        fadePosition += length;
        if (fadePosition >= fadeLength)
        {
            delay = fadeTarget;
            fadePosition = -1;
        }
    }
    still = fadePosition < 0 && juce::exactlyEqual (delay, target);
}
} // namespace quillaro
