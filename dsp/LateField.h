#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/StereoFloat.h"

#include <vector>

#include <juce_core/juce_core.h>

namespace quillaro
{
struct Space;

// A room's reverberant field: a feedback delay network of sixteen lines whose decay per
// band follows the space's T60. Its input is spread over all lines by a diffuser of two
// stages (each line delayed by its own share of a few milliseconds, then every line mixed
// into every other), so that a click enters as hundreds of echoes; what leaves the
// diffuser is also heard at once, and fills the field until the lines answer. The
// feedback mixes every line into every other (a Hadamard transform) and then turns pairs
// of lines slowly against each other, so that its modes never stand still long enough to
// ring. The two outputs take orthogonal sums of the lines, each weighted alike on every
// line, so that no line's own period shows in either, smoothed above 16 kHz so that its
// echoes run into each other at any rate. Fed nothing for a ring-out, it falls silent and
// rests. The lines and their feedback run in double precision: in single precision a
// difference in the last bit, once in the loop, spreads to every line faster than the
// decay takes it away, so a field never forgot its past to the bit and a render that
// changed its settings never became the one that started with them.
class LateField
{
public:
    static constexpr int numLines = 16;
    static constexpr int numPairs = numLines / 2;
    // The bands over which the field's return is reckoned: 40 Hz to the Nyquist frequency
    // in equal steps of pitch.
    static constexpr int numBands = 48;
    // A band's centre in pitch, as the cosine and sine of its angle a sample, and its
    // width in hertz: made once for the rate, since every block's coefficients use them.
    double bandCosine (int band) const noexcept { return bandCosines[band]; }
    double bandSine (int band) const noexcept { return bandSines[band]; }
    double bandWidthHz (int band) const noexcept { return bandWidths[band]; }

    struct Coefficients
    {
        bool hasLines; // a space with walls; else the lines ring out with the last room's decay
        // Per line, its damping one-pole s <- pole * s + feed * x: feed is the line's loss
        // at 0 Hz times (1 - pole), so that the loss over the line's length decays each
        // band at its T60.
        alignas (16) float linePole[numLines];
        alignas (16) float lineFeed[numLines];
        float inputGain; // what feeds the field, into it
        float earlyGain; // what leaves the diffuser, heard

        // The decay of a space with walls (every T60 times decayScale), and the input gain
        // that makes the field return lateEnergy times the energy of a click's direct
        // sound, where in each band the direct sound keeps directPower of the click and
        // what feeds the field keeps feedPower. Silent where the space has no walls.
        static Coefficients make (const Space& space, float decayScale, double lateEnergy, const double* directPower,
                                  const double* feedPower, double sampleRate, const LateField& field) noexcept;
        // The share of the way from one set to another; a set without lines keeps the
        // other's decay, so that a field left behind rings out as it was.
        static Coefficients between (const Coefficients& from, const Coefficients& to, float share) noexcept;
    };

    // Sizes the lines and the diffuser for the rate, and silences them; once fed nothing
    // for as long as any space takes to decay by ringOutDb, the field falls silent and
    // rests. Allocates.
    void prepare (double sampleRate, float ringOutDb);
    // How long that is, in samples: also how long the space's field runs on after its
    // space stopped answering.
    int ringOutLength() const noexcept { return ringOutSamples; }
    // Silence in every line, the diffuser, the damping and the smoothing, and the gains at
    // rest.
    void reset() noexcept;
    // Silence in the lines, the diffuser and the damping.
    void silence() noexcept;

    // For length samples (at most a chunk): fed into the lines, scaled by the input gain
    // as it follows its target by gainFollow a sample, and the field heard, into out.
    // arrivalDelay is the source's arrival delay at the chunk's end, in samples, and
    // soundAge the input's SoundClock at the chunk's first sample: the field's turning
    // runs on the time the source sent what now arrives, so that the same sound turns it
    // alike whatever its delay, with Sync to Picture or without, and a move that changes
    // the delay ends where a start at that delay would.
    void process (const StereoFloat* fed, int length, const Coefficients& c, float gainFollow, float arrivalDelay,
                  long long soundAge, StereoFloat* out) noexcept;

    // Where the field starts from nothing: its input gain at once.
    void startAt (const Coefficients& c) noexcept;

    // The shortest and longest line, in milliseconds.
    static constexpr float shortestLineMs = 20.0f;
    static constexpr float longestLineMs = 100.0f;
    // The span of what leaves the diffuser, heard before the lines answer.
    static constexpr float earlySpanMs = 14.0f;

private:
    // The diffuser's two stages for one sample: in, the input (both channels, already
    // scaled); spread, the sixteen lines' share of it (16-byte aligned).
    void diffuse (StereoFloat in, int sample, float* spread) noexcept;
    // The lines' outputs in x (16-byte aligned) through each line's damping, in place.
    void damp (double* x) noexcept;
    // The 16-point Hadamard transform, unscaled, in place, as four 4-point transforms
    // across the four groups of four, the groups turned into lanes (a 4 x 4 transpose),
    // and four more across: every output a sum of all sixteen inputs, signed so that the
    // rows are orthogonal.
    static void hadamard (double* x) noexcept;
    static void hadamard (float* x) noexcept;
    // Each pair (k, k + 8) turned by its angle, and the whole scaled by 1/4, so that with
    // the transform it neither loses energy nor adds any:
    // (a, b) <- (c a - s b, s a + c b) / 4.
    void turn (double* x) const noexcept;
    // The turning's angles for the sample at age on the sound's clock, exactly.
    void turnFromClock (long long age) noexcept;
    // The turning's angles one sample on, to the sample at nextAge, following the arrival
    // delay; exact again from the clock every so often, so that the rounding of the steps
    // never builds up.
    void advanceTurning (float arrivalDelay, long long nextAge) noexcept;

    double sampleRate = 48000.0;
    double bandCosines[numBands] {};
    double bandSines[numBands] {};
    double bandWidths[numBands] {};
    // Rings of the sixteen lines one after another: the lines, and the diffuser's second
    // stage; its first stage needs only the input itself. Each line's reads and writes
    // step through its own ring a sample at a time, so a cache line serves many samples.
    std::vector<double> lines;
    int lineMasks[numLines] {};
    int lineStarts[numLines] {}; // where each line's ring starts in lines
    int lineLengths[numLines] {}; // fixed for a rate, so no change of space or distance moves them
    std::vector<float> inputRing; // both channels of each sample side by side
    int inputMask = 0;
    int firstSpread[numLines] {};
    std::vector<float> spreadRing;
    int spreadMask = 0;
    int spreadStride = 0;
    int secondSpread[numLines] {};
    // How loud what leaves the diffuser is heard: as loud a sample as the lines' first
    // answers, of which the second stage's span over the lines' span overlap at a time:
    // sqrt (second stage's span / (longest - shortest line)).
    float earlyWeight = 0.0f;
    int writePosition = 0; // within the largest ring, so that every ring's position follows from it
    int positionMask = 0;

    alignas (16) double damped[numLines] {}; // each line's damping state
    // The last room's damping, with which the lines ring out where a space has none.
    alignas (16) double ringingPole[numLines] {};
    alignas (16) double ringingFeed[numLines] {};
    float inputGain = 0.0f; // follows Coefficients::inputGain
    float earlyGain = 0.0f; // follows Coefficients::earlyGain
    float smoothing = 1.0f;
    StereoFloat smoothed;

    // Each pair's turning: its angle's cosine and sine, each a quarter (the transform's
    // scale, which powers of two carry exactly), and the step a sample. Its clock
    // is the sound's age less the arrival delay as the turning follows it: the time of
    // the sending of what arrives, within the turning's common period.
    alignas (16) float turnCos[numPairs] {};
    alignas (16) float turnSin[numPairs] {};
    alignas (16) float stepCos[numPairs] {};
    alignas (16) float stepSin[numPairs] {};
    long long turningPeriod = 1;
    float arrival = 0.0f;                         // the arrival delay as the turning follows it
    alignas (16) float angularRates[numPairs] {}; // each pair's angle a sample
    // Resting: silent and fed nothing since. It wakes with its turning where the sound's
    // clock puts it, so that a sound that comes after a silence renders the same whenever
    // it comes.
    bool resting = true;
    int unfedFor = 0; // samples fed nothing
    int ringOutSamples = 0;
};
} // namespace quillaro
