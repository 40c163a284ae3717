/*
 * Builds a dry signal by stepping through a silent buffer in random gaps and starting a note of
 * the chosen kind at each step. The note functions add to the buffer instead of overwriting it, so
 * overlapping notes sum, and they stop at its end, which may cut the last note short. They share
 * one generator with the gaps, so a changed draw in one note alters the notes after it.
 */
#include "SyntheticSources.h"

#include <algorithm>
#include <cmath>

namespace quillaro::listen
{
namespace
{
constexpr double pi = 3.14159265358979323846;

void addPluck (std::vector<float>& out, size_t start, double rate, Random& random)
{
    // Karplus-Strong: a noise burst circulating in a damped delay line.
    const double frequency = random.logUniform (80.0, 900.0);
    // The delay in whole samples sets the pitch, so it moves in steps: 440 Hz at 16000 Hz needs
    // 36.4 and gets 36. At least 2 keeps index and next apart.
    const auto period = (size_t) std::max (2.0, std::round (rate / frequency));
    const double damping = random.uniform (0.990, 0.999);
    const double brightness = random.uniform (0.3, 0.5);
    std::vector<double> line (period);
    for (auto& x : line)
        x = random.uniform (-1.0, 1.0);
    const auto length = (size_t) (random.uniform (0.3, 1.5) * rate);
    size_t index = 0;
    for (size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const size_t next = (index + 1) % period;
        const double y = line[index];
        // Mixing in the next sample wears the highs down on each trip round the line. A larger
        // brightness does so faster: at 0.5 an alternating pattern cancels at once, at 0.3 about
        // 0.4 of it survives.
        line[index] = damping * ((1.0 - brightness) * line[index] + brightness * line[next]);
        index = next;
        // Muted at its end, as a player stops the string.
        const double release = std::min (1.0, (double) (length - i) / (0.02 * rate));
        out[start + i] += (float) (0.5 * y * release);
    }
}

void addHit (std::vector<float>& out, size_t start, double rate, Random& random)
{
    const double decaySeconds = random.logUniform (0.01, 0.3);
    const double lowpass = std::exp (-2.0 * pi * random.logUniform (800.0, 7000.0) / rate);
    const double body = random.logUniform (60.0, 400.0);
    const double bodyShare = random.uniform (0.0, 0.8);
    double state = 0.0;
    // After seven decay times the noise is down by about 61 dB, the slower tone by about 40 dB, so
    // the end needs no fade.
    const auto length = (size_t) (decaySeconds * 7.0 * rate);
    for (size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        state = lowpass * state + (1.0 - lowpass) * random.uniform (-1.0, 1.0);
        const double envelope = std::exp (-t / decaySeconds);
        const double tone = std::sin (2.0 * pi * body * t) * std::exp (-t / (decaySeconds * 1.5));
        out[start + i] += (float) (envelope * (1.0 - bodyShare) * state * 3.0 + bodyShare * tone);
    }
}

void addTone (std::vector<float>& out, size_t start, double rate, Random& random)
{
    const double frequency = random.logUniform (90.0, 1000.0);
    const int harmonics = 1 + random.index (12);
    const double rolloff = random.uniform (0.5, 1.5);
    const double attack = random.logUniform (0.005, 0.15);
    const double release = random.logUniform (0.01, 0.3);
    const double vibratoHz = random.uniform (4.0, 6.5);
    const double vibratoDepth = random.uniform (0.0, 0.006);
    const auto length = (size_t) (random.uniform (0.3, 1.6) * rate);
    double phase = 0.0;
    for (size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        const double remaining = (double) (length - i) / rate;
        // Short notes may never reach full level: with 0.3 s length, 0.15 s attack and 0.3 s
        // release the ramps cross at 0.1 s, at two thirds.
        const double envelope = std::min ({ 1.0, t / attack, remaining / release });
        // The phase is accumulated so that vibrato bends the pitch without jumps, and the
        // harmonics, being multiples of it, stay locked together.
        phase += 2.0 * pi * frequency * (1.0 + vibratoDepth * std::sin (2.0 * pi * vibratoHz * t)) / rate;
        double y = 0.0;
        // Harmonics near half the sample rate are left out, as they would alias: at 16000 Hz a
        // 1000 Hz tone keeps at most 7.
        for (int h = 1; h <= harmonics; ++h)
            if (frequency * h < rate * 0.45)
                y += std::sin (h * phase) / std::pow ((double) h, rolloff);
        out[start + i] += (float) (0.3 * envelope * y);
    }
}
} // namespace

std::vector<float> SyntheticSources::make (Kind kind, double seconds, double sampleRate, Random& random)
{
    std::vector<float> out ((size_t) (seconds * sampleRate), 0.0f);
    double t = random.uniform (0.0, 0.2);
    // No note starts in the last 0.1 s; a shorter request stays silent.
    while (t < seconds - 0.1)
    {
        const auto start = (size_t) (t * sampleRate);
        switch (kind)
        {
            case Kind::pluck: addPluck (out, start, sampleRate, random); break;
            case Kind::hit: addHit (out, start, sampleRate, random); break;
            case Kind::tone: addTone (out, start, sampleRate, random); break;
        }
        // Notes overlap at times and leave pauses at others.
        t += kind == Kind::hit ? random.logUniform (0.08, 0.9) : random.logUniform (0.2, 1.8);
    }
    return out;
}
} // namespace quillaro::listen
