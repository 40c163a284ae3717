#pragma once

#include "dsp/DecayTracker.h"
#include "dsp/RateCoefficients.h"
#include "dsp/StereoFloat.h"

namespace quillaro
{
// Takes the late reverberation out of a recording made in a room, without look-ahead.
//
// The pair is split into octave bands that sum back to it exactly (each band is the
// difference of two neighbouring low-passes, the top one the input less the highest).
// Statistically, a room's late field at time n is what the room heard T_d earlier, decayed
// by its reverberation time (Lebart's model): late(n) = 10^(-6 T_d / T60) P(n - T_d), with
// P the band's power and T_d = 50 ms, past the direct sound and the first reflections.
// T60 comes from the recording itself (DecayTracker). With s = min (1, 1.2 late / P), the
// band's share that is late, each band is scaled by
//     G^2 = max (1 - A s^2, 1 - A (1 - floor^2)),
// so a band that is all late goes down to the floor (-20 dB at A = 1), one that holds
// mostly the source stays nearly whole, and A = 0 leaves it as it is. The gains are made
// every hop (5 ms); an onset opens a band at once, otherwise a gain moves half way each hop
// against musical noise; between hops they ramp sample by sample.
//
// Both channels share the gains, from their summed power, so the image stays put.
class LateReverbSuppressor
{
public:
    static constexpr int numCrossovers = 7; // octaves apart, from 177 Hz
    static constexpr int numBands = numCrossovers + 1;
    static constexpr int mostLateHops = 24; // room for T_d in hops at any rate

    struct Coefficients
    {
        float amount; // A: the share of the recording's late field to take out, 0..1
        // Second-order Butterworth low-passes, transposed direct form II; each value in
        // both lanes, made once a block rather than spread at every sample.
        StereoFloat b0[numCrossovers], b1[numCrossovers], b2[numCrossovers], a1[numCrossovers], a2[numCrossovers];
        float powerCoeff; // 10 ms one-pole of each band's power
        int hopSamples;
        int lateHops;      // T_d in hops
        float lateSeconds; // T_d as the hops make it
        DecayTracker::Settings decay;

        static Coefficients make (float amount, const RateCoefficients& rate) noexcept;
        static Coefficients between (const Coefficients& from, const Coefficients& to, float share) noexcept;
    };

    static constexpr float lateDelaySeconds = 0.05f;
    static constexpr float hopSeconds = 0.005f;
    static constexpr float floorGainSquared = 0.01f; // -20 dB
    static constexpr float gainShare = 0.5f;         // of the way to a new gain, each hop

    LateReverbSuppressor() noexcept { reset(); }
    void reset() noexcept;
    // Before the first sample after a pause in its work: what the bands held is stale and
    // goes, the decay heard stays.
    void resume() noexcept;

    // length samples of both channels from in to out (they may be the same).
    void process (const StereoFloat* in, int length, const Coefficients& c, StereoFloat* out) noexcept;
    StereoFloat processSample (StereoFloat x, const Coefficients& c) noexcept;

    // The recording's reverberation time as heard so far.
    float decaySeconds() const noexcept { return decay.seconds(); }

private:
    void endHop (const Coefficients& c) noexcept;

    StereoFloat s1[numCrossovers], s2[numCrossovers]; // the low-passes' states
    float power[numBands] {};
    float previousPower[numBands] {};             // at the last hop
    float history[numBands][mostLateHops + 1] {}; // each band's power at the last hops
    int historyAt = 0;
    float gain[numBands], gainStep[numBands], smoothedGain[numBands];
    int hopCount = 0;
    DecayTracker decay;
};
} // namespace quillaro
