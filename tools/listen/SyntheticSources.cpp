/*
 * Builds one-channel clips of plucks, hits, tones, bowed notes or drum strokes with randomly drawn
 * parameters. make allocates a silent buffer, walks a start time through it and hands each start
 * to the helper for the chosen kind. The helper draws that event's parameters, then adds its
 * samples to the buffer, so overlapping events sum and one that runs past the end is cut there.
 * Oscillator and filter state lives inside the helper call, so only the buffer and the Random
 * carry over between events. Adding or reordering a draw therefore changes what is generated after
 * it.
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
    // The delay is a whole number of samples, so the pitch is quantised: 440 Hz at 48000 gives
    // 109.09, rounded to 109. The floor of 2 keeps next distinct from index.
    const auto period = (size_t) std::max (2.0, std::round (rate / frequency));
    // Applied once per trip round the line, not per sample, so high notes die sooner: at 0.99 a
    // 100 Hz note keeps about 0.37 of its level after a second, a 200 Hz note about 0.13.
    const double damping = random.uniform (0.990, 0.999);
    // The weight of the neighbouring sample in the loop's average. Towards 0.5 the high harmonics
    // are damped harder, so larger values sound duller.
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
        // y was read first because this overwrites the slot with the sample due one period later.
        line[index] = damping * ((1.0 - brightness) * line[index] + brightness * line[next]);
        index = next;
        // Muted at its end, as a player stops the string.
        const double release = std::min (1.0, (double) (length - i) / (0.02 * rate));
        out[start + i] += (float) (0.5 * y * release);
    }
}

// A stroke made of lowpassed noise crossfaded with a decaying sine; bodyShare sets how much of
// each.
void addHit (std::vector<float>& out, size_t start, double rate, Random& random)
{
    const double decaySeconds = random.logUniform (0.01, 0.3);
    const double lowpass = std::exp (-2.0 * pi * random.logUniform (800.0, 7000.0) / rate);
    const double body = random.logUniform (60.0, 400.0);
    const double bodyShare = random.uniform (0.0, 0.8);
    double state = 0.0;
    // Seven decay times bring the noise to about 0.001 of its start. The sine decays 1.5 times
    // slower and ends near 0.009, before bodyShare.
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
        // The lowest ramp wins, so a short note may never reach full level: 0.3 s with attack 0.15
        // and release 0.3 peaks at 0.67, 0.1 s in.
        const double envelope = std::min ({ 1.0, t / attack, remaining / release });
        // Phase is accumulated from the momentary frequency, so vibrato bends the pitch without
        // jumps in the waveform.
        phase += 2.0 * pi * frequency * (1.0 + vibratoDepth * std::sin (2.0 * pi * vibratoHz * t)) / rate;
        double y = 0.0;
        // Harmonics at or above 0.45 of the rate are left out so they cannot alias: 1000 Hz at
        // 16000 keeps at most seven.
        for (int h = 1; h <= harmonics; ++h)
            if (frequency * h < rate * 0.45)
                y += std::sin (h * phase) / std::pow ((double) h, rolloff);
        out[start + i] += (float) (0.3 * envelope * y);
    }
}
void addBowed (std::vector<float>& out, size_t start, double rate, Random& random)
{
    // Helmholtz motion: a sawtooth (harmonics 1/h) under a slow bow attack and vibrato, with
    // bow noise, through two body resonances.
    const double frequency = random.logUniform (65.0, 1000.0);
    const double attack = random.logUniform (0.04, 0.3);
    const double release = random.logUniform (0.05, 0.4);
    const double vibratoHz = random.uniform (4.5, 6.5);
    const double vibratoDepth = random.uniform (0.0, 0.01);
    const double noiseShare = random.uniform (0.01, 0.06);
    const auto length = (size_t) (random.uniform (0.4, 2.0) * rate);
    // Per resonator: two feedback coefficients, the input gain, then the last two outputs, which
    // start at zero for every note.
    double resonance[2][5];
    for (auto& r : resonance)
    {
        // A two-pole resonator of bandwidth B: v = (1 - p) x + 2 p cos(w) v1 - p^2 v2, p = exp(-pi B / rate).
        const double f = random.logUniform (250.0, 3000.0), bandwidth = random.logUniform (80.0, 400.0);
        const double pole = std::exp (-pi * bandwidth / rate);
        r[0] = 2.0 * pole * std::cos (2.0 * pi * f / rate), r[1] = -pole * pole, r[2] = 1.0 - pole, r[3] = 0.0, r[4] = 0.0;
    }
    double phase = 0.0;
    for (size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        const double remaining = (double) (length - i) / rate;
        const double envelope = std::min ({ 1.0, t / attack, remaining / release });
        phase += frequency * (1.0 + vibratoDepth * std::sin (2.0 * pi * vibratoHz * t)) / rate;
        // Phase counts cycles here, not radians. Dropping whole cycles changes nothing because
        // each harmonic multiplies it by an integer.
        phase -= std::floor (phase);
        double saw = 0.0;
        for (int h = 1; frequency * h < rate * 0.45 && h <= 40; ++h)
            saw += std::sin (2.0 * pi * h * phase) / h;
        const double x = saw + noiseShare * random.gaussian();
        double y = 0.3 * x;
        for (auto& r : resonance)
        {
            // Both resonators take x directly, so they run in parallel and add to the 0.3 of dry
            // signal.
            const double v = r[2] * x + r[0] * r[3] + r[1] * r[4];
            // The older output must be shifted before the newer one is replaced.
            r[4] = r[3], r[3] = v;
            y += v;
        }
        out[start + i] += (float) (0.25 * envelope * y);
    }
}

void addDrum (std::vector<float>& out, size_t start, double rate, Random& random)
{
    // One stroke of a kit: kick, snare, tom or hi-hat, by turns.
    const int drum = random.index (4);
    const double decay = drum == 3 ? random.logUniform (0.02, 0.3) : random.logUniform (0.08, 0.4);
    // With top 150 and bottom 50 the pitch is about 87 Hz after 30 ms and 55 Hz after 90 ms.
    const double top = drum == 0 ? random.uniform (100.0, 180.0) : random.uniform (90.0, 260.0);
    const double bottom = drum == 0 ? random.uniform (40.0, 60.0) : top * random.uniform (0.7, 0.95);
    // At 1.0, the hi-hat's share, the sine term vanishes, so its drawn pitches are not heard.
    const double noiseShare = drum == 0 ? 0.05 : drum == 1 ? random.uniform (0.4, 0.8) : drum == 2 ? 0.1 : 1.0;
    const double level = random.uniform (0.5, 1.0);
    const auto length = (size_t) (decay * 6.0 * rate);
    double phase = 0.0, previous = 0.0, bright = 0.0;
    for (size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = (double) i / rate;
        // The pitch falls from top to bottom in about 30 ms.
        phase += 2.0 * pi * (bottom + (top - bottom) * std::exp (-t / 0.03)) / rate;
        const double white = random.uniform (-1.0, 1.0);
        // Hi-hats and snares: noise, the hat's differenced so its energy sits high.
        bright = drum == 3 ? white - previous : 0.6 * bright + 0.4 * white;
        previous = white;
        // The noise is also scaled by the overall decay below, so its time constant is 0.375 of
        // decay: 75 ms when decay is 0.2 s.
        const double y = (1.0 - noiseShare) * std::sin (phase) + noiseShare * bright * std::exp (-t / (decay * 0.6));
        out[start + i] += (float) (level * y * std::exp (-t / decay));
    }
}
} // namespace

const char* SyntheticSources::name (Kind kind)
{
    // Indexed by the numeric value of kind, so the order must match the enumerators and a new kind
    // needs an entry here.
    const char* names[] { "pluck", "hit", "tone", "bowed", "drums" };
    return names[(int) kind];
}

std::vector<float> SyntheticSources::make (Kind kind, double seconds, double sampleRate, Random& random)
{
    std::vector<float> out ((size_t) (seconds * sampleRate), 0.0f);
    double t = random.uniform (0.0, 0.2);
    // No event starts in the last 0.1 s, so a clip of 0.1 s or less stays silent. Every step is
    // positive, which ends the loop. Drums redraw the tempo per stroke: at 120 beats a minute the
    // step is 0.125 to 0.5 s before any rest.
    while (t < seconds - 0.1)
    {
        const auto start = (size_t) (t * sampleRate);
        switch (kind)
        {
            case Kind::pluck: addPluck (out, start, sampleRate, random); break;
            case Kind::hit: addHit (out, start, sampleRate, random); break;
            case Kind::tone: addTone (out, start, sampleRate, random); break;
            case Kind::bowed: addBowed (out, start, sampleRate, random); break;
            case Kind::drums: addDrum (out, start, sampleRate, random); break;
        }
        // Notes overlap at times and leave pauses at others; strokes come a sixteenth to a
        // quarter note apart, with a rest now and then.
        if (kind == Kind::drums)
            t += (1 + random.index (4)) * 60.0 / 4.0 / random.uniform (70.0, 160.0) + (random.uniform() < 0.15 ? random.uniform (0.2, 0.8) : 0.0);
        else
            t += kind == Kind::hit ? random.logUniform (0.08, 0.9) : random.logUniform (0.2, 1.8);
    }
    return out;
}
} // namespace quillaro::listen
