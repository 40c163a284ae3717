#include "RoomMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>

namespace quillaro
{
namespace
{
constexpr double pi = 3.14159265358979323846;
const double notANumber = std::numeric_limits<double>::quiet_NaN();

int samplesIn (double milliseconds, double sampleRate)
{
    // The small margin keeps a window that is a whole number of samples from losing one to rounding.
    return static_cast<int> (std::floor (milliseconds * 0.001 * sampleRate + 1.0e-9));
}

// The slope in dB per second of the least-squares line through the decay curve, in dB,
// from its first fall to -5 dB until its first fall to -35 dB, at the sample that
// last35 gets. curve (i) is defined for i in [0, size). NaN if it never falls 35 dB.
template <typename Curve>
double decaySlopeDbPerSecond (const Curve& curve, int size, double sampleRate, int& last35)
{
    const double reference = size > 0 ? curve (0) : 0.0;
    if (! (reference > 0.0))
        return notANumber;
    const double top = reference * std::pow (10.0, -0.5);
    const double bottom = reference * std::pow (10.0, -3.5);
    int first5 = 0;
    while (first5 < size && curve (first5) > top)
        ++first5;
    last35 = first5;
    while (last35 < size && curve (last35) > bottom)
        ++last35;
    if (last35 == size || last35 - first5 < 2)
        return notANumber;

    // Times centred on the range, so that the mean level drops out and one pass will do.
    const double middle = 0.5 * (first5 + last35 - 1);
    double sxy = 0.0, sxx = 0.0;
    for (int i = first5; i < last35; ++i)
    {
        const double dx = i - middle;
        sxy += dx * 10.0 * std::log10 (curve (i) / reference);
        sxx += dx * dx;
    }
    return sxy / sxx * sampleRate;
}
} // namespace

double RoomMeasures::directToReverberantDb (const float* ir, int length, double sampleRate)
{
    if (length <= 0)
        return notANumber;
    const auto* loudest = std::max_element (ir, ir + length, [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return directToReverberantDbAround (ir, length, sampleRate, static_cast<int> (loudest - ir));
}

double RoomMeasures::directToReverberantDbAround (const float* ir, int length, double sampleRate, int peak)
{
    if (length <= 0)
        return notANumber;
    const int halfWidth = samplesIn (2.5, sampleRate);

    double direct = 0.0, reverberant = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double x = ir[i];
        (std::abs (i - peak) <= halfWidth ? direct : reverberant) += x * x;
    }
    if (! (direct > 0.0))
        return notANumber;
    if (! (reverberant > 0.0))
        return 300.0;
    return 10.0 * std::log10 (direct / reverberant);
}

double RoomMeasures::directToReverberantDb (const std::vector<float>& ir, double sampleRate)
{
    return directToReverberantDb (ir.data(), static_cast<int> (ir.size()), sampleRate);
}

std::vector<double> RoomMeasures::octaveBandPadded (const float* ir, int length, double sampleRate, double centreHz, int& padding)
{
    const double lowHz = centreHz / std::sqrt (2.0);
    const double highHz = centreHz * std::sqrt (2.0);
    if (length <= 0 || ! (lowHz > 0.0) || highHz >= 0.45 * sampleRate)
        return {};

    // A 6th-order Butterworth band-pass: the 3rd-order low-pass prototype moved to the
    // band with s -> (s² + w0²) / (B s) at pre-warped edges, then the bilinear transform.
    // Each section gets one pole pair and the zeros at DC and Nyquist: g (1 - z^-2).
    const double k = 2.0 * sampleRate;
    const double w1 = k * std::tan (pi * lowHz / sampleRate);
    const double w2 = k * std::tan (pi * highHz / sampleRate);
    const double w0 = std::sqrt (w1 * w2);
    const double bandwidth = w2 - w1;

    // Each prototype pole p gives the two roots of s² - p B s + w0² = 0. Every root of the
    // complex pole makes a section with its conjugate; the real pole's two roots are
    // already a conjugate pair.
    const auto bandPoles = [bandwidth, w0] (std::complex<double> prototype)
    {
        const auto pb = prototype * bandwidth;
        const auto root = std::sqrt (pb * pb - 4.0 * w0 * w0);
        return std::array<std::complex<double>, 2> { 0.5 * (pb + root), 0.5 * (pb - root) };
    };
    const auto fromComplex = bandPoles (std::polar (1.0, 2.0 * pi / 3.0));
    const auto fromReal = bandPoles (-1.0);
    const std::complex<double> analogPoles[] = { fromComplex[0], fromComplex[1],
                                                 fromReal[0].imag() > 0.0 ? fromReal[0] : fromReal[1] };

    const double centreDigital = 2.0 * std::atan (w0 / k);
    const auto zCentre = std::polar (1.0, -centreDigital); // z^-1 at the centre
    std::vector<std::array<double, 3>> sections;           // gain, a1, a2
    double slowestRadius = 0.0;
    for (const auto s : analogPoles)
    {
        const auto z = (k + s) / (k - s);
        const double a1 = -2.0 * z.real();
        const double a2 = std::norm (z);
        const double response = std::abs ((1.0 - zCentre * zCentre) / (1.0 + a1 * zCentre + a2 * zCentre * zCentre));
        sections.push_back ({ 1.0 / response, a1, a2 });
        slowestRadius = std::max (slowestRadius, std::abs (z));
    }

    // Room for the forward pass to ring out after the end and the backward pass before
    // the start, down to -200 dB with a margin for the resonance.
    padding = static_cast<int> (std::ceil (1.5 * std::log (1.0e-10) / std::log (slowestRadius)));
    std::vector<double> band (static_cast<size_t> (length + 2 * padding), 0.0);
    std::copy (ir, ir + length, band.begin() + padding);

    const auto runSections = [&sections] (auto first, auto last)
    {
        for (const auto& [gain, a1, a2] : sections)
        {
            double s1 = 0.0, s2 = 0.0; // transposed direct form II
            for (auto it = first; it != last; ++it)
            {
                const double x = gain * *it;
                const double y = x + s1;
                s1 = s2 - a1 * y;
                s2 = -x - a2 * y;
                *it = y;
            }
        }
    };
    // Forward then backward: zero phase and twice the rejection, so that a band hears
    // little of a slower decay next to it. The ringing still lengthens decays shorter
    // than about 0.05 s at 125 Hz or 0.03 s at 250 Hz.
    runSections (band.begin(), band.end());
    runSections (band.rbegin(), band.rend());
    return band;
}

double RoomMeasures::t30Seconds (const float* ir, int length, double sampleRate, double octaveCentreHz)
{
    int padding = 0;
    auto band = octaveBandPadded (ir, length, sampleRate, octaveCentreHz, padding);
    if (band.empty())
        return notANumber;

    // The running sum of the band's energy gives its smoothed envelope, its noise floor
    // and its decay curve without another copy of the response.
    const int size = static_cast<int> (band.size());
    std::vector<double> cumulative (band.size() + 1, 0.0);
    for (size_t i = 0; i < band.size(); ++i)
        cumulative[i + 1] = cumulative[i] + band[i] * band[i];
    const auto energyBetween = [&cumulative] (int from, int to)
    { return cumulative[static_cast<size_t> (to)] - cumulative[static_cast<size_t> (from)]; };

    // A 10 ms centred average of the energy, in place of the band.
    auto& envelope = band;
    const int halfSmoothing = std::max (1, samplesIn (5.0, sampleRate));
    for (int i = 0; i < size; ++i)
    {
        const int from = std::max (0, i - halfSmoothing), to = std::min (size, i + halfSmoothing + 1);
        envelope[static_cast<size_t> (i)] = energyBetween (from, to) / (to - from);
    }

    // The noise floor is the mean energy of the last 10 % of the response. The decay is
    // integrated only until the envelope comes within 5 dB of it, and only if it falls
    // 45 dB from its peak to the floor, which leaves the floor 10 dB under the fit.
    const int end = padding + length;
    const int tailStart = padding + length * 9 / 10;
    const double noise = energyBetween (tailStart, end) / (end - tailStart);
    const auto peak = std::max_element (envelope.begin(), envelope.begin() + end);
    if (*peak < noise * std::pow (10.0, 4.5))
        return notANumber;
    const double truncationLevel = noise * std::pow (10.0, 0.5);
    const int truncation = static_cast<int> (
        std::find_if (peak, envelope.begin() + end, [truncationLevel] (double e) { return e <= truncationLevel; })
        - envelope.begin());

    // Schroeder's backward integral with the floor taken out, plus the energy that the
    // decay would still have had after the truncation (as Lundeby does), estimated from
    // a first fit's slope.
    double remainder = 0.0;
    const auto curve = [&] (int i)
    { return energyBetween (i, truncation) - noise * (truncation - std::max (i, padding)) + remainder; };
    int last35 = 0;
    double slope = decaySlopeDbPerSecond (curve, truncation, sampleRate, last35);
    if (! (slope < 0.0))
        return notANumber;
    const double decayPerSample = -slope * std::log (10.0) / 10.0 / sampleRate;
    remainder = std::max (0.0, envelope[static_cast<size_t> (truncation - 1)] - noise) / decayPerSample;
    slope = decaySlopeDbPerSecond (curve, truncation, sampleRate, last35);
    if (! (slope < 0.0) || envelope[static_cast<size_t> (last35)] < 10.0 * noise)
        return notANumber;
    return -60.0 / slope;
}

double RoomMeasures::t30Seconds (const std::vector<float>& ir, double sampleRate, double octaveCentreHz)
{
    return t30Seconds (ir.data(), static_cast<int> (ir.size()), sampleRate, octaveCentreHz);
}

std::vector<double> RoomMeasures::hannWindow (double sampleRate, double windowMs)
{
    const int half = std::max (1, static_cast<int> (std::lround (0.5 * windowMs * 0.001 * sampleRate)));
    const int size = 2 * half + 1;
    std::vector<double> window (static_cast<size_t> (size));
    for (int i = 0; i < size; ++i)
        window[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 1) / (size + 1));
    return window;
}

double RoomMeasures::echoDensityAt (const float* ir, int length, int centre, const std::vector<double>& window)
{
    // Near the ends the window is cut to the response and its weights renormalised.
    const int half = static_cast<int> (window.size()) / 2;
    const int from = std::max (0, centre - half), to = std::min (length - 1, centre + half);
    double weights = 0.0, power = 0.0;
    for (int i = from; i <= to; ++i)
    {
        const double w = window[static_cast<size_t> (i - centre + half)];
        const double x = ir[i];
        weights += w;
        power += w * x * x;
    }
    const double deviation = std::sqrt (power / weights);
    if (! (deviation > 0.0))
        return 0.0;
    double outside = 0.0;
    for (int i = from; i <= to; ++i)
        if (std::abs (static_cast<double> (ir[i])) > deviation)
            outside += window[static_cast<size_t> (i - centre + half)];
    // The share of a Gaussian's samples beyond one standard deviation.
    return outside / weights / std::erfc (1.0 / std::sqrt (2.0));
}

std::vector<RoomMeasures::EchoDensity> RoomMeasures::echoDensityProfile (const float* ir, int length, double sampleRate,
                                                                         double windowMs, int hopSamples)
{
    const auto window = hannWindow (sampleRate, windowMs);
    std::vector<EchoDensity> profile;
    for (int t = 0; t < length; t += std::max (1, hopSamples))
        profile.push_back ({ t / sampleRate, echoDensityAt (ir, length, t, window) });
    return profile;
}

std::vector<RoomMeasures::EchoDensity> RoomMeasures::echoDensityProfile (const std::vector<float>& ir, double sampleRate,
                                                                         double windowMs, int hopSamples)
{
    return echoDensityProfile (ir.data(), static_cast<int> (ir.size()), sampleRate, windowMs, hopSamples);
}

double RoomMeasures::secondsUntilEchoDensity (const float* ir, int length, double sampleRate, double threshold, int fromSample,
                                              double windowMs)
{
    const auto window = hannWindow (sampleRate, windowMs);
    for (int t = std::max (0, fromSample); t < length; ++t)
        if (echoDensityAt (ir, length, t, window) >= threshold)
            return t / sampleRate;
    return std::numeric_limits<double>::infinity();
}

double RoomMeasures::secondsUntilEchoDensity (const std::vector<float>& ir, double sampleRate, double threshold, int fromSample,
                                              double windowMs)
{
    return secondsUntilEchoDensity (ir.data(), static_cast<int> (ir.size()), sampleRate, threshold, fromSample, windowMs);
}

double RoomMeasures::interchannelCorrelation (const float* left, const float* right, int length, double sampleRate,
                                              int fromSample, double maxLagMs)
{
    const int from = std::max (0, fromSample);
    double leftEnergy = 0.0, rightEnergy = 0.0;
    for (int n = from; n < length; ++n)
    {
        leftEnergy += static_cast<double> (left[n]) * left[n];
        rightEnergy += static_cast<double> (right[n]) * right[n];
    }
    if (! (leftEnergy > 0.0 && rightEnergy > 0.0))
        return notANumber;

    const int maxLag = samplesIn (maxLagMs, sampleRate);
    double largest = 0.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int n = std::max (from, from - lag); n < std::min (length, length - lag); ++n)
            sum += static_cast<double> (left[n]) * right[n + lag];
        largest = std::max (largest, std::abs (sum));
    }
    return largest / std::sqrt (leftEnergy * rightEnergy);
}

double RoomMeasures::interchannelCorrelation (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                                              int fromSample, double maxLagMs)
{
    const int length = static_cast<int> (std::min (left.size(), right.size()));
    return interchannelCorrelation (left.data(), right.data(), length, sampleRate, fromSample, maxLagMs);
}
} // namespace quillaro
