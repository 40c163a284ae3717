#include "RoomToneMeasures.h"

#include "listen/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

using namespace quillaro;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * 3.14159265358979323846;
constexpr double fieldSeconds = 2.7;
constexpr double ln1000 = 6.907755278982137; // a decay of 60 dB is a factor of e^-6.91 in amplitude

// The response's amplitude envelope e^(-t / tau) for a decay of 60 dB in t60 seconds.
double envelope (int n, double t60) { return std::exp (-ln1000 * n / (t60 * rate)); }

// An ideal diffuse field: Gaussian noise under an exponential decay, after a direct click
// at sample 0 as loud as the whole field.
std::vector<float> diffuseField (double t60, unsigned seed)
{
    std::vector<float> ir (static_cast<size_t> (fieldSeconds * rate));
    std::mt19937 random (seed);
    std::normal_distribution<double> gaussian;
    double energy = 0.0;
    for (size_t n = 1; n < ir.size(); ++n)
    {
        ir[n] = static_cast<float> (gaussian (random) * envelope (static_cast<int> (n), t60));
        energy += static_cast<double> (ir[n]) * ir[n];
    }
    ir[0] = static_cast<float> (std::sqrt (energy));
    return ir;
}

// Decaying sinusoids at the field's decay whose peaks in the tail's long spectrum stand
// levelDb above the field's mean power there. For unit noise under e^(-n / tau) the mean
// |X|² is tau / 2, and a sinusoid a cos (w n) under the same decay peaks at (a tau / 2)²:
// a² = 2 · 10^(levelDb / 10) / tau. The tail's later start scales both alike.
void addRinging (std::vector<float>& ir, double t60, double levelDb, const std::vector<double>& hz)
{
    const double tau = t60 * rate / ln1000;
    const double amplitude = std::sqrt (2.0 * std::pow (10.0, levelDb / 10.0) / tau);
    for (const double f : hz)
        for (size_t n = 1; n < ir.size(); ++n)
            ir[n] += static_cast<float> (amplitude * std::cos (twoPi * f * n / rate + f) * envelope (static_cast<int> (n), t60));
}

// Damped modes spacingHz apart on average, one anywhere in each spacingHz (so that no
// period runs through them), with Gaussian amplitudes and random phases, on the bins of a
// 2^17 transform (0.37 Hz), all decaying in t60; after a direct click.
std::vector<float> sparseModes (double t60, double spacingHz, unsigned seed)
{
    const listen::Fft fft (1 << 17);
    const double binHz = rate / fft.getSize();
    std::vector<std::complex<float>> spectrum (static_cast<size_t> (fft.getSize()));
    std::mt19937 random (seed);
    std::normal_distribution<float> gaussian;
    std::uniform_real_distribution<double> jitter (-0.5, 0.5);
    for (int m = 1; (m + 0.5) * spacingHz < 20000.0; ++m)
    {
        const auto k = static_cast<size_t> (std::lround ((m + jitter (random)) * spacingHz / binHz));
        spectrum[k] = { gaussian (random), gaussian (random) };
        spectrum[spectrum.size() - k] = std::conj (spectrum[k]);
    }
    fft.inverse (spectrum);
    std::vector<float> ir (static_cast<size_t> (fieldSeconds * rate));
    double energy = 0.0;
    for (size_t n = 1; n < ir.size(); ++n)
    {
        ir[n] = static_cast<float> (spectrum[n].real() * envelope (static_cast<int> (n), t60));
        energy += static_cast<double> (ir[n]) * ir[n];
    }
    ir[0] = static_cast<float> (std::sqrt (energy));
    return ir;
}

// The field and, after delaySeconds, gain times itself again.
std::vector<float> withEcho (std::vector<float> ir, double delaySeconds, float gain)
{
    const auto delay = static_cast<size_t> (std::lround (delaySeconds * rate));
    for (size_t n = ir.size() - 1; n > delay; --n)
        ir[n] += gain * ir[n - delay];
    return ir;
}

// The octaves in which the maxima's spacing is judged against 3.9 / T60.
constexpr double octaveEdgesHz[] { 50.0, 100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0 };
constexpr double schroederSpacing = 3.9; // Hz · s: mean spacing of a diffuse field's maxima, 3.9 / T60
} // namespace

TEST (RoomToneMeasures, AnIdealDiffuseFieldPassesEveryMeasureAndEachFaultIsCaught)
{
    // What each field should give: an ideal field passes every limit, each fault fails the
    // measure made for it, and a fault that leaves the others' matter untouched passes them.
    // Modes 5 Hz apart are finer than a 200 ms window resolves: they colour no window. Modes
    // 25 Hz apart leave valleys so deep that the ripple of the tail's cut makes maxima there.
    enum Verdict
    {
        passes,
        fails,
        either
    };
    struct Case
    {
        std::string name;
        std::function<std::vector<float>()> make;
        double t60;
        Verdict colouration, ringing, density, periodicity;
    };
    const std::vector<double> ringingHz { 1720.0, 1944.0, 5444.0, 8082.0 };
    const Case cases[] {
        { "ideal field, T60 2.3 s", [] { return diffuseField (2.3, 1); }, 2.3, passes, passes, passes, passes },
        { "ideal field, T60 0.5 s", [] { return diffuseField (0.5, 2); }, 0.5, passes, passes, passes, passes },
        { "ideal field and four modes 15 dB above it",
          [&]
          {
              auto ir = diffuseField (2.3, 1);
              addRinging (ir, 2.3, 15.0, ringingHz);
              return ir;
          },
          2.3, passes, fails, passes, passes },
        { "a mode every 5 Hz, T60 2.3 s", [] { return sparseModes (2.3, 5.0, 3); }, 2.3, either, either, fails, either },
        { "a mode every 25 Hz, T60 2.3 s", [] { return sparseModes (2.3, 25.0, 4); }, 2.3, fails, either, either, either },
        { "ideal field and its echo at 10 ms, gain 0.3", [] { return withEcho (diffuseField (2.3, 1), 0.01, 0.3f); }, 2.3, passes,
          passes, passes, fails },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto ir = c.make();
        const auto tail = RoomToneMeasures::tailOf (ir.data(), static_cast<int> (ir.size()), rate, 0);
        // From 100 ms to -45 dB of the direct click and the field, 42 dB of the field: 0.7 T60.
        EXPECT_EQ (tail.start, static_cast<int> (0.1 * rate));
        EXPECT_NEAR (tail.end / rate, 0.7 * c.t60, 0.03 * c.t60);

        const double colouration = RoomToneMeasures::colourationDb (ir.data(), static_cast<int> (ir.size()), rate, tail);
        const auto spectrum = RoomToneMeasures::tailSpectrum (ir.data(), tail, rate);
        const auto peaks = RoomToneMeasures::peaksAboveMean (spectrum, 50.0, 12000.0, 12.0);
        // The same peaks against a mean of dB values, for the choice of reading.
        auto db = spectrum.power;
        for (auto& p : db)
            p = 10.0 * std::log10 (p);
        const auto meanOfDb = RoomToneMeasures::thirdOctaveMean (db);
        double largestAgainstDb = 0.0;
        for (size_t k = static_cast<size_t> (50.0 / spectrum.binHz); k <= static_cast<size_t> (12000.0 / spectrum.binHz); ++k)
            largestAgainstDb = std::max (largestAgainstDb, db[k] - meanOfDb[k]);
        double sparsest = 0.0;
        for (size_t b = 0; b + 1 < std::size (octaveEdgesHz); ++b)
        {
            const double spacing = RoomToneMeasures::maximaSpacingHz (spectrum, octaveEdgesHz[b], octaveEdgesHz[b + 1]);
            sparsest = std::max (sparsest, spacing / (schroederSpacing / c.t60));
        }
        const auto periodicity = RoomToneMeasures::periodicity (ir.data(), tail, rate);

        std::cout << c.name << ": colouration " << colouration << " dB, largest peak " << peaks.largestDb << " dB at "
                  << peaks.atHz << " Hz (" << largestAgainstDb << " dB against the mean of dB), " << peaks.atOrAboveThreshold
                  << " at 12 dB or more, sparsest octave " << sparsest << " x 3.9/T60, periodicity " << periodicity.value
                  << " at " << periodicity.lagSeconds * 1000.0 << " ms\n";
        const auto judge = [] (Verdict expected, bool failed, const char* measure, double value)
        {
            if (expected != either)
            {
                EXPECT_EQ (failed, expected == fails) << measure << " " << value;
            }
        };
        judge (c.colouration, colouration > 6.2, "colouration", colouration);
        judge (c.ringing, peaks.largestDb >= 12.0, "largest peak", peaks.largestDb);
        judge (c.density, sparsest > 1.5, "sparsest octave", sparsest);
        judge (c.periodicity, periodicity.value > 0.10, "periodicity", periodicity.value);
        // Against a mean of dB values an ideal field's largest peak would reach the limit.
        EXPECT_GT (largestAgainstDb, peaks.largestDb + 2.0);
        if (c.colouration == passes && c.ringing == passes && c.density == passes && c.periodicity == passes)
        {
            // What a diffuse field gives: the deviation of 10 log10 of an exponential
            // variable, Schroeder's spacing of maxima, and little correlation.
            EXPECT_NEAR (colouration, 5.6, 0.3);
            EXPECT_GT (sparsest, 0.95);
            EXPECT_LT (sparsest, 1.35);
            EXPECT_LT (periodicity.value, 0.05);
        }
        if (c.ringing == fails && c.density == passes)
        {
            EXPECT_EQ (peaks.atOrAboveThreshold, static_cast<int> (ringingHz.size()));
            EXPECT_NEAR (peaks.largestDb, 15.0, 2.0);
        }
        if (c.periodicity == fails)
        {
            EXPECT_NEAR (periodicity.lagSeconds, 0.01, 1.0 / rate);
        }
    }
}

TEST (RoomToneMeasures, TheLaterArrivalIsMeasuredAgainstTheDirectPeakAfterItsFirstMilliseconds)
{
    // A direct peak, a floor reflection within 2.5 ms louder than it (part of the direct
    // sound), then a wall's reflection at 20 ms half as loud.
    std::vector<float> ir (4800, 0.0f);
    ir[100] = -0.8f;
    ir[100 + 100] = 0.9f; // 2.08 ms later
    ir[100 + 960] = 0.4f;
    EXPECT_NEAR (RoomToneMeasures::laterArrivalDb (ir.data(), 4800, rate, 100), 20.0 * std::log10 (0.5), 1e-6);
    ir[4000] = -1.6f;
    EXPECT_NEAR (RoomToneMeasures::laterArrivalDb (ir.data(), 4800, rate, 100), 20.0 * std::log10 (2.0), 1e-6);
}
