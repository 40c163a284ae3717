#include "dsp/LateField.h"

#include "dsp/Blend.h"
#include "dsp/Clamp.h"
#include "dsp/PowerOfTwo.h"
#include "dsp/RateCoefficients.h"
#include "dsp/Smoothing.h"
#include "dsp/Space.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#    include <emmintrin.h>
#endif

namespace quillaro
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int numLines = LateField::numLines;

// The lines' lengths lie between the shortest and the longest as
// shortest * (longest / shortest)^((i / 15)^0.7): more of them long, so that a long
// decay has modes close enough to overlap, and the shortest still feed the field early.
constexpr double lineSpreadExponent = 0.7;
// Which line gets which length: lengths spread over the transform's rows at random, so
// that neither the outputs nor the pairs that turn follow the lengths' order.
constexpr int linePlaces[numLines] { 11, 3, 6, 14, 0, 8, 13, 5, 9, 1, 4, 12, 15, 10, 2, 7 };
// The diffuser's stages delay each line by its own share of a span: the first by up to
// a few milliseconds, the second from where the first ends to where the shortest line
// takes over, so that what leaves the diffuser fills the field until the lines answer.
constexpr double firstSpreadMs = 3.0;
constexpr double secondSpreadStartMs = 3.0, secondSpreadEndMs = secondSpreadStartMs + LateField::earlySpanMs;
constexpr int firstPlaces[numLines] { 5, 12, 2, 9, 14, 0, 7, 11, 3, 15, 8, 1, 13, 6, 10, 4 };
// What the field returns passes a one-pole low-pass at this cutoff.
constexpr float smoothingHz = 16000.0f;
constexpr int secondPlaces[numLines] { 9, 2, 13, 6, 0, 11, 4, 15, 7, 1, 12, 5, 14, 8, 3, 10 };

// How fast each pair of lines turns against the other, in turns a second: slow enough
// that a held note keeps its pitch (each pass shifts it by about a hertz at most), fast
// enough that no mode of the network stands still through a long decay. Hundredths of
// a hertz, so that every pair is back where it started after turningPeriodSeconds.
constexpr double turningHz[LateField::numPairs] { 0.79, 0.93, 1.07, 1.23, 1.37, 1.51, 1.67, 1.81 };
constexpr double turningStartRadians[LateField::numPairs] { 0.0, 2.1, 4.3, 0.9, 3.4, 5.6, 1.7, 4.9 };
constexpr long long turningPeriodSeconds = 100;
// The angles are made exactly anew every this many samples.
constexpr int turningExactEvery = 1024;
// Each line's ring starts this many bytes (an odd number of cache lines) after a power of
// two past the last one's, so that the sixteen lines' reads, a power of two apart, do
// not all fall in the same sets of the cache.
constexpr int ringStagger = 3 * 64;
// How fast the turning follows the arrival delay at most, in samples a sample: faster than
// any glide moves it.
constexpr float turningArrivalRate = 0.05f;

// The field's two frequencies of fit: the middle of the 500 Hz and 1 kHz bands, and 4 kHz.
constexpr double midFitHz = 707.0;
constexpr double highFitHz = 4000.0;

constexpr int numBands = LateField::numBands;
double bandEdgeHz (double k, double sampleRate) noexcept
{
    return 40.0 * std::pow (0.5 * sampleRate / 40.0, k / double (numBands));
}

constexpr int bit (int value, int index) noexcept { return (value >> index) & 1; }

// A bent function of four bits, x0 x1 + x2 x3 (mod 2): its signs have a Walsh spectrum
// of equal magnitude everywhere, so an output weighted by them hears every row of the
// feedback alike, and no line's length stands out as a period. Adding a linear function
// keeps it bent and makes the signs orthogonal to the unaltered ones.
constexpr float bentSign (int i, int linear) noexcept
{
    const int f = (bit (i, 0) & bit (i, 1)) ^ (bit (i, 2) & bit (i, 3));
    int parity = 0;
    for (int bits = i & linear; bits != 0; bits >>= 1)
        parity ^= bits & 1;
    return (f ^ parity) != 0 ? -1.0f : 1.0f;
}

// The outputs' weights, a quarter each so that a diffuse field is heard at the lines'
// energy, and the input's signs.
constexpr int leftLinear = 0, rightLinear = 0b1001, inputLinear = 0b0110;
struct LineWeights
{
    alignas (16) float w[numLines];
};
constexpr LineWeights bentWeights (float scale, int linear) noexcept
{
    LineWeights weights {};
    for (int i = 0; i < numLines; ++i)
        weights.w[i] = scale * bentSign (i, linear);
    return weights;
}
constexpr LineWeights leftWeights = bentWeights (0.25f, leftLinear);
constexpr LineWeights rightWeights = bentWeights (0.25f, rightLinear);
constexpr LineWeights inputSigns = bentWeights (1.0f, inputLinear);

// Four floats side by side, in SSE's lanes where there are any; each lane's arithmetic is
// the plain code's, so both give the same bits.
struct Quad
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128 v;
    explicit Quad (__m128 lanes) noexcept : v (lanes) {}
    explicit Quad (float all) noexcept : v (_mm_set1_ps (all)) {}
    static Quad load (const float* p) noexcept { return Quad (_mm_load_ps (p)); }
    // Four values gathered in the registers: loading a vector from four single stores
    // would wait for the stores to retire.
    static Quad gather (float a, float b, float c, float d) noexcept { return Quad (_mm_setr_ps (a, b, c, d)); }
    // Four doubles, each rounded to single precision.
    static Quad narrow (const double* p) noexcept
    {
        return Quad (_mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (p)), _mm_cvtpd_ps (_mm_load_pd (p + 2))));
    }
    void store (float* p) const noexcept { _mm_store_ps (p, v); }
    friend Quad operator+ (Quad a, Quad b) noexcept { return Quad (_mm_add_ps (a.v, b.v)); }
    friend Quad operator- (Quad a, Quad b) noexcept { return Quad (_mm_sub_ps (a.v, b.v)); }
    friend Quad operator* (Quad a, Quad b) noexcept { return Quad (_mm_mul_ps (a.v, b.v)); }
    // (lane 0 + lane 1) + (lane 2 + lane 3)
    float sum() const noexcept
    {
        const __m128 pairs = _mm_add_ps (v, _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)));
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_movehl_ps (pairs, pairs)));
    }
#else
    float v[4];
    explicit Quad (float all) noexcept : v { all, all, all, all } {}
    Quad (float a, float b, float c, float d) noexcept : v { a, b, c, d } {}
    static Quad load (const float* p) noexcept { return { p[0], p[1], p[2], p[3] }; }
    static Quad gather (float a, float b, float c, float d) noexcept { return { a, b, c, d }; }
    static Quad narrow (const double* p) noexcept
    {
        return { static_cast<float> (p[0]), static_cast<float> (p[1]), static_cast<float> (p[2]), static_cast<float> (p[3]) };
    }
    void store (float* p) const noexcept { std::copy (v, v + 4, p); }
    friend Quad operator+ (Quad a, Quad b) noexcept
    {
        return { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] };
    }
    friend Quad operator- (Quad a, Quad b) noexcept
    {
        return { a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3] };
    }
    friend Quad operator* (Quad a, Quad b) noexcept
    {
        return { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] };
    }
    float sum() const noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }
#endif
};

// Two doubles side by side, in SSE2's lanes where there are any; as with Quad, each lane's
// arithmetic is the plain code's.
struct Duo
{
#if defined(__SSE2__) || defined(_M_X64)
    __m128d v;
    explicit Duo (__m128d lanes) noexcept : v (lanes) {}
    explicit Duo (double all) noexcept : v (_mm_set1_pd (all)) {}
    static Duo load (const double* p) noexcept { return Duo (_mm_load_pd (p)); }
    static Duo pair (double a, double b) noexcept { return Duo (_mm_setr_pd (a, b)); }
    // Two floats, widened (exactly).
    static Duo widen (const float* p) noexcept
    {
        return Duo (_mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)))));
    }
    void store (double* p) const noexcept { _mm_store_pd (p, v); }
    friend Duo operator+ (Duo a, Duo b) noexcept { return Duo (_mm_add_pd (a.v, b.v)); }
    friend Duo operator- (Duo a, Duo b) noexcept { return Duo (_mm_sub_pd (a.v, b.v)); }
    friend Duo operator* (Duo a, Duo b) noexcept { return Duo (_mm_mul_pd (a.v, b.v)); }
#else
    double v[2];
    explicit Duo (double all) noexcept : v { all, all } {}
    Duo (double a, double b) noexcept : v { a, b } {}
    static Duo load (const double* p) noexcept { return { p[0], p[1] }; }
    static Duo pair (double a, double b) noexcept { return { a, b }; }
    static Duo widen (const float* p) noexcept { return { p[0], p[1] }; }
    void store (double* p) const noexcept { std::copy (v, v + 2, p); }
    friend Duo operator+ (Duo a, Duo b) noexcept { return { a.v[0] + b.v[0], a.v[1] + b.v[1] }; }
    friend Duo operator- (Duo a, Duo b) noexcept { return { a.v[0] - b.v[0], a.v[1] - b.v[1] }; }
    friend Duo operator* (Duo a, Duo b) noexcept { return { a.v[0] * b.v[0], a.v[1] * b.v[1] }; }
#endif
};

// The 4-point transform across four values (or four rows of them):
// (p, q, r, t) <- (p + q + r + t, p - q + r - t, p + q - r - t, p - q - r + t).
template <typename Value>
void fourPoint (Value& p, Value& q, Value& r, Value& t) noexcept
{
    const Value s0 = p + q, d0 = p - q, s1 = r + t, d1 = r - t;
    p = s0 + s1;
    q = d0 + d1;
    r = s0 - s1;
    t = d0 - d1;
}

// The sum of w[i] x[i] over the sixteen lines: four lanes, each summing every fourth
// line in order, then the lanes in pairs.
float dot (const float* w, const float* x) noexcept
{
    Quad sum = Quad::load (w) * Quad::load (x);
    for (int i = 4; i < numLines; i += 4)
        sum = sum + Quad::load (w + i) * Quad::load (x + i);
    return sum.sum();
}

int nextPrime (int n) noexcept
{
    for (;; ++n)
    {
        bool prime = n > 1;
        for (int d = 2; prime && d * d <= n; ++d)
            prime = n % d != 0;
        if (prime)
            return n;
    }
}

} // namespace

void LateField::prepare (double rate, float ringOutDb)
{
    sampleRate = rate;
    for (int k = 0; k < numBands; ++k)
    {
        const double w = 2.0 * pi * bandEdgeHz (k + 0.5, rate) / rate; // the band's centre in pitch
        bandCosines[k] = std::cos (w);
        bandSines[k] = std::sin (w);
        bandWidths[k] = bandEdgeHz (k + 1, rate) - bandEdgeHz (k, rate);
    }
    ringOutSamples = static_cast<int> (std::ceil (rate * Space::longestDecaySeconds (ringOutDb)));
    // Primes, so that no two lines share a period; at least a chunk long, so a chunk's
    // reads never reach its writes.
    int sorted[numLines];
    for (int i = 0; i < numLines; ++i)
    {
        const double ms =
            shortestLineMs * std::pow (longestLineMs / shortestLineMs, std::pow (i / double (numLines - 1), lineSpreadExponent));
        const int length = std::max (static_cast<int> (std::lround (ms * rate / 1000.0)), chunkLength);
        sorted[i] = nextPrime (i > 0 ? std::max (length, sorted[i - 1] + 1) : length);
    }
    for (int i = 0; i < numLines; ++i)
        lineLengths[linePlaces[i]] = sorted[i];
    // Each line a ring of its own size, so that silencing them clears no more than they hold.
    int lineStart = 0;
    for (int i = 0; i < numLines; ++i)
    {
        lineMasks[i] = powerOfTwoAtLeast (lineLengths[i] + chunkLength + 1) - 1;
        lineStarts[i] = lineStart;
        lineStart += lineMasks[i] + 1 + ringStagger / static_cast<int> (sizeof (double));
    }
    const int lineMask = powerOfTwoAtLeast (sorted[numLines - 1] + chunkLength + 1) - 1;
    lines.assign (static_cast<size_t> (lineStart), 0.0);

    // Shares of each stage's span, half a step apart from each other.
    int longestFirst = 1, longestSecond = 1;
    for (int i = 0; i < numLines; ++i)
    {
        const double share = (i + 0.5) / numLines;
        firstSpread[firstPlaces[i]] = std::max (static_cast<int> (std::lround (firstSpreadMs * share * rate / 1000.0)), 1);
        const double secondMs = secondSpreadStartMs + (secondSpreadEndMs - secondSpreadStartMs) * share;
        secondSpread[secondPlaces[i]] = std::max (static_cast<int> (std::lround (secondMs * rate / 1000.0)), 1);
        longestFirst = std::max (longestFirst, firstSpread[firstPlaces[i]]);
        longestSecond = std::max (longestSecond, secondSpread[secondPlaces[i]]);
    }
    inputMask = powerOfTwoAtLeast (longestFirst + 1) - 1;
    inputRing.assign (static_cast<size_t> (2 * (inputMask + 1)), 0.0f);
    spreadMask = powerOfTwoAtLeast (longestSecond + 1) - 1;
    spreadStride = spreadMask + 1 + ringStagger / static_cast<int> (sizeof (float));
    spreadRing.assign (static_cast<size_t> (numLines * spreadStride), 0.0f);
    positionMask = std::max ({ lineMask, inputMask, spreadMask }); // every ring's size divides the largest
    smoothing = RateCoefficients (rate).onePoleCoeff (smoothingHz);
    earlyWeight = static_cast<float> (std::sqrt ((secondSpreadEndMs - secondSpreadStartMs) / (longestLineMs - shortestLineMs)));

    turningPeriod = std::max (1LL, std::llround (rate) * turningPeriodSeconds);
    for (int k = 0; k < numPairs; ++k)
    {
        const double step = 2.0 * pi * turningHz[k] / rate;
        angularRates[k] = static_cast<float> (step);
        stepCos[k] = static_cast<float> (std::cos (step));
        stepSin[k] = static_cast<float> (std::sin (step));
    }
    reset();
}

void LateField::startAt (const Coefficients& c) noexcept
{
    inputGain = c.inputGain;
    earlyGain = c.earlyGain;
}

void LateField::silence() noexcept
{
    resting = true;
    unfedFor = 0;
    std::fill (lines.begin(), lines.end(), 0.0);
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (spreadRing.begin(), spreadRing.end(), 0.0f);
    std::fill (std::begin (damped), std::end (damped), 0.0);
}

void LateField::reset() noexcept
{
    silence();
    std::fill (std::begin (ringingPole), std::end (ringingPole), 0.0);
    std::fill (std::begin (ringingFeed), std::end (ringingFeed), 0.0);
    writePosition = 0;
    inputGain = earlyGain = 0.0f;
    smoothed = StereoFloat (0.0f);
}

LateField::Coefficients LateField::Coefficients::make (const Space& space, float decayScale, double lateEnergy,
                                                       const double* directPower, const double* feedPower, double fs,
                                                       const LateField& field) noexcept
{
    Coefficients c {};
    c.hasLines = space.hasWalls;
    if (! space.hasWalls)
        return c;

    // Each line loses, over its length, what the space's T60 takes away in that time, at
    // mid frequencies and at 4 kHz; a one-pole low-pass through the two losses carries the
    // decay across the bands.
    const float midSeconds = space.rt60MidSeconds() * decayScale;
    const float highSeconds = space.rt60Seconds[5] * decayScale;
    const double cosMid = std::cos (2.0 * pi * midFitHz / fs);
    const double cosHigh = std::cos (2.0 * pi * highFitHz / fs);
    double passGains[numLines][numBands] {};
    for (int i = 0; i < numLines; ++i)
    {
        const double length = field.lineLengths[i];
        const double midGain = std::pow (10.0, -3.0 * length / (fs * midSeconds));
        const double highGain = std::pow (10.0, -3.0 * length / (fs * highSeconds));
        // |H|^2 = k^2 (1 - b)^2 / (1 - 2 b cos w + b^2), matched at both frequencies:
        // (1 - r) b^2 - 2 (cos w1 - r cos w2) b + (1 - r) = 0, r = (highGain / midGain)^2.
        const double r = (highGain / midGain) * (highGain / midGain);
        double pole = 0.0;
        if (r < 1.0 - 1.0e-9)
        {
            const double p = cosMid - r * cosHigh, q = 1.0 - r;
            pole = (p - std::sqrt (std::max (p * p - q * q, 0.0))) / q;
        }
        const double dcGain = std::min (midGain * std::sqrt (1.0 - 2.0 * pole * cosMid + pole * pole) / (1.0 - pole), 0.9999);
        c.linePole[i] = static_cast<float> (pole);
        c.lineFeed[i] = static_cast<float> (dcGain * (1.0 - pole));
        for (int k = 0; k < numBands; ++k)
        {
            passGains[i][k] =
                dcGain * dcGain * (1.0 - pole) * (1.0 - pole) / (1.0 - 2.0 * pole * field.bandCosine (k) + pole * pole);
        }
    }

    // What the field returns of what it is fed: each pass through the lines keeps the mean
    // m of their energy gains, and the feedback spreads what is left evenly over them
    // again, so the lines' outputs carry m + m^2 + ... = m / (1 - m) of the energy fed in,
    // and each output, a sixteenth of every line's, hears that of a unit impulse into each
    // channel's eight lines; what leaves the diffuser adds the square of its weight.
    // Summed over the bands as a click fills them, against the direct sound's energy in
    // the same bands.
    double linesHeard = 0.0, feedEnergy = 0.0, direct = 0.0;
    for (int k = 0; k < numBands; ++k)
    {
        double kept = 0.0;
        for (int i = 0; i < numLines; ++i)
            kept += passGains[i][k] / numLines;
        const double width = field.bandWidthHz (k);
        const double smoothed = lowPassPowerGain (field.smoothing, field.bandCosine (k)); // the smoothing's one-pole
        linesHeard += width * feedPower[k] * smoothed * kept / (1.0 - kept);
        feedEnergy += width * feedPower[k] * smoothed;
        direct += width * directPower[k];
    }

    const float early = field.earlyWeight;
    c.earlyGain = early;
    const double heard = double (early) * early * feedEnergy + linesHeard;
    if (lateEnergy > 0.0 && heard > 0.0)
        c.inputGain = static_cast<float> (std::sqrt (lateEnergy * direct / heard));
    return c;
}

LateField::Coefficients LateField::Coefficients::between (const Coefficients& from, const Coefficients& to, float share) noexcept
{
    Coefficients c = to;
    if (from.hasLines && to.hasLines)
    {
        blendArray (c.linePole, from.linePole, to.linePole, share);
        blendArray (c.lineFeed, from.lineFeed, to.lineFeed, share);
    }
    else
    {
        const Coefficients& lines = to.hasLines || ! from.hasLines ? to : from;
        std::copy (std::begin (lines.linePole), std::end (lines.linePole), c.linePole);
        std::copy (std::begin (lines.lineFeed), std::end (lines.lineFeed), c.lineFeed);
    }
    c.hasLines = from.hasLines || to.hasLines;
    c.inputGain = blend (from.inputGain, to.inputGain, share);

    c.earlyGain = blend (from.earlyGain, to.earlyGain, share);
    return c;
}

void LateField::turnFromClock (long long age) noexcept
{
    const long long within = ((age % turningPeriod) + turningPeriod) % turningPeriod;
    const double sent = static_cast<double> (within) - static_cast<double> (arrival);
    for (int k = 0; k < numPairs; ++k)
    {
        const double angle = turningStartRadians[k] + 2.0 * pi * turningHz[k] * sent / sampleRate;
        turnCos[k] = 0.25f * static_cast<float> (std::cos (angle));
        turnSin[k] = 0.25f * static_cast<float> (std::sin (angle));
    }
}

void LateField::advanceTurning (float arrivalDelay, long long nextAge) noexcept
{
    // The turning runs on the time the source sent what arrives now: as the arrival delay
    // grows by a, the turning falls behind by w a (w each pair's angular rate), which at
    // these angles (under 1e-4 rad) is the turn (c, s) <- (c + s w a, s - c w a). It
    // follows the delay at a glide's pace at most, so that a crossfade's jump never
    // races it.
    const float grown = clamp (arrivalDelay - arrival, -turningArrivalRate, turningArrivalRate);
    if (! juce::exactlyEqual (grown, 0.0f))
    {
        arrival = arrival + grown;
        for (int k = 0; k < numPairs; ++k)
        {
            const float behind = angularRates[k] * grown;
            const float c = turnCos[k], s = turnSin[k];
            turnCos[k] = c + s * behind;
            turnSin[k] = s - c * behind;
        }
    }
    // Exact at the same times of the clock whenever the field woke, so that two fields
    // that heard the same sound turn to the same bits.
    if (nextAge % turningExactEvery == 0)
    {
        turnFromClock (nextAge);
        return;
    }
    // (c, s) <- (c cos d - s sin d, s cos d + c sin d)
    for (int k = 0; k < numPairs; k += 4)
    {
        const Quad c = Quad::load (turnCos + k), s = Quad::load (turnSin + k);
        const Quad stepC = Quad::load (stepCos + k), stepS = Quad::load (stepSin + k);
        (c * stepC - s * stepS).store (turnCos + k);
        (s * stepC + c * stepS).store (turnSin + k);
    }
}

void LateField::turn (double* x) const noexcept
{
    for (int k = 0; k < numPairs; k += 2)
    {
        const Duo a = Duo::load (x + k), b = Duo::load (x + k + numPairs);
        const Duo c = Duo::widen (turnCos + k), s = Duo::widen (turnSin + k);
        (c * a - s * b).store (x + k);
        (s * a + c * b).store (x + k + numPairs);
    }
}

void LateField::diffuse (StereoFloat in, int sample, float* spread) noexcept
{
    // First stage: the input's left channel into the even lines, each delayed by its own
    // share of a few milliseconds and signed, then mixed into all of them.
    const int inputAt = sample & inputMask;
    float* const input = inputRing.data();
    in.storePair (input + 2 * inputAt);
    const auto delayed = [&] (int i) { return input[2 * ((inputAt - firstSpread[i]) & inputMask) + (i & 1)]; };
    alignas (16) float first[numLines];
    for (int i = 0; i < numLines; i += 4)
        (Quad::load (inputSigns.w + i) * Quad::gather (delayed (i), delayed (i + 1), delayed (i + 2), delayed (i + 3)))
            .store (first + i);
    hadamard (first);

    // Second stage: each line delayed again, then mixed again; each mix scaled by 1/4 so
    // that it keeps the energy.
    const int spreadAt = sample & spreadMask;
    float* const ring = spreadRing.data();
    const int stride = spreadStride;
    for (int i = 0; i < numLines; ++i)
        ring[i * stride + spreadAt] = first[i] * 0.25f;
    const auto spreadOf = [&] (int i) { return ring[i * stride + ((spreadAt - secondSpread[i]) & spreadMask)]; };
    for (int i = 0; i < numLines; i += 4)
        Quad::gather (spreadOf (i), spreadOf (i + 1), spreadOf (i + 2), spreadOf (i + 3)).store (spread + i);
    hadamard (spread);
    const Quad quarter (0.25f);
    for (int i = 0; i < numLines; i += 4)
        (Quad::load (spread + i) * quarter).store (spread + i);
}

void LateField::process (const StereoFloat* fed, int length, const Coefficients& c, float gainFollow, float arrivalDelay,
                         long long soundAge, StereoFloat* out) noexcept
{
    if (c.hasLines)
    {
        std::copy (std::begin (c.linePole), std::end (c.linePole), ringingPole);
        std::copy (std::begin (c.lineFeed), std::end (c.lineFeed), ringingFeed);
    }
    double* const ring = lines.data();
    for (int n = 0; n < length; ++n)
    {
        inputGain = lowPassStepLanding (inputGain, c.inputGain, gainFollow);
        earlyGain = lowPassStepLanding (earlyGain, c.earlyGain, gainFollow);
        // Fed nothing is judged before the input gain: the field wakes with the sound that
        // reaches it, whether or not the room takes any of it yet, its turning where the
        // sound's clock puts it.
        const bool fedNothing = juce::exactlyEqual (fed[n].left(), 0.0f) && juce::exactlyEqual (fed[n].right(), 0.0f);
        const StereoFloat input = fed[n] * inputGain;
        if (fedNothing && resting)
        {
            out[n] = StereoFloat (0.0f);
            continue;
        }
        const long long age = soundAge + n;
        if (resting)
        {
            arrival = arrivalDelay;
            turnFromClock (age);
        }
        resting = false;
        unfedFor = fedNothing ? unfedFor + 1 : 0;

        // Each line's output through its damping. A line's reads lie at least a chunk
        // back, before anything this chunk writes.
        const int at = writePosition + n;
        const auto lineOut = [&] (int i) { return ring[lineStarts[i] + ((at - lineLengths[i]) & lineMasks[i])]; };
        alignas (16) double x[numLines];
        for (int i = 0; i < numLines; i += 2)
            Duo::pair (lineOut (i), lineOut (i + 1)).store (x + i);
        damp (x);

        alignas (16) float spread[numLines];
        diffuse (input, writePosition + n, spread);

        // Heard: the lines and, at its weight, what leaves the diffuser, smoothed so that
        // its echoes run into each other at any rate as they do at 48 kHz.
        alignas (16) float heard[numLines];
        const Quad early (earlyGain);
        for (int i = 0; i < numLines; i += 4)
            (Quad::narrow (x + i) + Quad::load (spread + i) * early).store (heard + i);
        smoothed = lowPassStep (smoothed, StereoFloat (dot (leftWeights.w, heard), dot (rightWeights.w, heard)), smoothing);
        out[n] = smoothed;

        // The feedback: every line into every other, then each pair turned, and the
        // input added.
        hadamard (x);
        turn (x);
        advanceTurning (arrivalDelay, age + 1);
        for (int i = 0; i < numLines; i += 2)
            (Duo::load (x + i) + Duo::widen (spread + i)).store (x + i);
        for (int i = 0; i < numLines; ++i)
            ring[lineStarts[i] + (at & lineMasks[i])] = x[i];
        if (unfedFor > ringOutSamples)
            silence(); // decayed far below hearing
    }
    writePosition = (writePosition + length) & positionMask;
}

// The diffuser's transform, feeding forward, in single precision: as the lines' below.
void LateField::hadamard (float* x) noexcept
{
    Quad a = Quad::load (x), b = Quad::load (x + 4), c = Quad::load (x + 8), d = Quad::load (x + 12);
    fourPoint (a, b, c, d);
#if defined(__SSE2__) || defined(_M_X64)
    _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v);
#else
    Quad* const rows[4] { &a, &b, &c, &d };
    for (int row = 0; row < 4; ++row)
        for (int lane = row + 1; lane < 4; ++lane)
            std::swap (rows[row]->v[lane], rows[lane]->v[row]);
#endif
    fourPoint (a, b, c, d);
    a.store (x);
    b.store (x + 4);
    c.store (x + 8);
    d.store (x + 12);
}

void LateField::damp (double* x) noexcept
{
    for (int i = 0; i < numLines; i += 2)
    {
        const Duo state = Duo::load (ringingPole + i) * Duo::load (damped + i) + Duo::load (ringingFeed + i) * Duo::load (x + i);
        state.store (damped + i);
        state.store (x + i);
    }
}

void LateField::hadamard (double* x) noexcept
{
    // Each group of four as two pairs of lanes: across the groups, a 4 x 4 transpose, and
    // across again, as the single-precision transform did.
    Duo g[4][2] { { Duo::load (x), Duo::load (x + 2) },
                  { Duo::load (x + 4), Duo::load (x + 6) },
                  { Duo::load (x + 8), Duo::load (x + 10) },
                  { Duo::load (x + 12), Duo::load (x + 14) } };
    for (int h = 0; h < 2; ++h)
        fourPoint (g[0][h], g[1][h], g[2][h], g[3][h]);
    // t[lane][h] holds lane's values of groups 2h and 2h + 1.
#if defined(__SSE2__) || defined(_M_X64)
    Duo t[4][2] { { Duo (_mm_unpacklo_pd (g[0][0].v, g[1][0].v)), Duo (_mm_unpacklo_pd (g[2][0].v, g[3][0].v)) },
                  { Duo (_mm_unpackhi_pd (g[0][0].v, g[1][0].v)), Duo (_mm_unpackhi_pd (g[2][0].v, g[3][0].v)) },
                  { Duo (_mm_unpacklo_pd (g[0][1].v, g[1][1].v)), Duo (_mm_unpacklo_pd (g[2][1].v, g[3][1].v)) },
                  { Duo (_mm_unpackhi_pd (g[0][1].v, g[1][1].v)), Duo (_mm_unpackhi_pd (g[2][1].v, g[3][1].v)) } };
#else
    const auto lane = [&g] (int group, int index) { return g[group][index / 2].v[index % 2]; };
    Duo t[4][2] { { Duo (lane (0, 0), lane (1, 0)), Duo (lane (2, 0), lane (3, 0)) },
                  { Duo (lane (0, 1), lane (1, 1)), Duo (lane (2, 1), lane (3, 1)) },
                  { Duo (lane (0, 2), lane (1, 2)), Duo (lane (2, 2), lane (3, 2)) },
                  { Duo (lane (0, 3), lane (1, 3)), Duo (lane (2, 3), lane (3, 3)) } };
#endif
    for (int h = 0; h < 2; ++h)
        fourPoint (t[0][h], t[1][h], t[2][h], t[3][h]);
    for (int row = 0; row < 4; ++row)
    {
        t[row][0].store (x + 4 * row);
        t[row][1].store (x + 4 * row + 2);
    }
}
} // namespace quillaro
