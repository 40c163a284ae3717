/*
 * Turns a dry source into a simulated recording whose distance and reverberation time are known.
 * make settles those two values, gets a room, a placement and an impulse response from
 * RoomSimulator, and convolves the source with the response. It then scales the result by its loud
 * part and adds a lead-in and noise. The random values come from the one generator passed in, so
 * adding or reordering a draw changes what follows for the same seed.
 */
#include "ClipMaker.h"

#include "listen/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace quillaro::listen
{
std::vector<float> ClipMaker::convolve (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.empty() || b.empty())
        return {};
    // The transform must hold the full linear result, 3 and 4 samples giving 6, or its end would
    // wrap round onto the start.
    const size_t length = a.size() + b.size() - 1;
    const int size = Fft::sizeFor ((int) length);
    Fft fft (size);
    std::vector<std::complex<float>> x ((size_t) size), y ((size_t) size);
    for (size_t i = 0; i < a.size(); ++i)
        x[i] = { a[i], 0.0f };
    for (size_t i = 0; i < b.size(); ++i)
        y[i] = { b[i], 0.0f };
    fft.forward (x);
    fft.forward (y);
    for (int k = 0; k < size; ++k)
    {
        const auto a = x[(size_t) k], b = y[(size_t) k];
        x[(size_t) k] = { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    }
    fft.inverse (x);
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
        out[i] = x[i].real();
    return out;
}

ClipMaker::Clip ClipMaker::make (const std::vector<float>& dry, double sampleRate, const Draw& draw, Random& random)
{
    Clip clip;
    clip.sampleRate = sampleRate;
    const double wantedDistance = draw.distanceMetres > 0.0 ? draw.distanceMetres : random.logUniform (0.25, 15.0);
    clip.rt60Seconds = draw.rt60Seconds > 0.0 ? draw.rt60Seconds : random.logUniform (0.2, 2.0);

    const auto room = RoomSimulator::makeRoom (clip.rt60Seconds, wantedDistance, random);
    const auto placement = RoomSimulator::place (room, wantedDistance, random);
    // The distance as placed, not as wanted: place pulls the source inward when the room cannot
    // fit it.
    clip.distanceMetres = placement.distanceMetres();
    const auto response = RoomSimulator::impulseResponse (room, placement, sampleRate, random);

    auto wet = convolve (dry, response);
    const double leadIn = random.uniform (0.0, 1.0);
    const auto leadSamples = (size_t) (leadIn * sampleRate);
    const auto length = std::min (leadSamples + wet.size(), (size_t) (draw.longestSeconds * sampleRate));

    // The loud part's level: the mean power of the frames above a tenth of the loudest.
    double loudest = 0.0;
    const size_t frame = (size_t) (0.05 * sampleRate);
    std::vector<double> powers;
    for (size_t start = 0; start + frame <= wet.size(); start += frame)
    {
        double p = 0.0;
        for (size_t i = start; i < start + frame; ++i)
            p += (double) wet[i] * wet[i];
        powers.push_back (p / (double) frame);
        loudest = std::max (loudest, p / (double) frame);
    }
    double loudPower = 0.0;
    int loudFrames = 0;
    for (double p : powers)
        if (p > loudest * 0.1)
        {
            loudPower += p;
            ++loudFrames;
        }
    // A silent source has no frame above zero; the floor keeps the division below finite.
    loudPower = loudFrames > 0 ? loudPower / loudFrames : 1e-12;

    clip.noiseDb = -random.uniform (30.0, 70.0);
    clip.gainDb = random.uniform (-20.0, 20.0);
    // At 0 dB gain the loud part gets an RMS of 0.1. The noise carries the same gain, so their
    // ratio holds: at +20 dB with noiseDb at -60 they are 1.0 and 0.001.
    const double signalGain = std::pow (10.0, clip.gainDb / 20.0) * 0.1 / std::sqrt (loudPower);
    const double noiseRms = 0.1 * std::pow (10.0, (clip.gainDb + clip.noiseDb) / 20.0);

    // Self-noise: white with a gentle low-frequency rise, as a condenser's electronics make it.
    clip.samples.assign (length, 0.0f);
    double pinkish = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double white = random.gaussian();
        pinkish = 0.98 * pinkish + 0.02 * white;
        // The low-passed share lifts the lowest frequencies by about 12 dB; dividing by 1.03 keeps
        // the highest near unity.
        const double noise = (white + 3.0 * pinkish) / 1.03;
        // The order of the tests matters: during the lead-in the unsigned difference would wrap.
        const double signal = i >= leadSamples && i - leadSamples < wet.size() ? wet[i - leadSamples] * signalGain : 0.0;
        clip.samples[i] = (float) (signal + noiseRms * noise);
    }
    return clip;
}
} // namespace quillaro::listen
