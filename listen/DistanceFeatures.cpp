/*
 * Turns a 16 kHz mono recording into a list of 133 numbers plus a few overall figures. measure()
 * cuts the samples into overlapping frames, takes band levels and spectra from them, marks the
 * active frames, and then appends one group of features after another to a single vector. A value
 * is tied to its name by position alone, so makeNames() must append in the same order, and a group
 * without enough data appends zeros instead of nothing. The linear prediction group works on the
 * samples themselves, with frames of its own.
 */
#include "listen/DistanceFeatures.h"

#include "listen/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace quillaro::listen
{
namespace
{
constexpr int frameLength = 256; // 16 ms: short enough to see a direct sound stop
constexpr int hop = 64;          // 4 ms
constexpr int numBands = 6;
// At 62.5 Hz per bin these round to bins 1, 3, 6, 13, 26, 51 and 112, so DC is left out and the
// lowest band has just two bins.
constexpr float bandEdgesHz[numBands + 1] { 80.0f, 200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f, 7000.0f };
constexpr int slopeFrames[] { 4, 12, 32 }; // 16, 48 and 128 ms
constexpr int numSlopeLengths = 3;
constexpr int fluxLags[] { 1, 4, 16 }; // frames: 4, 16 and 64 ms
constexpr int lpcOrder = 16;
// 32 ms with half overlap, independent of the frames used for the band levels.
constexpr int lpcFrame = 512;
constexpr int lpcHop = 256;
// In samples these are 16, 40, 96, 240 and 480. The largest must not exceed lpcFrame, or the lags
// would run into the mirrored half of the transform.
constexpr float lagEdgesMs[] { 1.0f, 2.5f, 6.0f, 15.0f, 30.0f };
constexpr int numLagRanges = 4;
// Levels come 250 times a second, so the edges have to stay below 125 Hz.
constexpr float modulationEdgesHz[] { 1.0f, 2.5f, 6.0f, 14.0f, 32.0f };
constexpr int numModulationBands = 4;
constexpr float levelSpanDb = 100.0f; // below the loudest frame, levels are clamped: digital silence is not -inf

// Sorts its own copy and interpolates between neighbouring ranks: for five values, p = 10 gives
// position 0.4, which lies 40% of the way from the lowest to the second. No values give 0.
float percentile (std::vector<float> values, float p)
{
    if (values.empty())
        return 0.0f;
    std::sort (values.begin(), values.end());
    const double position = (double) p / 100.0 * (double) (values.size() - 1);
    const auto below = (size_t) std::floor (position);
    const auto above = std::min (below + 1, values.size() - 1);
    const double fraction = position - (double) below;
    return (float) (values[below] + (values[above] - values[below]) * fraction);
}

// The tiny offset turns zero energy into -300 dB instead of minus infinity.
float toDb (double energy) { return (float) (10.0 * std::log10 (energy + 1e-30)); }

// Mirrors the order in which measure() appends: 63 slopes, 7 slope ratios, 3 flux, 5 contrast, 14
// range, 6 balance, 28 modulation and 7 prediction values. A change on one side needs the same
// change on the other, since values and names pair up by index.
std::vector<std::string> makeNames()
{
    std::vector<std::string> n;
    // Must agree with slopeFrames times the 4 ms hop.
    const char* slopeNames[] { "16ms", "48ms", "128ms" };
    for (int s = 0; s < numSlopeLengths; ++s)
        for (int b = 0; b <= numBands; ++b)
        {
            const auto band = b == numBands ? std::string ("all") : "b" + std::to_string (b);
            for (const char* stat : { "fall2", "fall10", "rise98" })
                n.push_back (std::string ("slope_") + slopeNames[s] + "_" + band + "_" + stat);
        }
    for (int b = 0; b <= numBands; ++b)
        n.push_back ("slope_ratio_" + (b == numBands ? std::string ("all") : "b" + std::to_string (b)));
    for (int lag : fluxLags)
        n.push_back ("flux_" + std::to_string (lag * 4) + "ms");
    for (int b = 1; b < numBands; ++b)
        n.push_back ("contrast_b" + std::to_string (b));
    for (int b = 0; b <= numBands; ++b)
    {
        const auto band = b == numBands ? std::string ("all") : "b" + std::to_string (b);
        n.push_back ("range_" + band + "_high");
        n.push_back ("range_" + band + "_low");
    }
    for (int b = 0; b < numBands; ++b)
        n.push_back ("balance_b" + std::to_string (b));
    for (int b = 0; b <= numBands; ++b)
        for (int r = 0; r < numModulationBands; ++r)
            n.push_back ("modulation_" + (b == numBands ? std::string ("all") : "b" + std::to_string (b)) + "_" + std::to_string (r));
    n.push_back ("lpc_kurtosis_median");
    n.push_back ("lpc_kurtosis_p80");
    n.push_back ("lpc_gain_median");
    for (int r = 0; r < numLagRanges; ++r)
        n.push_back ("residual_acf_" + std::to_string (r));
    return n;
}

// The outcome of one pass of short-time transforms, shared by the slope, flux, contrast, range,
// balance and modulation features. measure() later raises very low entries of levelsDb in place.
struct BandLevels
{
    std::vector<std::vector<float>> levelsDb; // [band][frame], numBands + 1 with broadband last
    std::vector<std::vector<float>> spectrumDb; // [frame][bin], the bins of the bands only
    // The transform bin that column 0 of spectrumDb stands for.
    int firstBin = 0;
    // Holds numBands + 1 entries: band b runs from entry b up to, but not including, entry b + 1.
    std::vector<int> bandStartBins;
    std::vector<double> bandEnergy;           // summed over active frames
};

// Short-time band levels in dB.
BandLevels measureBands (const std::vector<float>& x, int numFrames)
{
    // x must reach (numFrames - 1) * hop + frameLength samples; 8 frames need 704.
    BandLevels result;
    result.levelsDb.assign (numBands + 1, std::vector<float> ((size_t) numFrames));
    Fft fft (frameLength);
    std::vector<float> window (frameLength);
    for (int i = 0; i < frameLength; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * 3.14159265f * ((float) i + 0.5f) / frameLength);

    int edgeBins[numBands + 1];
    for (int b = 0; b <= numBands; ++b)
        edgeBins[b] = (int) std::lround (bandEdgesHz[b] / DistanceFeatures::analysisRate * frameLength);
    result.firstBin = edgeBins[0];
    result.bandStartBins.assign (edgeBins, edgeBins + numBands + 1);
    result.spectrumDb.assign ((size_t) numFrames, std::vector<float> ((size_t) (edgeBins[numBands] - edgeBins[0])));

    std::vector<std::complex<float>> buffer (frameLength);
    for (int f = 0; f < numFrames; ++f)
    {
        for (int i = 0; i < frameLength; ++i)
            buffer[(size_t) i] = { x[(size_t) (f * hop + i)] * window[(size_t) i], 0.0f };
        fft.forward (buffer);
        double total = 0.0;
        for (int b = 0; b < numBands; ++b)
        {
            double e = 0.0;
            for (int k = edgeBins[b]; k < edgeBins[b + 1]; ++k)
            {
                const double p = std::norm (buffer[(size_t) k]);
                e += p;
                // The frame's total is known only after the last band, so plain power is parked
                // here and becomes dB below. There a small share of the total keeps empty bins
                // about 100 dB down.
                result.spectrumDb[(size_t) f][(size_t) (k - edgeBins[0])] = (float) p;
            }
            total += e;
            result.levelsDb[(size_t) b][(size_t) f] = toDb (e);
        }
        // Broadband is the sum of the six bands, bins 1 to 111, so DC and the top of the spectrum
        // do not count.
        result.levelsDb[numBands][(size_t) f] = toDb (total);
        // Bins in dB relative to the frame, so that they do not depend on the gain.
        for (auto& p : result.spectrumDb[(size_t) f])
            p = toDb (p + total * 1e-10) - result.levelsDb[numBands][(size_t) f];
    }
    return result;
}

// Levels of falls and rises over a few frames, where the level starts well clear of the
// floor so that the floor does not cut a steep fall short.
void addSlopes (std::vector<float>& out, const std::vector<float>& level, float floorDb, float loudestDb, int frames)
{
    // 4 frames of 64 samples make 0.016 s.
    const float seconds = (float) (frames * hop / DistanceFeatures::analysisRate);
    std::vector<float> rates;
    // Adding on the left keeps size_t from wrapping below zero when there are fewer levels than
    // the span.
    for (size_t t = 0; t + (size_t) frames < level.size(); ++t)
    {
        const float start = std::max (level[t], floorDb + 3.0f);
        const float end = std::max (level[t + (size_t) frames], floorDb + 3.0f);
        // Testing the louder end admits falls from loud sound as well as rises into it. It has to
        // be at least 20 dB above the floor and within 45 dB of the loudest level.
        const float louder = std::max (start, end);
        if (louder < floorDb + 20.0f || louder < loudestDb - 45.0f)
            continue;
        // A fall of 16 dB in 16 ms is -1000 dB per second and is stored as -10.
        rates.push_back ((end - start) / seconds / 100.0f); // hundreds of dB per second
    }
    // Too few rates make no meaningful percentiles; three zeros keep the later features at their
    // positions.
    if (rates.size() < 5)
    {
        out.insert (out.end(), { 0.0f, 0.0f, 0.0f });
        return;
    }
    // Falls are negative, so the low percentiles pick the steep falls and the high one the steep
    // rises.
    out.push_back (percentile (rates, 2.0f));
    out.push_back (percentile (rates, 10.0f));
    out.push_back (percentile (rates, 98.0f));
}

// The modulation spectrum of a band's energy envelope between the first and the last
// active frame, relative to the envelope's mean: reverberation fills the dips, and
// fills them the more the faster the modulation, so its shape across modulation
// frequencies carries the direct-to-reverberant balance and the decay.
void addModulation (std::vector<float>& out, const std::vector<float>& levelDb, float loudestDb, int first, int last)
{
    const int length = last - first + 1;
    // Under 64 frames (256 ms) the group is zeros. This also catches a recording without active
    // frames, whose span is a single frame.
    if (length < 64)
    {
        out.insert (out.end(), numModulationBands, 0.0f);
        return;
    }
    const int size = Fft::sizeFor (length);
    Fft fft (size);
    std::vector<std::complex<float>> envelope ((size_t) size);
    // measure() has clamped the levels to 100 dB below the loudest frame, so each term is above
    // zero and so is the mean that divides them.
    double mean = 0.0;
    for (int t = 0; t < length; ++t)
        mean += std::pow (10.0, (levelDb[(size_t) (first + t)] - loudestDb) / 10.0);
    mean /= length;
    for (int t = 0; t < length; ++t)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979 * (t + 0.5) / length);
        // Leaves the relative fluctuation: twice the mean gives 1, and a constant level gives 0.
        const double e = std::pow (10.0, (levelDb[(size_t) (first + t)] - loudestDb) / 10.0) / mean - 1.0;
        envelope[(size_t) t] = { (float) (e * window), 0.0f };
    }
    fft.forward (envelope);
    const double frameRate = DistanceFeatures::analysisRate / hop;
    for (int r = 0; r < numModulationBands; ++r)
    {
        // With size 1024, the range from 1 to 2.5 Hz covers bins 4 to 9. The limits keep DC out
        // and leave each range at least one bin when the transform is short.
        const int from = std::max (1, (int) std::lround (modulationEdgesHz[r] / frameRate * size));
        const int to = std::max (from + 1, (int) std::lround (modulationEdgesHz[r + 1] / frameRate * size));
        double energy = 0.0;
        for (int k = from; k < to; ++k)
            energy += std::norm (envelope[(size_t) k]);
        // Averaging over the bins makes wide and narrow ranges comparable, and dividing by the
        // length offsets the growth of bin energy with longer material.
        out.push_back (toDb (energy / (double) (to - from) / length));
    }
}

// Linear prediction over loud frames: how peaky the excitation left after the
// prediction is (reverberation makes it more Gaussian), how much the prediction
// gains, and how much the residual repeats itself at the lags of early reflections.
void addResidualStatistics (std::vector<float>& out, const std::vector<float>& x)
{
    // Frames start lpcOrder samples in because the filter looks back that far. The first frame
    // needs 528 samples; measure() returns early below 704.
    const int numFrames = ((int) x.size() - lpcFrame - lpcOrder) / lpcHop + 1;
    std::vector<double> frameEnergy;
    for (int f = 0; f < std::max (numFrames, 0); ++f)
    {
        double e = 0.0;
        for (int i = 0; i < lpcFrame; ++i)
            e += (double) x[(size_t) (lpcOrder + f * lpcHop + i)] * x[(size_t) (lpcOrder + f * lpcHop + i)];
        frameEnergy.push_back (e);
    }
    const double loudest = frameEnergy.empty() ? 0.0 : *std::max_element (frameEnergy.begin(), frameEnergy.end());

    std::vector<float> window (lpcFrame);
    for (int i = 0; i < lpcFrame; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * 3.14159265f * ((float) i + 0.5f) / lpcFrame);

    std::vector<float> kurtosis, gains;
    double lagSums[numLagRanges] {};
    int lagFrames = 0;
    // Padding the frame with as many zeros keeps the lags used below from wrapping round onto each
    // other.
    const int fftSize = 2 * lpcFrame;
    Fft fft (fftSize);
    std::vector<std::complex<float>> spectrum ((size_t) fftSize);
    std::vector<double> windowed (lpcFrame), residual (lpcFrame);

    for (int f = 0; f < (int) frameEnergy.size(); ++f)
    {
        if (loudest <= 0.0 || frameEnergy[(size_t) f] < loudest * 1e-4) // 40 dB below the loudest
            continue;
        const size_t start = (size_t) (lpcOrder + f * lpcHop);
        for (int i = 0; i < lpcFrame; ++i)
            windowed[(size_t) i] = (double) x[start + (size_t) i] * window[(size_t) i];

        // The autocorrelation of the windowed frame at lags 0 to 16 is all the recursion needs.
        double r[lpcOrder + 1];
        for (int lag = 0; lag <= lpcOrder; ++lag)
        {
            double s = 0.0;
            for (int i = lag; i < lpcFrame; ++i)
                s += windowed[(size_t) i] * windowed[(size_t) (i - lag)];
            r[lag] = s;
        }
        if (r[0] <= 0.0)
            continue;
        r[0] *= 1.0 + 1e-6; // a touch of white noise keeps the recursion stable

        // Levinson-Durbin.
        double a[lpcOrder + 1] { 1.0 };
        // a is the prediction error filter, with a[0] fixed at 1; error is the energy it leaves,
        // which each step multiplies by 1 - k * k.
        double error = r[0];
        for (int i = 1; i <= lpcOrder; ++i)
        {
            double acc = r[i];
            for (int j = 1; j < i; ++j)
                acc += a[j] * r[i - j];
            const double k = -acc / error;
            // The update combines a[j] with a[i - j], so it needs both as they were before this
            // step.
            double previous[lpcOrder + 1];
            std::copy (a, a + lpcOrder + 1, previous);
            for (int j = 1; j < i; ++j)
                a[j] = previous[j] + k * previous[i - j];
            a[i] = k;
            error *= 1.0 - k * k;
            // The next step would divide by this.
            if (error <= 0.0)
                break;
        }

        double e2 = 0.0, e4 = 0.0, signalEnergy = 0.0;
        for (int i = 0; i < lpcFrame; ++i)
        {
            // The filter was fitted to the windowed samples but runs over the plain ones, and at
            // first reaches back into the 16 samples before start.
            double e = 0.0;
            for (int j = 0; j <= lpcOrder; ++j)
                e += a[j] * x[start + (size_t) i - (size_t) j];
            residual[(size_t) i] = e;
            e2 += e * e;
            e4 += e * e * e * e;
            signalEnergy += (double) x[start + (size_t) i] * x[start + (size_t) i];
        }
        if (e2 <= 0.0)
            continue;
        // The mean fourth power over the squared mean power, as a logarithm: Gaussian noise gives
        // about ln 3 = 1.1, a single spike among 512 samples ln 512 = 6.24.
        kurtosis.push_back ((float) std::log (e4 * lpcFrame / (e2 * e2)));
        // A residual with a hundredth of the signal's energy gives 20 dB.
        gains.push_back (toDb (signalEnergy / e2));

        // The inverse transform of a power spectrum is the autocorrelation, so two transforms
        // yield all the lags at once.
        for (int i = 0; i < fftSize; ++i)
            spectrum[(size_t) i] = { i < lpcFrame ? (float) (residual[(size_t) i] * window[(size_t) i]) : 0.0f, 0.0f };
        fft.forward (spectrum);
        for (auto& s : spectrum)
            s = { std::norm (s), 0.0f };
        fft.inverse (spectrum);
        const double zeroLag = spectrum[0].real();
        // Such a frame has already given its kurtosis and gain, which is why lagFrames is counted
        // apart from them.
        if (zeroLag <= 0.0)
            continue;
        for (int range = 0; range < numLagRanges; ++range)
        {
            const int from = (int) std::lround (lagEdgesMs[range] * 1e-3 * DistanceFeatures::analysisRate);
            const int to = (int) std::lround (lagEdgesMs[range + 1] * 1e-3 * DistanceFeatures::analysisRate);
            // The largest magnitude relative to lag 0; a negative peak counts like a positive one.
            double peak = 0.0;
            for (int lag = from; lag < to; ++lag)
                peak = std::max (peak, std::abs ((double) spectrum[(size_t) lag].real()) / zeroLag);
            lagSums[range] += peak;
        }
        ++lagFrames;
    }

    // Seven values come out whatever was skipped above; without a usable frame they are zeros.
    out.push_back (percentile (kurtosis, 50.0f));
    out.push_back (percentile (kurtosis, 80.0f));
    out.push_back (percentile (gains, 50.0f));
    for (int range = 0; range < numLagRanges; ++range)
        out.push_back (lagFrames > 0 ? (float) (lagSums[range] / lagFrames) : 0.0f);
}
} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
const std::vector<std::string>& DistanceFeatures::names()
{
    static const std::vector<std::string> n = makeNames();
    return n;
}

int DistanceFeatures::count() { return (int) names().size(); }

DistanceFeatures::Measurement DistanceFeatures::measure (const std::vector<float>& mono)
{
    Measurement m;
    m.totalSeconds = (double) mono.size() / analysisRate;
    const int numFrames = ((int) mono.size() - frameLength) / hop + 1;
    // Eight frames need 704 samples (44 ms). Below that the values are zeros and the levels stay
    // at 0, but totalSeconds is already set for a test of the length.
    if (numFrames < 8)
    {
        m.values.assign ((size_t) count(), 0.0f);
        return m;
    }

    auto bands = measureBands (mono, numFrames);
    // A reference into bands, so the clamping below shows through it.
    auto& broadband = bands.levelsDb[numBands];
    const float loudestDb = *std::max_element (broadband.begin(), broadband.end());
    // The frame's Hann window sums its energy at 3/8 of the frame length.
    m.loudestFrameRms = (float) std::sqrt (std::pow (10.0, loudestDb / 10.0) / (frameLength * frameLength * 0.375));

    float floorDb[numBands + 1], bandLoudestDb[numBands + 1];
    for (int b = 0; b <= numBands; ++b)
    {
        // With the loudest frame at 20 dB, silence at -300 dB is raised to -80 dB.
        auto& level = bands.levelsDb[(size_t) b];
        for (auto& l : level)
            l = std::max (l, loudestDb - levelSpanDb);
        bandLoudestDb[b] = *std::max_element (level.begin(), level.end());
        // A low percentile, unlike the minimum, is not set by one stray quiet frame.
        floorDb[b] = percentile (level, 3.0f);
    }
    m.dynamicRangeDb = loudestDb - floorDb[numBands];

    std::vector<char> active ((size_t) numFrames);
    int activeFrames = 0;
    for (int f = 0; f < numFrames; ++f)
    {
        // The stricter limit decides: with the loudest frame at 0 dB, a floor of -70 dB asks for
        // more than -50 dB, and a floor of -30 dB for more than -20 dB.
        active[(size_t) f] = broadband[(size_t) f] > floorDb[numBands] + 10.0f && broadband[(size_t) f] > loudestDb - 50.0f;
        activeFrames += active[(size_t) f];
    }
    // Frames overlap, so each counts as one hop: 250 active frames make 1 s.
    m.activeSeconds = activeFrames * hop / analysisRate;

    auto& v = m.values;
    // This loop order puts band b of span s at (s * 7 + b) * 3, which the ratios below rely on.
    for (int s = 0; s < numSlopeLengths; ++s)
        for (int b = 0; b <= numBands; ++b)
            addSlopes (v, bands.levelsDb[(size_t) b], floorDb[b], bandLoudestDb[b], slopeFrames[s]);

    // The steepest short fall against the steepest long one: a direct sound can stop
    // far faster than the room decays, a distant source hardly.
    for (int b = 0; b <= numBands; ++b)
    {
        // For broadband, b = 6, the two indices are 18 and 60: the 2nd percentile falls over 16 ms
        // and 128 ms.
        const float shortFall = v[(size_t) (b * 3)];
        const float longFall = v[(size_t) ((2 * (numBands + 1) + b) * 3)];
        // 0.05 is 5 dB per second and keeps a level that does not fall from causing a division by
        // zero.
        v.push_back (shortFall / (std::abs (longFall) + 0.05f));
    }

    // How much the fine spectrum changes between active frames, its overall level
    // change removed: reverberation smears the spectrum over time.
    for (int lag : fluxLags)
    {
        std::vector<float> flux;
        for (int f = 0; f + lag < numFrames; ++f)
        {
            if (! active[(size_t) f] || ! active[(size_t) (f + lag)])
                continue;
            const auto& a = bands.spectrumDb[(size_t) f];
            const auto& b = bands.spectrumDb[(size_t) (f + lag)];
            // A shift of +6 dB in all bins averages out to 0, while changes of +2 and -2 dB in
            // equal number give 2.
            double mean = 0.0;
            for (size_t k = 0; k < a.size(); ++k)
                mean += b[k] - a[k];
            mean /= (double) a.size();
            double sum = 0.0;
            for (size_t k = 0; k < a.size(); ++k)
                sum += std::abs (b[k] - a[k] - mean);
            flux.push_back ((float) (sum / (double) a.size()));
        }
        v.push_back (percentile (flux, 50.0f));
    }

    // The spread of the bins within a band: harmonics stand out of a dry sound, while
    // a reverberant field scatters the bins at random.
    for (int b = 1; b < numBands; ++b)
    {
        std::vector<float> spreads;
        // Columns start at bin 1, so band 1, with bins 3 to 5, is columns 2 to 4. The lowest band
        // gets no value here, and makeNames() skips it too.
        const int from = bands.bandStartBins[(size_t) b] - bands.firstBin, to = bands.bandStartBins[(size_t) b + 1] - bands.firstBin;
        for (int f = 0; f < numFrames; ++f)
        {
            if (! active[(size_t) f])
                continue;
            const auto& spectrum = bands.spectrumDb[(size_t) f];
            double mean = 0.0, square = 0.0;
            for (int k = from; k < to; ++k)
                mean += spectrum[(size_t) k];
            mean /= (to - from);
            for (int k = from; k < to; ++k)
                square += (spectrum[(size_t) k] - mean) * (spectrum[(size_t) k] - mean);
            spreads.push_back ((float) std::sqrt (square / (to - from)));
        }
        v.push_back (percentile (spreads, 50.0f));
    }

    double bandEnergy[numBands] {}, allEnergy = 0.0;
    for (int b = 0; b <= numBands; ++b)
    {
        // Broadband adds its two range values but no energy, which would count the bands twice.
        std::vector<float> activeLevels;
        for (int f = 0; f < numFrames; ++f)
            if (active[(size_t) f])
            {
                const float l = bands.levelsDb[(size_t) b][(size_t) f];
                activeLevels.push_back (l);
                if (b < numBands)
                {
                    // Relative to the loudest frame, so that the sum cannot overflow at any gain.
                    const double e = std::pow (10.0, (l - loudestDb) / 10.0);
                    bandEnergy[b] += e;
                    allEnergy += e;
                }
            }
        const float median = percentile (activeLevels, 50.0f);
        v.push_back (percentile (activeLevels, 95.0f) - median);
        v.push_back (median - percentile (activeLevels, 10.0f));
    }
    // A band with half of the active energy gives about -3 dB. Without active frames the test
    // avoids 0 / 0.
    for (int b = 0; b < numBands; ++b)
        v.push_back (allEnergy > 0.0 ? toDb (bandEnergy[b] / allEnergy) : 0.0f);

    // Trims the inactive ends, so that silence before and after the material does not shape the
    // modulation.
    int firstActive = 0, lastActive = numFrames - 1;
    while (firstActive < lastActive && ! active[(size_t) firstActive])
        ++firstActive;
    while (lastActive > firstActive && ! active[(size_t) lastActive])
        --lastActive;
    for (int b = 0; b <= numBands; ++b)
        addModulation (v, bands.levelsDb[(size_t) b], bandLoudestDb[b], firstActive, lastActive);

    // Comes last, as its names do.
    addResidualStatistics (v, mono);
    return m;
}
} // namespace quillaro::listen
