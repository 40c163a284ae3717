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
    cubicStep = static_cast<float> (1.0 / (cubicFadeSeconds * rate));
    fadeLength = std::max (1, static_cast<int> (std::lround (fadeSeconds * rate)));
    fadeInterval = std::max<int64_t> (fadeLength, std::llround (fadeIntervalSeconds * rate));
    // w(x) = x - sin (2 pi x) / (2 pi): its slope and curvature are 0 at both ends.
    fadeCurve.resize (static_cast<size_t> (fadeLength) + 1);
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int i = 0; i <= fadeLength; ++i)
    {
        const double x = static_cast<double> (i) / fadeLength;
        fadeCurve[static_cast<size_t> (i)] = i == fadeLength ? 1.0f : static_cast<float> (x - std::sin (twoPi * x) / twoPi);
    }
    now = 0;
    primed = false;
}

void ArrivalMotion::setTarget (float delaySamples, Motion motion) noexcept
{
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
        startFrom (delay);
    target = delaySamples;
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
    now += length;
    return chunk;
}

double ArrivalMotion::trackSample (int64_t time) const noexcept
{
    if (time < trackStart)
        return trackBefore;
    const auto size = static_cast<int64_t> (track.size());
    return track[static_cast<size_t> (time % size)];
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
    const double goal = target;
    const auto size = static_cast<int64_t> (track.size());
    for (int n = 0; n < length; ++n)
    {
        const double distance = goal - limited;
        limited = std::abs (distance) <= glideSpeedLimit ? goal : limited + std::clamp (distance, -(double) glideSpeedLimit, (double) glideSpeedLimit);
        firstPole += (limited - firstPole) * poleCoeff;
        emitted += (firstPole - emitted) * poleCoeff;
        // A ten-thousandth of a sample from the goal, it lands there.
        if (juce::exactlyEqual (limited, goal) && std::abs (firstPole - goal) < 1.0e-4 && std::abs (emitted - goal) < 1.0e-4)
            firstPole = emitted = goal;
        track[static_cast<size_t> ((now + n) % size)] = static_cast<float> (emitted);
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

    // A cubic through both ends' positions and speeds.
    const double span = length;
    for (int n = 0; n < length; ++n)
    {
        const double x = (n + 1) / span;
        const double x2 = x * x, x3 = x2 * x;
        chunk.from[n] = static_cast<float> ((2.0 * x3 - 3.0 * x2 + 1.0) * readDelay + (x3 - 2.0 * x2 + x) * span * speed
                                            + (3.0 * x2 - 2.0 * x3) * d + (x3 - x2) * span * endSpeed);
    }
    readDelay = d;
    speed = endSpeed;

    const bool arrived = juce::exactlyEqual (limited, goal) && juce::exactlyEqual (emitted, goal) && juce::exactlyEqual (d, goal)
                         && juce::exactlyEqual (endSpeed, 0.0);
    const float shareTarget = arrived ? 0.0f : 1.0f;
    chunk.cubic = cubicShare > 0.0f || ! arrived;
    for (int n = 0; n < length; ++n)
    {
        cubicShare = shareTarget > cubicShare ? std::min (cubicShare + cubicStep, 1.0f) : std::max (cubicShare - cubicStep, 0.0f);
        chunk.cubicShare[n] = cubicShare;
    }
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
