// DeReverb with a move nearer, in a space with walls: how much of the recording's own
// room goes, measured on takes that the tests make: espeak-ng phrases and plucked
// strings with pauses between them, played in simulated rooms, so that where the dry
// source sounds is known to the sample. Every reading is recorded (RecordProperty) and
// printed. Each measure is also read on material that must pass or fail it, so that it
// is seen to tell: mostly the oracle, the same source through the room's response cut
// 50 ms after the direct sound, which is the most a dereverberator could do.
#include "ClipMaker.h"
#include "RenderToolFixture.h"
#include "RoomSimulator.h"
#include "SyntheticSources.h"
#include "dsp/Space.h"
#include "processor/ParameterIds.h"
#include "processor/QuillaroAudioProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace quillaro;

namespace
{
constexpr double rate = RenderToolFixture::rate;
constexpr double speedOfSound = 343.0;            // m/s, as the room simulator has it
constexpr double pauseGuardSeconds = 0.05;        // a pause is measured from this long after the direct sound stops
constexpr double earlyPartSeconds = 0.05;         // the oracle's response ends this long after the direct sound
constexpr double directHalfWidthSeconds = 0.0005; // the direct sound's part of a simulated response, either side
constexpr double leadInSeconds = 0.3, tailSeconds = 0.7;
constexpr double responseSeconds = 1.5; // of a simulated room's response, after the direct sound
constexpr int blockSize = 512;

struct Span
{
    int start, end; // samples, [start, end)
};

enum class Source
{
    speech,
    pluck
};

struct TakeRecipe
{
    Source source;
    const char* voice; // espeak-ng's, for speech
    double distanceMetres, rt60Seconds;
    std::uint64_t seed;
};

// A recording as a microphone in a room makes it, with what only the simulation knows:
// where the direct sound is heard, and the same source through the response's first
// 50 ms alone (the oracle) and through its direct sound alone.
struct Take
{
    std::string name;
    double distanceMetres = 0, rt60Seconds = 0;
    std::vector<float> recorded, early, direct;
    std::vector<Span> sounding; // where the direct sound is heard, in the recording's samples
};

// Speech and plucks at 2 to 8 m in rooms of RT60 0.3 to 2.5 s.
const TakeRecipe takeRecipes[] {
    { Source::speech, "en-us", 4.0, 0.6, 101 }, { Source::speech, "en+f3", 4.0, 1.2, 102 },
    { Source::speech, "en+m3", 6.0, 2.4, 103 }, { Source::speech, "en+f2", 8.0, 0.8, 104 },
    { Source::speech, "en+m1", 8.0, 1.6, 105 }, { Source::pluck, nullptr, 5.0, 1.0, 106 },
    { Source::pluck, nullptr, 8.0, 2.5, 107 },  { Source::speech, "en-us", 2.0, 0.3, 108 },
};

// Where the room in the pauses must drop: far from the microphone in a room that rings.
bool roomIsHeard (const Take& take) { return take.distanceMetres >= 3.9 && take.rt60Seconds >= 0.6; }

const char* const phrases[] {
    "Turn the lights down.",          "We left before the rain.", "Nobody answered the door.", "Bring the maps and the keys.",
    "It was colder than we thought.", "Call me when you land.",   "The train was late again.", "She kept the letter for years.",
};
constexpr int phrasesPerTake = 4;

// Of the finite values.
double median (std::vector<double> values)
{
    values.erase (std::remove_if (values.begin(), values.end(), [] (double v) { return ! std::isfinite (v); }), values.end());
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? std::numeric_limits<double>::quiet_NaN()
                  : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// From the first to the last sample above -60 dB of the peak.
std::vector<float> trimmed (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    const auto loud = [&] (float v) { return std::abs (v) > 1.0e-3f * peak; };
    const auto first = std::find_if (x.begin(), x.end(), loud);
    const auto last = std::find_if (x.rbegin(), x.rend(), loud).base();
    return first < last ? std::vector<float> (first, last) : std::vector<float> {};
}

double energy (const std::vector<float>& x, int start, int end)
{
    double sum = 0.0;
    for (int n = std::max (start, 0); n < std::min (end, (int) x.size()); ++n)
        sum += (double) x[(size_t) n] * x[(size_t) n];
    return sum;
}

// The room in the pauses: 10 log10 of the mean power from pauseGuardSeconds after the
// direct sound stops until it starts again, over the mean power while it sounds. Only the
// sounds that start at or after fromSample count, with the pauses after them.
double pauseRoomDb (const std::vector<float>& x, const std::vector<Span>& sounding, int fromSample = 0)
{
    const int guard = (int) std::lround (pauseGuardSeconds * rate);
    double inSound = 0.0, inPause = 0.0;
    int soundSamples = 0, pauseSamples = 0;
    for (size_t i = 0; i < sounding.size(); ++i)
    {
        if (sounding[i].start < fromSample)
            continue;
        inSound += energy (x, sounding[i].start, sounding[i].end);
        soundSamples += sounding[i].end - sounding[i].start;
        if (i + 1 < sounding.size())
        {
            inPause += energy (x, sounding[i].end + guard, sounding[i + 1].start);
            pauseSamples += sounding[i + 1].start - sounding[i].end - guard;
        }
    }
    return 10.0 * std::log10 ((inPause / pauseSamples) / (inSound / soundSamples));
}

// The framework's FFT, in place on complex vectors of its size; the inverse includes the
// 1/N.
struct Transform
{
    explicit Transform (int order) : fft (order) {}
    int getSize() const { return fft.getSize(); }
    void forward (std::vector<std::complex<float>>& data) const { perform (data, false); }
    void inverse (std::vector<std::complex<float>>& data) const { perform (data, true); }
    void perform (std::vector<std::complex<float>>& data, bool inverse) const
    {
        std::vector<std::complex<float>> result (data.size());
        fft.perform (data.data(), result.data(), inverse);
        data.swap (result);
    }
    juce::dsp::FFT fft;
};

// One transform of the smallest power-of-two size that holds samples, made once for the
// whole test: making one costs about as much as using it.
const Transform& fftFor (int samples)
{
    static std::map<int, Transform> transforms;
    int order = 1;
    while ((1 << order) < samples)
        ++order;
    return transforms.try_emplace (order, order).first->second;
}

// The DFTs of two real signals from one complex transform of a + i b, each zero-padded to
// size: A[k] = (Z[k] + Z*[N - k]) / 2 and B[k] = (Z[k] - Z*[N - k]) / 2i.
void spectraOf (const std::vector<float>& a, const std::vector<float>& b, const Transform& fft,
                std::vector<std::complex<float>>& spectrumA, std::vector<std::complex<float>>& spectrumB)
{
    const int size = fft.getSize();
    std::vector<std::complex<float>> z ((size_t) size);
    for (size_t n = 0; n < std::max (a.size(), b.size()); ++n)
        z[n] = { n < a.size() ? a[n] : 0.0f, n < b.size() ? b[n] : 0.0f };
    fft.forward (z);
    spectrumA.resize ((size_t) size);
    spectrumB.resize ((size_t) size);
    for (int k = 0; k < size; ++k)
    {
        const auto zk = z[(size_t) k], mirrored = std::conj (z[(size_t) ((size - k) % size)]);
        spectrumA[(size_t) k] = 0.5f * (zk + mirrored);
        spectrumB[(size_t) k] = std::complex<float> (0.0f, -0.5f) * (zk - mirrored);
    }
}

std::vector<std::complex<float>> spectrumOf (const std::vector<float>& x, const Transform& fft)
{
    std::vector<std::complex<float>> spectrum ((size_t) fft.getSize());
    std::copy (x.begin(), x.end(), spectrum.begin());
    fft.forward (spectrum);
    return spectrum;
}

// The energy of the DFT bins from lowHz up to highHz, positive frequencies.
double bandEnergy (const std::vector<std::complex<float>>& spectrum, double lowHz, double highHz)
{
    const int size = (int) spectrum.size();
    double sum = 0.0;
    for (int k = std::max (1, (int) std::ceil (lowHz * size / rate));
         k < std::min (size / 2, (int) std::ceil (highHz * size / rate)); ++k)
        sum += std::norm (spectrum[(size_t) k]);
    return sum;
}

// The level in dB of each octave band, 250 Hz to 4 kHz, while the source sounds: x gated
// to the spans (5 ms raised-cosine ramps inside their edges), its energy per band summed
// over the DFT bins of the whole take.
std::vector<double> octaveLevelsDb (const std::vector<float>& x, const std::vector<Span>& spans)
{
    std::vector<float> gated (x.size(), 0.0f);
    const int ramp = (int) (0.005 * rate);
    for (const auto& span : spans)
        for (int n = span.start; n < std::min (span.end, (int) x.size()); ++n)
        {
            const double edge = std::min ({ 1.0, (double) (n - span.start) / ramp, (double) (span.end - 1 - n) / ramp });
            gated[(size_t) n] = x[(size_t) n] * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * edge));
        }
    const auto spectrum = spectrumOf (gated, fftFor ((int) x.size()));
    std::vector<double> levels;
    for (double centre = 250.0; centre <= 4000.0; centre *= 2.0)
        levels.push_back (10.0
                          * std::log10 (bandEnergy (spectrum, centre / std::sqrt (2.0), centre * std::sqrt (2.0)) + 1.0e-30));
    return levels;
}

// The third-octave bands from 125 Hz to 8 kHz.
std::vector<double> thirdOctaveCentres()
{
    std::vector<double> centres;
    for (int k = -9; k <= 9; ++k)
        centres.push_back (1000.0 * std::pow (2.0, k / 3.0));
    return centres;
}

// How much a steady signal's level wobbles: per third-octave band, the standard deviation
// in dB of its level in 50 ms frames from fromSample on, each frame's level being the
// energy of the band's bins in the frame's DFT (rectangular, no overlap, zero-padded to
// 4096 points).
std::vector<double> levelSpreadsDb (const std::vector<float>& x, int fromSample)
{
    const int frame = (int) std::lround (0.05 * rate);
    const auto& fft = fftFor (4096);
    const auto centres = thirdOctaveCentres();
    std::vector<std::vector<double>> levels (centres.size());
    for (int start = fromSample; start + frame <= (int) x.size(); start += frame)
    {
        const auto spectrum = spectrumOf ({ x.begin() + start, x.begin() + start + frame }, fft);
        for (size_t band = 0; band < centres.size(); ++band)
            levels[band].push_back (10.0
                                    * std::log10 (bandEnergy (spectrum, centres[band] * std::pow (2.0, -1.0 / 6.0),
                                                              centres[band] * std::pow (2.0, 1.0 / 6.0))
                                                  + 1.0e-30));
    }
    std::vector<double> spreads;
    for (const auto& band : levels)
    {
        double mean = 0.0, square = 0.0;
        for (double l : band)
            mean += l / (double) band.size();
        for (double l : band)
            square += (l - mean) * (l - mean) / (double) band.size();
        spreads.push_back (std::sqrt (square));
    }
    return spreads;
}

// Musical noise made on purpose, to show that the spread sees it: in a short-time
// transform (1024-sample frames, square-root Hann windows, hop 512) each bin is kept with
// probability keep and zeroed otherwise, as a gain that chases every fluctuation would.
std::vector<float> withMusicalNoise (const std::vector<float>& x, double keep, listen::Random& random)
{
    constexpr int size = 1024, hop = size / 2;
    const auto& fft = fftFor (size);
    std::vector<float> window (size), out (x.size(), 0.0f);
    for (int n = 0; n < size; ++n)
        window[(size_t) n] = (float) std::sqrt (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * n / size));
    for (int start = 0; start + size <= (int) x.size(); start += hop)
    {
        std::vector<std::complex<float>> frame ((size_t) size);
        for (int n = 0; n < size; ++n)
            frame[(size_t) n] = x[(size_t) (start + n)] * window[(size_t) n];
        fft.forward (frame);
        for (int k = 0; k <= size / 2; ++k)
            if (random.uniform() >= keep)
                frame[(size_t) k] = frame[(size_t) ((size - k) % size)] = {};
        fft.inverse (frame);
        for (int n = 0; n < size; ++n)
            out[(size_t) (start + n)] += frame[(size_t) n].real() * window[(size_t) n];
    }
    return out;
}

// Solves A h = b for a symmetric positive definite A (n x n, row major) by Cholesky.
std::vector<double> solveSymmetric (std::vector<double> a, std::vector<double> b, int n)
{
    for (int j = 0; j < n; ++j)
    {
        for (int k = 0; k < j; ++k)
            a[(size_t) (j * n + j)] -= a[(size_t) (j * n + k)] * a[(size_t) (j * n + k)];
        a[(size_t) (j * n + j)] = std::sqrt (a[(size_t) (j * n + j)]);
        for (int i = j + 1; i < n; ++i)
        {
            for (int k = 0; k < j; ++k)
                a[(size_t) (i * n + j)] -= a[(size_t) (i * n + k)] * a[(size_t) (j * n + k)];
            a[(size_t) (i * n + j)] /= a[(size_t) (j * n + j)];
        }
    }
    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < i; ++k)
            b[(size_t) i] -= a[(size_t) (i * n + k)] * b[(size_t) k];
        b[(size_t) i] /= a[(size_t) (i * n + i)];
    }
    for (int i = n - 1; i >= 0; --i)
    {
        for (int k = i + 1; k < n; ++k)
            b[(size_t) i] -= a[(size_t) (k * n + i)] * b[(size_t) k];
        b[(size_t) i] /= a[(size_t) (i * n + i)];
    }
    return b;
}

// r_ys (m) = sum y (n + m) s (n) as the real parts and r_ss (m) as the imaginary parts of
// one inverse transform of Y S* + i S S*, as both are real; read them with correlationAt,
// for lags of up to maxLag either way.
std::vector<std::complex<float>> correlations (const std::vector<float>& y, const std::vector<float>& s, int maxLag)
{
    const auto& fft = fftFor ((int) std::max (y.size(), s.size()) + maxLag + 1);
    std::vector<std::complex<float>> ys, ss;
    spectraOf (y, s, fft, ys, ss);
    std::vector<std::complex<float>> result ((size_t) fft.getSize());
    for (size_t k = 0; k < result.size(); ++k)
        result[k] = ys[k] * std::conj (ss[k]) + std::complex<float> (0.0f, std::norm (ss[k]));
    fft.inverse (result);
    return result;
}

std::complex<double> correlationAt (const std::vector<std::complex<float>>& r, int lag)
{
    const int size = (int) r.size();
    return r[(size_t) ((lag % size + size) % size)];
}

// The lag within ±searchLag at which y and s correlate best.
int bestLag (const std::vector<std::complex<float>>& r, int searchLag)
{
    int best = 0;
    for (int lag = -searchLag; lag <= searchLag; ++lag)
        if (std::abs (correlationAt (r, lag).real()) > std::abs (correlationAt (r, best).real()))
            best = lag;
    return best;
}

// The direct-to-reverberant ratio through a short filter: the least-squares filter h,
// with taps from 1 ms before to 2 ms after the lag at which y and the direct-path signal s
// correlate best (within ±20 ms), makes h * s of s; DRR = 10 log10 (|h * s|² / |y - h * s|²)
// over the whole take. What the filter cannot reach, early reflections included, counts
// as reverberant. The normal equations come from the correlations: R h = p with
// R[j][k] = r_ss (j - k) and p[j] = r_ys (lag + j).
double shortFilterDrrDb (const std::vector<float>& y, const std::vector<float>& s)
{
    const int before = (int) std::lround (0.001 * rate), after = (int) std::lround (0.002 * rate);
    const int searchLag = (int) std::lround (0.02 * rate);
    const auto r = correlations (y, s, searchLag + before + after);
    const auto ry = [&] (int lag) { return correlationAt (r, lag).real(); };
    const auto rs = [&] (int lag) { return correlationAt (r, lag).imag(); };
    const int best = bestLag (r, searchLag);
    const int taps = before + after + 1;
    std::vector<double> matrix ((size_t) (taps * taps)), right ((size_t) taps);
    // A ridge at -40 dB: espeak-ng's speech has nothing above 11 kHz, so R is near singular,
    // and single-precision transforms leave it no better than that.
    const double ridge = 1.0e-4 * rs (0);
    for (int j = 0; j < taps; ++j)
    {
        right[(size_t) j] = ry (best - before + j);
        for (int k = 0; k < taps; ++k)
            matrix[(size_t) (j * taps + k)] = rs (j - k) + (j == k ? ridge : 0.0);
    }
    const auto h = solveSymmetric (matrix, right, taps);
    double fitted = 0.0;
    for (int j = 0; j < taps; ++j)
        fitted += h[(size_t) j] * right[(size_t) j]; // |h * s|² = h·p at the least-squares optimum
    const double total = energy (y, 0, (int) y.size());
    return 10.0 * std::log10 (fitted / std::max (total - fitted, 1.0e-30));
}

// A mono processor with these settings, prepared as a host prepares it.
void prepareMono (QuillaroAudioProcessor& processor, double baseMetres, double moveMetres, float deReverb, float space,
                  int blocks)
{
    const std::pair<const char*, float> values[] { { ParameterIds::initialDistance, (float) baseMetres },
                                                   { ParameterIds::distanceOffset, (float) moveMetres },
                                                   { ParameterIds::deReverb, deReverb },
                                                   { ParameterIds::space, space } };
    for (const auto& [id, value] : values)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (rate, blocks);
}

// A mono render through the processor as a host runs it, with its reported latency
// taken off the front so that the output lines up with the input.
std::vector<float> render (const std::vector<float>& input, double baseMetres, double moveMetres, float deReverb,
                           int blocks = blockSize, float space = (float) defaultSpaceIndex)
{
    QuillaroAudioProcessor processor;
    prepareMono (processor, baseMetres, moveMetres, deReverb, space, blocks);
    const int latency = processor.getLatencySamples();

    const int length = (int) input.size() + latency;
    juce::AudioBuffer<float> buffer (1, length);
    buffer.clear();
    std::copy (input.begin(), input.end(), buffer.getWritePointer (0));
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += blocks)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 1, start, std::min (blocks, length - start));
        processor.processBlock (block, midi);
    }
    return { buffer.getReadPointer (0) + latency, buffer.getReadPointer (0) + length };
}

std::string decibels (double db) { return juce::String (db, 1).toStdString(); }

class Nearer : public RenderToolFixture
{
protected:
    // Dry speech from espeak-ng, trimmed to where it sounds.
    std::vector<float> spoken (const char* voice, const char* text) const
    {
        const auto f = writeSpeech (juce::String ("phrase-") + voice + ".wav", voice, text);
        EXPECT_TRUE (f.existsAsFile()) << "espeak-ng is needed (tools/setup.sh installs it)";
        const auto loaded = AudioFixtures::read (f);
        if (! loaded.ok)
            return {};
        return trimmed ({ loaded.buffer.getReadPointer (0), loaded.buffer.getReadPointer (0) + loaded.buffer.getNumSamples() });
    }

    // A few notes of plucked strings, stopped at the end.
    static std::vector<float> plucked (listen::Random& random)
    {
        auto notes = trimmed (listen::SyntheticSources::make (listen::SyntheticSources::Kind::pluck, 1.2, rate, random));
        const int fade = std::min ((int) notes.size(), (int) (0.01 * rate));
        for (int n = 0; n < fade; ++n)
            notes[notes.size() - 1 - (size_t) n] *= (float) n / (float) fade;
        return notes;
    }

    // Phrases (or groups of notes) with pauses of 0.45 to 0.8 s between them.
    struct Dry
    {
        std::vector<float> samples;
        std::vector<Span> sounding;
    };

    Dry makeDry (const TakeRecipe& recipe, listen::Random& random) const
    {
        Dry dry;
        dry.samples.assign ((size_t) (leadInSeconds * rate), 0.0f);
        for (int part = 0; part < phrasesPerTake; ++part)
        {
            const auto sound = recipe.source == Source::speech
                ? spoken (recipe.voice, phrases[(recipe.seed + (std::uint64_t) part) % std::size (phrases)])
                : plucked (random);
            const int start = (int) dry.samples.size();
            dry.samples.insert (dry.samples.end(), sound.begin(), sound.end());
            dry.sounding.push_back ({ start, (int) dry.samples.size() });
            const double pause = part + 1 < phrasesPerTake ? random.uniform (0.45, 0.8) : tailSeconds;
            dry.samples.resize (dry.samples.size() + (size_t) (pause * rate), 0.0f);
        }
        return dry;
    }

    // The dry source played at the recipe's distance in a simulated room, peaking at -6 dBFS.
    Take makeTake (const TakeRecipe& recipe) const
    {
        listen::Random random (recipe.seed);
        auto dry = makeDry (recipe, random);
        const auto room = listen::RoomSimulator::makeRoom (recipe.rt60Seconds, recipe.distanceMetres, random);
        const auto placement = listen::RoomSimulator::place (room, recipe.distanceMetres, random);
        auto response = listen::RoomSimulator::impulseResponse (room, placement, rate, random);

        Take take;
        take.distanceMetres = placement.distanceMetres();
        take.rt60Seconds = recipe.rt60Seconds;
        take.name = (recipe.source == Source::speech ? std::string ("speech ") + recipe.voice : std::string ("pluck")) + " at "
            + juce::String (take.distanceMetres, take.distanceMetres < 1.0 ? 2 : 1).toStdString() + " m, RT60 "
            + juce::String (recipe.rt60Seconds, 1).toStdString() + " s";

        const double arrival = take.distanceMetres / speedOfSound * rate;
        const int arrivalSample = (int) std::lround (arrival);
        // A room's last 1.5 s add less than -36 dB even at RT60 2.5 s: cut, for short transforms.
        response.resize (std::min (response.size(), (size_t) (arrival + responseSeconds * rate)));
        std::vector<float> early (response);
        const int earlyEnd = (int) (arrival + earlyPartSeconds * rate), fade = (int) (0.002 * rate);
        for (int n = earlyEnd; n < (int) early.size(); ++n)
            early[(size_t) n] *= (float) std::max (0.0, 1.0 - (double) (n - earlyEnd) / fade);
        const int halfWidth = (int) std::lround (directHalfWidthSeconds * rate);

        // recorded = dry * response and early = dry * (its first part), from three
        // transforms: the real products come back as one inverse's real and imaginary parts.
        const auto& fft = fftFor ((int) (dry.samples.size() + response.size()));
        std::vector<std::complex<float>> drySpectrum, responseSpectrum;
        spectraOf (dry.samples, response, fft, drySpectrum, responseSpectrum);
        auto products = spectrumOf (early, fft);
        for (size_t k = 0; k < products.size(); ++k)
            products[k] = drySpectrum[k] * responseSpectrum[k] + std::complex<float> (0.0f, 1.0f) * drySpectrum[k] * products[k];
        fft.inverse (products);
        for (size_t n = 0; n < dry.samples.size(); ++n)
        {
            take.recorded.push_back (products[n].real());
            take.early.push_back (products[n].imag());
        }
        take.direct.assign (dry.samples.size(), 0.0f);
        for (int tap = std::max (0, arrivalSample - halfWidth); tap <= arrivalSample + halfWidth; ++tap)
            for (size_t n = (size_t) tap; n < dry.samples.size(); ++n)
                take.direct[n] += response[(size_t) tap] * dry.samples[n - (size_t) tap];
        float peak = 0.0f;
        for (float v : take.recorded)
            peak = std::max (peak, std::abs (v));
        for (auto* signal : { &take.recorded, &take.early, &take.direct })
            for (auto& v : *signal)
                v *= 0.5f / peak;
        for (const auto& span : dry.sounding)
            take.sounding.push_back ({ span.start + arrivalSample, span.end + arrivalSample });
        return take;
    }

    std::vector<Take> makeTakes() const
    {
        std::vector<Take> takes;
        for (const auto& recipe : takeRecipes)
            takes.push_back (makeTake (recipe));
        return takes;
    }

    void report (const std::string& key, const std::string& value)
    {
        RecordProperty (key, value);
        std::printf ("  %s: %s\n", key.c_str(), value.c_str());
    }

    // --estimate's distances for the files, in order.
    std::vector<double> heardMetres (const juce::StringArray& files) const
    {
        juce::StringArray arguments { "--estimate", "--json" };
        arguments.addArray (files);
        const auto run = ToolRunner::run (arguments);
        EXPECT_EQ (run.exitStatus, 0) << run.standardError;
        std::vector<double> metres;
        for (const auto& line : juce::StringArray::fromLines (run.standardOutput.trimEnd()))
        {
            const auto heard = juce::JSON::parse (line)["metres"];
            metres.push_back (heard.isVoid() ? std::numeric_limits<double>::quiet_NaN() : (double) heard);
        }
        EXPECT_EQ ((int) metres.size(), files.size()) << run.standardOutput;
        metres.resize ((size_t) files.size(), std::numeric_limits<double>::quiet_NaN());
        return metres;
    }

    juce::File writeMono (const juce::String& name, const std::vector<float>& samples) const
    {
        juce::AudioBuffer<float> buffer (1, (int) samples.size());
        std::copy (samples.begin(), samples.end(), buffer.getWritePointer (0));
        AudioFixtures::write (file (name), buffer, rate, 32);
        return file (name);
    }
};
} // namespace

// The room in the pauses, relative to the source while it sounds, falls by at least 4 dB
// (median) for takes at 4 to 8 m in rooms of RT60 0.6 s and more. Beside the renders,
// the input and two oracles: the early part alone shows that the measure sees a room
// taken out, and the late field 8 dB down what such a cut reads as, since the sound loses
// the late field's share too. The direct-to-reverberant ratio through a short filter is
// reported beside it, not held to a floor: beyond the critical distance most of a room's
// energy comes within 50 ms, so taking the whole late field out moves it by a few dB.
TEST_F (Nearer, TheRoomGoesOutOfThePauses)
{
    const float lateGain = juce::Decibels::decibelsToGain (-8.0f); // a good stage's cut, for scale
    std::vector<double> drops, lateDrops, drrChanges;
    std::printf ("room in the pauses, dB re the sound (input / DeReverb 0 / DeReverb 1 / late field -8 dB / early part alone);\n"
                 "DRR through a short filter, dB (input / DeReverb 0 / DeReverb 1 / early part alone):\n");
    for (const auto& take : makeTakes())
    {
        const auto off = render (take.recorded, take.distanceMetres, 1.0, 0.0f);
        const auto on = render (take.recorded, take.distanceMetres, 1.0, 1.0f);
        std::vector<float> lateDown (take.recorded.size());
        for (size_t n = 0; n < lateDown.size(); ++n)
            lateDown[n] = take.early[n] + lateGain * (take.recorded[n] - take.early[n]);
        const double room[] { pauseRoomDb (take.recorded, take.sounding), pauseRoomDb (off, take.sounding),
                              pauseRoomDb (on, take.sounding), pauseRoomDb (lateDown, take.sounding),
                              pauseRoomDb (take.early, take.sounding) };
        report (take.name + ", room in the pauses",
                decibels (room[0]) + " / " + decibels (room[1]) + " / " + decibels (room[2]) + " / " + decibels (room[3]) + " / "
                    + decibels (room[4]));
        // The measure can tell: the early part alone leaves far less in the pauses.
        EXPECT_LT (room[4], room[0] - 20.0) << take.name;
        if (! roomIsHeard (take))
            continue;
        drops.push_back (room[0] - room[2]);
        lateDrops.push_back (room[0] - room[3]);

        const double drr[] { shortFilterDrrDb (take.recorded, take.direct), shortFilterDrrDb (off, take.direct),
                             shortFilterDrrDb (on, take.direct), shortFilterDrrDb (take.early, take.direct) };
        report (take.name + ", DRR",
                decibels (drr[0]) + " / " + decibels (drr[1]) + " / " + decibels (drr[2]) + " / " + decibels (drr[3]));
        // Without the late field there is less to call reverberant.
        EXPECT_GT (drr[3], drr[0] + 1.0) << take.name;
        drrChanges.push_back (drr[2] - drr[0]);
    }
    ASSERT_GE (drops.size(), 6u);
    report ("median DRR change at 4 to 8 m, RT60 from 0.6 s", decibels (median (drrChanges)));
    report ("median drop of the room in the pauses with the late field 8 dB down", decibels (median (lateDrops)));
    const double drop = median (drops);
    report ("median drop of the room in the pauses at 4 to 8 m, RT60 from 0.6 s", decibels (drop));
    EXPECT_GE (drop, 4.0);
}

// While the source sounds, the balance of the octaves from 250 Hz to 4 kHz stays within
// 3 dB of the same render at DeReverb 0: neither dull nor thin. The balance is each
// octave's level change less the mean change of the five, as taking a room out lowers
// the level while the source sounds too, by the late field's share: the oracle loses up
// to 5 dB in an octave that way, evenly. The mean change itself may go no lower than
// the oracle's less 3 dB, so that what goes is the room and not the source, and does
// not rise by more than 3 dB.
TEST_F (Nearer, TheSourceKeepsItsTone)
{
    const auto meanChange = [] (const std::vector<double>& to, const std::vector<double>& from)
    {
        double mean = 0.0;
        for (size_t band = 0; band < to.size(); ++band)
            mean += (to[band] - from[band]) / (double) to.size();
        return mean;
    };
    std::printf ("octave levels 250 Hz to 4 kHz while sounding, DeReverb 1 re DeReverb 0, dB; mean (the oracle's re input):\n");
    // Speech at 4 m in RT60 0.6 s, at 6 m in 2.4 s and at 2 m in 0.3 s; both plucks.
    for (const size_t index : { 0, 2, 5, 6, 7 })
    {
        const auto take = makeTake (takeRecipes[index]);
        const auto off = octaveLevelsDb (render (take.recorded, take.distanceMetres, 1.0, 0.0f), take.sounding);
        const auto on = octaveLevelsDb (render (take.recorded, take.distanceMetres, 1.0, 1.0f), take.sounding);
        const auto input = octaveLevelsDb (take.recorded, take.sounding);
        const auto oracle = octaveLevelsDb (take.early, take.sounding);
        const double mean = meanChange (on, off), oracleMean = meanChange (oracle, input);
        std::string readings, oracleReadings;
        for (size_t band = 0; band < on.size(); ++band)
        {
            readings += (band > 0 ? " " : "") + decibels (on[band] - off[band]);
            oracleReadings += (band > 0 ? " " : "") + decibels (oracle[band] - input[band]);
            EXPECT_NEAR (on[band] - off[band], mean, 3.0) << take.name << ", octave at " << (250 << band) << " Hz";
            EXPECT_NEAR (oracle[band] - input[band], oracleMean, 3.0) << take.name << ": the oracle keeps the tone";
        }
        report (take.name, readings + "; " + decibels (mean) + " (" + oracleReadings + "; " + decibels (oracleMean) + ")");
        EXPECT_GE (mean, oracleMean - 3.0) << take.name << ": more than the room has gone";
        EXPECT_LE (mean, 3.0) << take.name;
    }
}

// --estimate hears the output at no more than half the distance it hears in the input
// (medians), for takes at 4 m and beyond. Renders and estimates through the tool, as a
// user runs them.
TEST_F (Nearer, TheOutputIsHeardAtHalfTheDistanceOrNearer)
{
    juce::StringArray inputs, offs, ons, oracles;
    std::vector<std::string> names;
    for (const auto& recipe : takeRecipes)
    {
        const auto take = makeTake (recipe);
        if (take.distanceMetres < 3.9)
            continue;
        const juce::String stem ("take" + juce::String (inputs.size()));
        const auto input = writeMono (stem + ".wav", take.recorded).getFullPathName();
        for (const auto& [deReverb, outputs] : { std::pair { "0", &offs }, std::pair { "1", &ons } })
        {
            outputs->add (path (stem + "-dereverb" + deReverb + ".wav"));
            const auto run = ToolRunner::run ({ "--base", juce::String (take.distanceMetres, 2), "--move", "1", "--dereverb",
                                                deReverb, input, outputs->strings.getLast() });
            ASSERT_EQ (run.exitStatus, 0) << run.standardError;
        }
        inputs.add (input);
        oracles.add (writeMono (stem + "-oracle.wav", take.early).getFullPathName());
        names.push_back (take.name);
    }
    ASSERT_GE (inputs.size(), 6);
    const auto heardIn = heardMetres (inputs), heardOff = heardMetres (offs), heardOn = heardMetres (ons),
               heardOracle = heardMetres (oracles);
    std::printf ("heard at, m (input / DeReverb 0 / DeReverb 1 / oracle):\n");
    for (size_t i = 0; i < names.size(); ++i)
    {
        EXPECT_TRUE (std::isfinite (heardOn[i])) << names[i] << ": the estimator cannot tell the output's distance";
        report (names[i],
                juce::String (heardIn[i], 2).toStdString() + " / " + juce::String (heardOff[i], 2).toStdString() + " / "
                    + juce::String (heardOn[i], 2).toStdString() + " / " + juce::String (heardOracle[i], 2).toStdString());
    }
    const double in = median (heardIn), on = median (heardOn);
    report ("median heard, input / DeReverb 1 / oracle",
            juce::String (in, 2).toStdString() + " / " + juce::String (on, 2).toStdString() + " / "
                + juce::String (median (heardOracle), 2).toStdString());
    report ("ratio of the medians", juce::String (on / in, 2).toStdString());
    EXPECT_LE (on, 0.5 * in);
    // The estimator can hear a room taken out: the early part alone is heard near.
    EXPECT_LE (median (heardOracle), 0.5 * in);
}

// Whatever latency the stage needs is reported and made good: a take's direct sound
// leaves the processor (less the latency it reports) and the renderer at the sample it
// came in at, and in Space's index 0 the processor reports none.
TEST_F (Nearer, TheSoundStaysInPlace)
{
    const int searchLag = (int) std::lround (0.02 * rate);
    const auto take = makeTake (takeRecipes[0]);
    const auto processed = render (take.recorded, take.distanceMetres, 1.0, 1.0f);
    EXPECT_EQ (bestLag (correlations (processed, take.recorded, searchLag), searchLag), 0) << "from the processor";

    const auto input = writeMono ("take.wav", take.recorded);
    const auto rendered = renderOk ({ "--base", juce::String (take.distanceMetres, 2), "--move", "1", "--dereverb", "1",
                                      input.getFullPathName(), path ("out.wav") });
    ASSERT_GE (rendered.getNumSamples(), (int) take.recorded.size());
    const std::vector<float> fromFile (rendered.getReadPointer (0), rendered.getReadPointer (0) + take.recorded.size());
    EXPECT_EQ (bestLag (correlations (fromFile, take.recorded, searchLag), searchLag), 0) << "from the renderer";

    for (const float deReverb : { 0.0f, 1.0f })
    {
        QuillaroAudioProcessor processor;
        prepareMono (processor, take.distanceMetres, 1.0, deReverb, 0.0f, blockSize);
        EXPECT_EQ (processor.getLatencySamples(), 0) << "in " << spaceNames[0] << " at DeReverb " << deReverb;
    }
}

// A close, dry recording moved from 1.5 to 1 m: at DeReverb 1 the render differs from the
// one at DeReverb 0 by a signal more than 30 dB below it.
TEST_F (Nearer, DryMaterialIsLeftAlone)
{
    const TakeRecipe closeTakes[] { { Source::speech, "en+f3", 0.25, 0.3, 201 }, { Source::pluck, nullptr, 0.25, 0.3, 202 } };
    std::vector<std::pair<std::string, std::vector<float>>> sources;
    for (const auto& recipe : closeTakes)
    {
        auto take = makeTake (recipe);
        sources.push_back ({ take.name, std::move (take.recorded) });
    }
    listen::Random random (203);
    sources.push_back ({ "speech en-us, anechoic", makeDry ({ Source::speech, "en-us", 0, 0, 203 }, random).samples });
    for (const auto& [name, samples] : sources)
    {
        const auto off = render (samples, 1.5, 1.0, 0.0f), on = render (samples, 1.5, 1.0, 1.0f);
        double difference = 0.0, signal = 0.0;
        for (size_t n = 0; n < off.size(); ++n)
        {
            difference += ((double) on[n] - off[n]) * ((double) on[n] - off[n]);
            signal += (double) off[n] * off[n];
        }
        const double db = 10.0 * std::log10 (std::max (difference, 1.0e-30) / signal);
        report (name + ", difference re signal", decibels (db));
        EXPECT_LT (db, -30.0) << name;
    }
}

// Steady noise at -50 dBFS alone, moved nearer at DeReverb 1: no third-octave band's
// level wobbles over time (standard deviation of 50 ms frame levels, after 2 s to settle)
// by more than the input's does plus 1 dB. A gain that chases the noise's own
// fluctuations, musical noise, would: the same noise with random bins zeroed shows it.
TEST_F (Nearer, SteadyNoiseGainsNoMusicalNoise)
{
    // A roomy take first, so that the stage has heard a room and works on the noise that
    // follows (it takes a dead room for one until a fall is heard); the take's tail is
    // over when the measure starts.
    constexpr double seconds = 8.0, settleSeconds = 2.0;
    const double rms = std::pow (10.0, -50.0 / 20.0);
    listen::Random random (301);
    const auto take = makeTake (takeRecipes[1]);
    std::vector<float> noise ((size_t) (seconds * rate));
    for (auto& v : noise)
        v = (float) (rms * random.gaussian());
    std::vector<float> heard (take.recorded);
    heard.resize (take.recorded.size() + noise.size());
    for (size_t n = 0; n < heard.size(); ++n)
        heard[n] += n < take.recorded.size() ? 0.0f : noise[n - take.recorded.size()];
    const int from = (int) (take.recorded.size() + settleSeconds * rate);
    const auto input = levelSpreadsDb (heard, from), off = levelSpreadsDb (render (heard, 4.0, 1.0, 0.0f), from);
    const auto onRender = render (heard, 4.0, 1.0, 1.0f);
    const auto on = levelSpreadsDb (onRender, from), musical = levelSpreadsDb (withMusicalNoise (heard, 0.2, random), from);
    // The stage works on the noise (it takes it for a room's late field), not only passes it.
    const double taken = 10.0
        * std::log10 (energy (render (heard, 4.0, 1.0, 0.0f), from, (int) heard.size())
                      / energy (onRender, from, (int) heard.size()));
    report ("steady noise after a roomy take, level taken out, dB", decibels (taken));
    EXPECT_GT (taken, 1.0);
    const auto centres = thirdOctaveCentres();
    std::printf ("third-octave level spread, dB (input / DeReverb 0 / DeReverb 1 / musical noise):\n");
    for (size_t band = 0; band < centres.size(); ++band)
    {
        report (juce::String (centres[band], 0).toStdString() + " Hz",
                decibels (input[band]) + " / " + decibels (off[band]) + " / " + decibels (on[band]) + " / "
                    + decibels (musical[band]));
        EXPECT_LE (on[band], input[band] + 1.0) << centres[band] << " Hz";
        // Where a band holds few bins, the measure sees them flicker.
        if (centres[band] <= 2000.0)
            EXPECT_GT (musical[band], input[band] + 1.0) << centres[band] << " Hz: the measure misses musical noise";
    }
}

// Bad input stays harmless and does not throw the stage off for long: after NaN, Inf and
// 1e30 in the input, two minutes of silence or a full-scale burst, the output stays
// finite, and 3 s later reverberant speech loses as much of its room in the pauses as
// it does when nothing happened (within 1.5 dB).
TEST_F (Nearer, BadInputIsHarmlessAndTheStageRecoversWithinSeconds)
{
    constexpr int bigBlocks = 4096;
    constexpr double recoverySeconds = 3.0;
    const auto take = makeTake ({ Source::speech, "en+m3", 6.0, 1.2, 401 });
    // The take twice over, heard after the disturbance and measured from recoverySeconds on.
    const int length = (int) take.recorded.size(), from = (int) (recoverySeconds * rate);
    std::vector<float> twice (take.recorded);
    twice.insert (twice.end(), take.recorded.begin(), take.recorded.end());
    std::vector<Span> sounding (take.sounding);
    for (const auto& span : take.sounding)
        sounding.push_back ({ span.start + length, span.end + length });

    // The take, the disturbance, then the take twice; the last two are measured.
    const auto afterwards = [&] (const std::vector<float>& disturbance)
    {
        std::vector<float> stream (take.recorded);
        stream.insert (stream.end(), disturbance.begin(), disturbance.end());
        stream.insert (stream.end(), twice.begin(), twice.end());
        const auto out = render (stream, take.distanceMetres, 1.0, 1.0f, bigBlocks);
        const auto firstBad = std::find_if (out.begin(), out.end(), [] (float v) { return ! std::isfinite (v); });
        EXPECT_EQ (firstBad, out.end()) << "not finite at " << (double) (firstBad - out.begin()) / rate << " s";
        return std::vector<float> (out.end() - (long) twice.size(), out.end());
    };

    const double input = pauseRoomDb (twice, sounding, from);
    const double undisturbed = input - pauseRoomDb (afterwards ({}), sounding, from);
    report ("undisturbed drop", decibels (undisturbed));
    EXPECT_GE (undisturbed, 2.0) << "the stage must act before its recovery can be judged";

    std::vector<float> nonFinite (take.recorded);
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
    for (size_t n = 0; n < nonFinite.size(); n += 61)
        nonFinite[n] = bad[(n / 61) % std::size (bad)];
    std::vector<float> held (nonFinite.size() / 8, 1.0e30f);
    nonFinite.insert (nonFinite.end(), held.begin(), held.end());
    listen::Random random (402);
    std::vector<float> burst ((size_t) (0.5 * rate));
    for (auto& v : burst)
        v = random.uniform() < 0.5 ? -1.0f : 1.0f;
    const std::pair<const char*, std::vector<float>> disturbances[] {
        { "NaN, Inf and 1e30", nonFinite },
        { "two minutes of silence", std::vector<float> ((size_t) (120.0 * rate), 0.0f) },
        { "a full-scale burst", burst },
    };
    for (const auto& [name, disturbance] : disturbances)
    {
        const double drop = input - pauseRoomDb (afterwards (disturbance), sounding, from);
        report (std::string ("drop ") + juce::String (recoverySeconds, 0).toStdString() + " s after " + name, decibels (drop));
        EXPECT_GE (drop, undisturbed - 1.5) << name;
    }
}
