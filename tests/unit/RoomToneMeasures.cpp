/*
 * Turns an impulse response into figures that say how its late field sounds. tailOf comes first:
 * the span it returns is what colourationDb, tailSpectrum and periodicity read. peaksAboveMean and
 * maximaSpacingHz then work on the one long spectrum from tailSpectrum, so that it is computed
 * once for both, while laterArrivalDb needs only the index of the direct peak. Spectra come from
 * powerSpectrum, and colouration, peaks and periodicity are judged against thirdOctaveMean. The
 * only state kept between calls is the table of transforms.
 */
#include "RoomToneMeasures.h"

#include "listen/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace quillaro
{
namespace
{
constexpr double pi = 3.14159265358979323846;
// Stands for a figure that could not be measured. Each ordered comparison with it is false, so
// EXPECT_LE on it fails instead of passing as a zero would.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

constexpr double tailFromDirectSeconds = 0.1;
constexpr double tailDecayDb = 45.0;
constexpr double tailAtMostSeconds = 2.5;
// The hop is half the window, so the Hann weights of neighbouring windows add up to one and the
// samples between two window centres count evenly.
constexpr double colourationWindowSeconds = 0.2, colourationHopSeconds = 0.1;
constexpr double colourationLowHz = 200.0, colourationHighHz = 8000.0;
constexpr int tailSpectrumOrderAt48k = 22;
constexpr double periodicityAtMostSeconds = 1.1, envelopeRmsSeconds = 0.01;
constexpr double shortestLagSeconds = 0.001, longestLagSeconds = 0.06;
constexpr double directSoundSeconds = 0.0025;

// Rounds to the nearest sample, since truncation would lose one where the product falls just under
// a whole number: 0.0025 s at 44100 Hz is 110.25, which gives 110.
int samplesIn (double seconds, double sampleRate) { return static_cast<int> (std::lround (seconds * sampleRate)); }

// One transform of each size for the whole run: making the twiddles of a long one costs
// about as much as running it.
const listen::Fft& transformOf (int size)
{
    static std::mutex guard;
    static std::map<int, std::unique_ptr<listen::Fft>> made;
    // The lock covers the lookup and the construction, not the caller's use of the transform. The
    // reference outlives it because entries are never removed and a map does not move them when it
    // grows.
    const std::scoped_lock lock (guard);
    auto& fft = made[size];
    if (fft == nullptr)
        fft = std::make_unique<listen::Fft> (size);
    return *fft;
}

// |X[k]|² for k = 0 .. size / 2 of the transform of the real x[0 .. count) (times window),
// zero-padded to size, from one complex transform of half the size: with z[n] = x[2n] +
// i x[2n+1] and Z its transform, X[k] = (Z[k] + Z*[M-k]) / 2 + e^(-2 pi i k / size) (Z[k] - Z*[M-k]) / 2i,
// M = size / 2, indices mod M.
std::vector<double> powerSpectrum (int size, const float* x, int count, const double* window = nullptr)
{
    const int half = size / 2;
    const auto& fft = transformOf (half);
    std::vector<std::complex<float>> z (static_cast<size_t> (half));
    // Samples past size are dropped, so callers choose a size no smaller than count. An odd count
    // leaves the last imaginary part at zero.
    for (int n = 0; n < std::min (count, size); ++n)
    {
        const auto value = static_cast<float> (window != nullptr ? x[n] * window[n] : (double) x[n]);
        auto& pair = z[static_cast<size_t> (n / 2)];
        pair = n % 2 == 0 ? std::complex<float> (value, pair.imag()) : std::complex<float> (pair.real(), value);
    }
    fft.forward (z);
    std::vector<double> power (static_cast<size_t> (half + 1));
    // The output has one bin more than z, hence the indices mod half. Bins 0 and half both read
    // z[0] = a + ib, and the factor of +1 or -1 makes them (a + b)² and (a - b)².
    for (int k = 0; k <= half; ++k)
    {
        const std::complex<double> zk (z[static_cast<size_t> (k % half)]);
        const std::complex<double> mirrored = std::conj (std::complex<double> (z[static_cast<size_t> ((half - k) % half)]));
        const std::complex<double> even = 0.5 * (zk + mirrored), odd = std::complex<double> (0.0, -0.5) * (zk - mirrored);
        power[static_cast<size_t> (k)] = std::norm (even + std::polar (1.0, -2.0 * pi * k / size) * odd);
    }
    return power;
}

// Strict on the left and not on the right, so that two equal top bins count once, at the first,
// and a flat zero spectrum has no maxima. The end bins lack a neighbour and never count.
bool isLocalMaximum (const std::vector<double>& p, size_t k)
{
    return k > 0 && k + 1 < p.size() && p[k] > p[k - 1] && p[k] >= p[k + 1];
}
} // namespace

RoomToneMeasures::Tail RoomToneMeasures::tailOf (const float* ir, int length, double sampleRate, int directAt)
{
    const int start = directAt + samplesIn (tailFromDirectSeconds, sampleRate);
    const int latest = std::min (length, directAt + samplesIn (tailAtMostSeconds, sampleRate));
    // A response that stops within 100 ms of the peak has no late field; both ends are then equal,
    // and length() is 0.
    if (directAt < 0 || start >= latest)
        return { start, start };

    // E(n) = sum over m >= n of ir[m]², from the direct peak; the tail ends at its first
    // fall to E(directAt) · 10^(-4.5).
    std::vector<double> remaining (static_cast<size_t> (length - directAt + 1), 0.0);
    // The extra zero entry at the end lets the last sample use the same recurrence. Running
    // backwards also adds the small late energies before the large early ones.
    for (int n = length - 1; n >= directAt; --n)
        remaining[static_cast<size_t> (n - directAt)] =
            remaining[static_cast<size_t> (n - directAt + 1)] + static_cast<double> (ir[n]) * ir[n];
    const double floor = remaining[0] * std::pow (10.0, -tailDecayDb / 10.0);
    // A silent response has a floor of 0, which the first entry does not exceed, so the search
    // stops at once.
    int end = directAt;
    while (end < latest && remaining[static_cast<size_t> (end - directAt)] > floor)
        ++end;
    // A decay that is over before the start would give a negative length; this makes it empty.
    return { start, std::max (start, end) };
}

// Running sums make each mean one subtraction, however wide its band. For k = 100 the band is bins
// 90 to 112, 23 values. Up to bin 8 it holds the bin alone, so such a bin never stands above its
// mean; near the top it is cut at the last bin.
std::vector<double> RoomToneMeasures::thirdOctaveMean (const std::vector<double>& values)
{
    const int size = static_cast<int> (values.size());
    std::vector<double> sums (values.size() + 1, 0.0);
    for (size_t k = 0; k < values.size(); ++k)
        sums[k + 1] = sums[k] + values[k];
    const double sixthOctave = std::exp2 (1.0 / 6.0);
    std::vector<double> mean (values.size());
    for (int k = 0; k < size; ++k)
    {
        const int low = std::min (k, static_cast<int> (std::ceil (k / sixthOctave)));
        const int high = std::clamp (static_cast<int> (std::floor (k * sixthOctave)), k, size - 1);
        mean[static_cast<size_t> (k)] =
            (sums[static_cast<size_t> (high + 1)] - sums[static_cast<size_t> (low)]) / (high - low + 1);
    }
    return mean;
}

double RoomToneMeasures::colourationDb (const float* ir, int length, double sampleRate, const Tail& tail)
{
    if (tail.length() <= 0)
        return notANumber;
    const int window = samplesIn (colourationWindowSeconds, sampleRate);
    const int hop = samplesIn (colourationHopSeconds, sampleRate);
    const int size = listen::Fft::sizeFor (window);
    const double binHz = sampleRate / size;
    std::vector<double> hann (static_cast<size_t> (window));
    for (int n = 0; n < window; ++n)
        hann[static_cast<size_t> (n)] = 0.5 - 0.5 * std::cos (2.0 * pi * n / window);
    // Rounding inwards keeps both edge bins inside the band. The rate must be at least 16 kHz, or
    // highBin would lie past the last bin of the spectrum.
    const auto lowBin = static_cast<size_t> (std::ceil (colourationLowHz / binHz));
    const auto highBin = static_cast<size_t> (std::floor (colourationHighHz / binHz));

    double sum = 0.0;
    int windows = 0;
    // The first window runs whatever the tail's length; later ones must fit. A tail of 26400
    // samples at 48 kHz has windows at 0, 4800, 9600 and 14400 from its start, as one at 19200
    // would end at 28800.
    for (int start = tail.start; windows == 0 || start + window <= tail.end; start += hop)
    {
        std::vector<float> piece (static_cast<size_t> (window), 0.0f);
        std::copy (ir + start, ir + std::min (length, start + window), piece.begin());
        auto db = powerSpectrum (size, piece.data(), window, hann.data());
        // The lower bound keeps log10 from giving minus infinity for an empty bin, which would
        // spread through the running sums and turn the means after it into NaN.
        for (auto& p : db)
            p = 10.0 * std::log10 (std::max (p, std::numeric_limits<double>::min()));
        const auto mean = thirdOctaveMean (db);
        double squares = 0.0;
        for (size_t k = lowBin; k <= highBin; ++k)
            squares += (db[k] - mean[k]) * (db[k] - mean[k]);
        sum += std::sqrt (squares / static_cast<double> (highBin - lowBin + 1));
        ++windows;
    }
    return sum / windows;
}

RoomToneMeasures::Spectrum RoomToneMeasures::tailSpectrum (const float* ir, const Tail& tail, double sampleRate)
{
    // The order follows the rate to keep the bin width nearly constant: 44.1 kHz gives 21.88,
    // rounded to 22, and 96 kHz gives 23. The padding puts many bins on each maximum: a 2.4 s tail
    // resolves about 0.4 Hz, some 36 bins.
    const int order = static_cast<int> (std::lround (tailSpectrumOrderAt48k + std::log2 (sampleRate / 48000.0)));
    return { powerSpectrum (1 << order, ir + tail.start, std::max (0, tail.length())), sampleRate / (1 << order) };
}

RoomToneMeasures::Peaks RoomToneMeasures::peaksAboveMean (const Spectrum& spectrum, double fromHz, double toHz,
                                                          double thresholdDb)
{
    const auto mean = thirdOctaveMean (spectrum.power);
    const auto& p = spectrum.power;
    // With no maximum in the band the result stays at minus infinity, which is under any limit,
    // with no frequency.
    Peaks peaks { -std::numeric_limits<double>::infinity(), notANumber, 0 };
    const auto last = std::min (p.size() - 1, static_cast<size_t> (toHz / spectrum.binHz));
    for (auto k = static_cast<size_t> (std::ceil (fromHz / spectrum.binHz)); k <= last; ++k)
    {
        if (! isLocalMaximum (p, k) || ! (mean[k] > 0.0))
            continue;
        const double db = 10.0 * std::log10 (p[k] / mean[k]);
        if (db >= thresholdDb)
            ++peaks.atOrAboveThreshold;
        // The count is raised before this line and carried over, so that a new largest peak does
        // not reset it.
        if (db > peaks.largestDb)
            peaks = { db, k * spectrum.binHz, peaks.atOrAboveThreshold };
    }
    return peaks;
}

double RoomToneMeasures::maximaSpacingHz (const Spectrum& spectrum, double lowHz, double highHz)
{
    int maxima = 0;
    // The end bin is excluded and is also the first bin of a band starting at highHz, so adjoining
    // octaves share no maximum. A band without maxima gives infinity, which fails an upper limit.
    const auto end = std::min (spectrum.power.size(), static_cast<size_t> (std::ceil (highHz / spectrum.binHz)));
    for (auto k = static_cast<size_t> (std::ceil (lowHz / spectrum.binHz)); k < end; ++k)
        if (isLocalMaximum (spectrum.power, k))
            ++maxima;
    return maxima > 0 ? (highHz - lowHz) / maxima : std::numeric_limits<double>::infinity();
}

RoomToneMeasures::Periodicity RoomToneMeasures::periodicity (const float* ir, const Tail& tail, double sampleRate)
{
    const int count = std::min (tail.length(), samplesIn (periodicityAtMostSeconds, sampleRate));
    const int firstLag = samplesIn (shortestLagSeconds, sampleRate), lastLag = samplesIn (longestLagSeconds, sampleRate);
    // The tail must hold more than two of the longest lags, 5760 samples at 48 kHz, for a
    // correlation there to rest on enough overlap.
    if (count <= 2 * lastLag)
        return { notANumber, notANumber };
    const float* x = ir + tail.start;

    // y = x / sqrt (mean of x² over the 10 ms about each sample, cut to the tail).
    std::vector<double> squares (static_cast<size_t> (count + 1), 0.0);
    for (int n = 0; n < count; ++n)
        squares[static_cast<size_t> (n + 1)] = squares[static_cast<size_t> (n)] + static_cast<double> (x[n]) * x[n];
    const int half = samplesIn (0.5 * envelopeRmsSeconds, sampleRate);
    std::vector<float> flat (static_cast<size_t> (count));
    for (int n = 0; n < count; ++n)
    {
        // Near the ends the window is cut and the sum divided by the samples really in it.
        // Levelling the decay this way keeps the loud early part from dominating the correlation.
        const int from = std::max (0, n - half), to = std::min (count, n + half + 1);
        const double rms = std::sqrt ((squares[static_cast<size_t> (to)] - squares[static_cast<size_t> (from)]) / (to - from));
        flat[static_cast<size_t> (n)] = rms > 0.0 ? static_cast<float> (x[n] / rms) : 0.0f;
    }

    // Padded to twice the length, so that the autocorrelation, the inverse transform of
    // the whitened power P / mean (P), does not wrap around.
    const int size = listen::Fft::sizeFor (2 * count);
    const auto power = powerSpectrum (size, flat.data(), count);
    // Dividing by the moving mean takes out the broad shape of the spectrum and leaves fine
    // ripple: an echo at 10 ms ripples every 100 Hz and shows as a peak at lag 480 at 48 kHz.
    const auto mean = thirdOctaveMean (power);
    std::vector<std::complex<float>> whitened (static_cast<size_t> (size));
    for (int k = 1; k <= size / 2; ++k) // without DC: the correlation of the signal about its mean
    {
        const auto w = static_cast<float> (
            mean[static_cast<size_t> (k)] > 0.0 ? power[static_cast<size_t> (k)] / mean[static_cast<size_t> (k)] : 0.0);
        whitened[static_cast<size_t> (k)] = w;
        // Mirroring the real weights makes the inverse real and even, so its real part is the
        // whole correlation. At k = size / 2 both lines write the same bin.
        whitened[static_cast<size_t> (size - k)] = w;
    }
    transformOf (size).inverse (whitened);
    const double zeroLag = whitened[0].real();
    Periodicity largest { 0.0, notANumber };
    // Dividing by lag zero cancels the scale of the inverse transform. The absolute value catches
    // an inverted repeat too, and of equal values the shortest lag is kept.
    for (int lag = firstLag; lag <= lastLag; ++lag)
        if (const double r = std::abs (whitened[static_cast<size_t> (lag)].real()) / zeroLag; r > largest.value)
            largest = { r, lag / sampleRate };
    return largest;
}

double RoomToneMeasures::laterArrivalDb (const float* ir, int length, double sampleRate, int directAt)
{
    float later = 0.0f;
    // Starts one sample past the 2.5 ms: with the peak at 100 and 48 kHz, at 221. Samples before
    // the peak are not looked at.
    for (int n = directAt + samplesIn (directSoundSeconds, sampleRate) + 1; n < length; ++n)
        later = std::max (later, std::abs (ir[n]));
    // The sample at directAt must not be zero. A peak of -0.8 and a later 0.4 give -6.02 dB;
    // silence after the peak gives minus infinity.
    return 20.0 * std::log10 (later / std::abs (ir[directAt]));
}
} // namespace quillaro
