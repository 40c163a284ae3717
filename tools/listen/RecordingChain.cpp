/*
 * Draws a recording chain once and then applies it to a signal in two steps. colour runs the drawn
 * filters and the optional compressor in place; record then measures the peak of what it is given,
 * scales it to the drawn peak level and lays it over noise. colour has to come first, since it
 * changes the peak that record scales by. Both are const, so one chain can treat several signals
 * alike.
 */
#include "RecordingChain.h"

#include <algorithm>
#include <cmath>

namespace quillaro::listen
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

// The filter's memory starts at zero on each call, so a signal must be passed whole and not in
// blocks.
void RecordingChain::Biquad::run (std::vector<float>& x) const
{
    // Direct form I: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& v : x)
    {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values move back before the new ones replace them, and y1 keeps the double, so
        // rounding to float does not feed back.
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        v = (float) y;
    }
}

RecordingChain::Biquad RecordingChain::highPass (double f, double rate)
{
    // Butterworth, Q = 1 / sqrt 2 (the audio EQ cookbook).
    const double w = 2.0 * pi * f / rate, alpha = std::sin (w) / std::sqrt (2.0), c = std::cos (w), a0 = 1.0 + alpha;
    return { (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0 };
}

RecordingChain::Biquad RecordingChain::shelf (bool high, double f, double gainDb, double rate)
{
    // The cookbook's shelves with slope 1.
    const double a = std::pow (10.0, gainDb / 40.0), w = 2.0 * pi * f / rate, c = std::cos (w);
    const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0), root = 2.0 * std::sqrt (a) * alpha;
    // The two shelves differ only in the sign of these terms.
    const double s = high ? 1.0 : -1.0;
    const double a0 = (a + 1) - s * (a - 1) * c + root;
    return { a * ((a + 1) + s * (a - 1) * c + root) / a0, -2.0 * s * a * ((a - 1) + s * (a + 1) * c) / a0,
             a * ((a + 1) + s * (a - 1) * c - root) / a0, 2.0 * s * ((a - 1) - s * (a + 1) * c) / a0,
             ((a + 1) - s * (a - 1) * c - root) / a0 };
}

RecordingChain::RecordingChain (double sampleRate, Random& random) : rate (sampleRate)
{
    if (random.uniform() < 0.7)
        filters.push_back (highPass (random.logUniform (20.0, 150.0), rate));
    if (random.uniform() < 0.5)
        filters.push_back (shelf (false, random.logUniform (80.0, 300.0), random.uniform (-6.0, 6.0), rate));
    if (random.uniform() < 0.5)
        filters.push_back (shelf (true, random.logUniform (2000.0, 6000.0), random.uniform (-8.0, 6.0), rate));
    compress = random.uniform() < 0.4;
    // These are drawn even when compress is false, so that choice does not shift the draws after
    // it.
    thresholdBelowPeakDb = random.uniform (6.0, 20.0);
    ratio = random.uniform (1.5, 4.0);
    attackSeconds = random.logUniform (0.003, 0.03);
    releaseSeconds = random.logUniform (0.05, 0.4);
    peakDb = random.uniform (quietestPeakDb, loudestPeakDb);
    noiseDb = random.uniform (leastNoiseDb, mostNoiseDb);
    humShare = random.uniform() < 0.2 ? random.uniform (0.1, 0.8) : 0.0;
}

void RecordingChain::colour (std::vector<float>& signal) const
{
    for (const auto& f : filters)
        f.run (signal);
    if (! compress)
        return;
    // A feed-forward compressor on the smoothed power: above the threshold the level grows
    // 1 / ratio as fast; the threshold sits below the signal's own peak power, so the gain
    // it makes does not depend on the level.
    const double attack = std::exp (-1.0 / (attackSeconds * rate)), release = std::exp (-1.0 / (releaseSeconds * rate));
    double power = 0.0, peak = 1e-20;
    const double smooth = std::exp (-1.0 / (0.01 * rate));
    // The smoothed power is updated inside the call; this first pass finds its peak, which the
    // threshold needs before any gain is applied.
    for (float x : signal)
        peak = std::max (peak, power = smooth * power + (1.0 - smooth) * (double) x * x);
    const double thresholdDb = 10.0 * std::log10 (peak) - thresholdBelowPeakDb;
    double envelopeDb = -200.0;
    power = 0.0;
    for (auto& x : signal)
    {
        power = smooth * power + (1.0 - smooth) * (double) x * x;
        const double levelDb = 10.0 * std::log10 (power + 1e-30);
        // A rising level follows the attack time, a falling one the release time.
        const double coefficient = levelDb > envelopeDb ? attack : release;
        envelopeDb = coefficient * envelopeDb + (1.0 - coefficient) * levelDb;
        const double overDb = std::max (envelopeDb - thresholdDb, 0.0);
        // With a ratio of 4, a level 8 dB over the threshold is cut by 8 * 0.75 = 6 dB and ends 2
        // dB over.
        x *= (float) std::pow (10.0, -overDb * (1.0 - 1.0 / ratio) / 20.0);
    }
}

std::vector<float> RecordingChain::record (const std::vector<float>& signal, size_t lead, size_t length, Random& random) const
{
    // The small start value keeps the gain finite for a silent signal.
    float peak = 1e-20f;
    for (float x : signal)
        peak = std::max (peak, std::abs (x));
    const double gain = std::pow (10.0, peakDb / 20.0) / peak;
    const double noiseRms = std::pow (10.0, recordedNoiseDb() / 20.0);
    std::vector<float> out (length, 0.0f);
    // Self-noise, white with a gentle low-frequency rise, and at times mains hum.
    double pinkish = 0.0;
    // Drawn even without hum, so the noise that follows uses the same draws either way.
    const double humHz = random.uniform() < 0.5 ? 50.0 : 60.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double white = random.gaussian();
        pinkish = 0.98 * pinkish + 0.02 * white;
        const double t = (double) i / rate;
        // Each part of unit power: the hum's two harmonics 1 and 1/4 of it, the hiss 1.09.
        const double hum = std::sqrt (2.0 / 1.25) * (std::sin (2.0 * pi * humHz * t) + 0.5 * std::sin (6.0 * pi * humHz * t));
        const double hiss = (white + 3.0 * pinkish) / std::sqrt (1.09);
        // The squares of the two shares add up to 1, so hum replaces hiss at equal power: a share
        // of 0.6 leaves 0.8 for the hiss.
        const double noise = std::sqrt (1.0 - humShare * humShare) * hiss + humShare * hum;
        const double s = i >= lead && i - lead < signal.size() ? signal[i - lead] * gain : 0.0;
        out[i] = (float) (s + noiseRms * noise);
    }
    return out;
}
} // namespace quillaro::listen
