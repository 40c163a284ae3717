/*
 * Turns a dry signal into one labelled recording. make settles a distance and a reverberation
 * time, gets an impulse response from one of two room simulators, convolves the source with it,
 * then adds level and noise, through a RecordingChain or with its own plain gain and hiss. The
 * labels are taken from what was really simulated as the steps go by. Each draw comes from the one
 * Random passed through, so adding, dropping or reordering a draw changes every later one.
 */
#include "ClipMaker.h"

#include "RecordingChain.h"
#include "RoomSimulator.h"
#include "StochasticRoomSimulator.h"
#include "listen/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace quillaro::listen
{
std::vector<float> ClipMaker::convolve (const std::vector<float>& a, const std::vector<float>& b)
{
    // With both inputs empty, the unsigned length below would wrap round to a huge number.
    if (a.empty() || b.empty())
        return {};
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
        // These a and b are the two spectra at bin k and hide the parameters of the same names.
        const auto a = x[(size_t) k], b = y[(size_t) k];
        x[(size_t) k] = { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
    }
    fft.inverse (x);
    std::vector<float> out (length);
    for (size_t i = 0; i < length; ++i)
        out[i] = x[i].real();
    return out;
}

double ClipMaker::directToReverberantDb (const std::vector<float>& response, double sampleRate)
{
    // Equal peaks keep the earliest, and an all-zero response gives minus infinity.
    size_t peak = 0;
    for (size_t i = 0; i < response.size(); ++i)
        if (std::abs (response[i]) > std::abs (response[peak]))
            peak = i;
    const auto half = (size_t) (0.0025 * sampleRate);
    double direct = 0.0, reverberant = 1e-30;
    // Adding half to i, instead of taking it from peak, keeps the unsigned sum from wrapping when
    // the peak is near the start.
    for (size_t i = 0; i < response.size(); ++i)
        (i + half >= peak && i <= peak + half ? direct : reverberant) += (double) response[i] * response[i];
    return 10.0 * std::log10 (direct / reverberant);
}

namespace
{
// The loud part's level: the mean power of the 50 ms frames above a tenth of the loudest.
double loudPowerOf (const std::vector<float>& wet, double sampleRate)
{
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
    // Silence, or a signal shorter than one frame, has no loud frame; the small floor keeps the
    // callers' logarithm and division finite.
    return loudFrames > 0 ? loudPower / loudFrames : 1e-12;
}
} // namespace

ClipMaker::Clip ClipMaker::make (const std::vector<float>& dry, double sampleRate, const Draw& draw, Random& random)
{
    Clip clip;
    clip.sampleRate = sampleRate;
    // A given value takes no draw, so the same seed then gives different later draws.
    const double wantedDistance = draw.distanceMetres > 0.0 ? draw.distanceMetres : random.logUniform (0.25, 15.0);
    clip.rt60Seconds = draw.rt60Seconds > 0.0 ? draw.rt60Seconds : random.logUniform (0.2, 2.0);

    Microphone microphone;
    if (draw.variedChain && random.uniform() < 0.5)
        microphone.pressureShare = random.uniform (0.35, 0.65); // supercardioid to wide cardioid
    std::vector<float> response;
    if (draw.simulator == Simulator::image)
    {
        const auto room = RoomSimulator::makeRoom (clip.rt60Seconds, wantedDistance, random);
        const auto placement = RoomSimulator::place (room, wantedDistance, random);
        // The label is the distance placed, which can differ from the one wanted when the room has
        // no fit for it.
        clip.distanceMetres = placement.distanceMetres();
        response = RoomSimulator::impulseResponse (room, placement, sampleRate, random, microphone);
    }
    else
    {
        const auto room = StochasticRoomSimulator::makeRoom (clip.rt60Seconds, wantedDistance, random);
        const auto placement = StochasticRoomSimulator::place (room, wantedDistance, random);
        clip.distanceMetres = placement.distanceMetres;
        response = StochasticRoomSimulator::impulseResponse (room, placement, sampleRate, random, microphone);
    }

    clip.directToReverberantDb = directToReverberantDb (response, sampleRate);
    clip.pressureShare = microphone.pressureShare;
    auto wet = convolve (dry, response);
    const double leadIn = random.uniform (0.0, 1.0);
    const auto leadSamples = (size_t) (leadIn * sampleRate);
    // The cap counts the lead-in too, so a long reverberant end is cut off.
    const auto length = std::min (leadSamples + wet.size(), (size_t) (draw.longestSeconds * sampleRate));

    if (draw.variedChain)
    {
        const RecordingChain chain (sampleRate, random);
        chain.colour (wet);
        float peak = 1e-20f;
        for (float x : wet)
            peak = std::max (peak, std::abs (x));
        clip.gainDb = chain.peakDb;
        // The noise relative to the loud part: with the peak at -6 dB, a loud part 15 dB under it
        // and a recorded floor of -65 dB, this is -65 - (-21) = -44 dB.
        clip.noiseDb = chain.recordedNoiseDb() - (chain.peakDb + 10.0 * std::log10 (loudPowerOf (wet, sampleRate)) - 20.0 * std::log10 (peak));
        clip.samples = chain.record (wet, leadSamples, length, random);
        return clip;
    }

    const double loudPower = loudPowerOf (wet, sampleRate);
    clip.noiseDb = -random.uniform (30.0, 70.0);
    clip.gainDb = random.uniform (-20.0, 20.0);
    // At a gain of 0 dB the loud part gets an RMS of 0.1, and noise at -40 dB one of 0.001.
    const double signalGain = std::pow (10.0, clip.gainDb / 20.0) * 0.1 / std::sqrt (loudPower);
    const double noiseRms = 0.1 * std::pow (10.0, (clip.gainDb + clip.noiseDb) / 20.0);

    // Self-noise: white with a gentle low-frequency rise, as a condenser's electronics make it.
    clip.samples.assign (length, 0.0f);
    double pinkish = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const double white = random.gaussian();
        pinkish = 0.98 * pinkish + 0.02 * white;
        const double noise = (white + 3.0 * pinkish) / 1.03;
        // The test against leadSamples comes first because the subtraction is unsigned; noise
        // alone fills the lead-in.
        const double signal = i >= leadSamples && i - leadSamples < wet.size() ? wet[i - leadSamples] * signalGain : 0.0;
        clip.samples[i] = (float) (signal + noiseRms * noise);
    }
    return clip;
}
} // namespace quillaro::listen
