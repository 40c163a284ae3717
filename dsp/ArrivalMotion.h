#pragma once

#include "dsp/ChunkLength.h"
#include "dsp/Motion.h"

#include <cstdint>
#include <vector>

namespace quillaro
{
// Where the arrival delay stands, sample by sample, while it moves to a new target.
//
// Glide: the target passes a speed limit of glideSpeedLimit samples per sample (17 m/s)
// and two one-pole low-passes of glideTimeConstantSeconds, a chunk at a time, so its path
// D(t) has no step in position and its speed changes only a little from one chunk to the
// next. D(t) is the delay of a sound *emitted* at t, which a listener hears
// at t + D(t): the read delay d at output time t solves d = D(t - d), and a source whose
// distance grows at v m/s sounds at 343 / (343 + v) of its pitch, as a moving source does.
// Between chunk ends d follows a cubic through their positions and speeds. While it
// moves, the arrival read also blends in a four-point read (cubicShare), whose level
// does not ripple with the fraction as a two-point read's does.
//
// Crossfade: the delay holds, and a new target is faded in over fadeSeconds with a curve
// that starts and ends without a step in its first two derivatives; at most one fade
// starts per fadeIntervalSeconds, so even a steady move keeps the pitch.
//
// Stepped: the delay is the target, at once.
class ArrivalMotion
{
public:
    static constexpr float glideSpeedLimit = 0.05f;
    static constexpr double glideTimeConstantSeconds = 0.04;
    static constexpr double cubicFadeSeconds = 0.05;
    static constexpr double fadeSeconds = 0.1;
    static constexpr double fadeIntervalSeconds = 1.0;

    // A chunk's arrival delays, sample by sample.
    struct Chunk
    {
        float from[chunkLength];       // the delay heard; in a fade, the one fading out
        float to[chunkLength];         // in a fade, the delay fading in
        float toShare[chunkLength];    // in a fade, the share of `to`
        float cubicShare[chunkLength]; // the share of the four-point arrival read
        bool fading = false;
        bool cubic = false;
    };

    // A fade's curve, the fade-in share at each of its length + 1 samples, from 0 to 1
    // without a step in its slope or curvature at either end. Allocates.
    static void makeFadeCurve (std::vector<float>& curve, int length);

    // Sizes the history of the glide for delays up to longestDelay samples. Allocates.
    void prepare (double sampleRate, int longestDelay);

    // The next target is taken at once.
    void reset() noexcept { primed = false; }

    // Once per block, before its chunks: the block's target, limited to what the ring
    // holds, the mode and the block's length. A glide takes the target along a line from
    // the last block's over the block, so that a host's staircase of values reaches it as
    // a ramp.
    void setTarget (float delaySamples, Motion motion, int blockLength) noexcept;

    // At the target, with nothing moving: every read lies at getDelay().
    bool isStill() const noexcept { return still; }
    float getDelay() const noexcept { return delay; }

    // The next length samples (at most chunkLength).
    const Chunk& next (int length) noexcept;

    // length samples at the still delay.
    void pass (int length) noexcept;

private:
    void startFrom (float current) noexcept;
    void nextGlide (int length) noexcept;
    void nextFade (int length) noexcept;
    // The emitted delay D at a time, between the track's samples.
    double trackAt (double time) const noexcept;
    double trackSample (int64_t time) const noexcept;

    double sampleRate = 44100.0;
    Motion mode = Motion::stepped;
    bool primed = false;
    bool still = true;
    float target = 0.0f;
    float previousTarget = 0.0f; // the last block's
    int blockLength = 1, blockPosition = 0;
    double aimStep = 0.0; // per sample, from the last block's target to this one's
    float delay = 0.0f;   // stepped and crossfade: the delay held; glide: where the read delay stands

    // Glide.
    double limited = 0.0, firstPole = 0.0, emitted = 0.0; // the stages of D
    double poleCoeff = 0.0;                               // per sample
    double chunkPoleShare = 0.0;                          // over a whole chunk
    double readDelay = 0.0;                               // the read delay at the last chunk's end
    double speed = 0.0;                                   // and its speed, samples per sample
    float cubicShare = 0.0f;
    float cubicStep = 0.0f;
    std::vector<float> track; // D of the last samples, at time modulo its size
    int64_t now = 0;          // the time of the next sample
    int64_t nowSlot = 0;      // and its place in the track
    int64_t newest = 0;       // the time of the track's last sample
    int64_t trackStart = 0;   // before it, D was trackBefore
    float trackBefore = 0.0f;

    // Crossfade.
    float fadeTarget = 0.0f;
    int fadePosition = -1; // samples into the fade, -1 when none runs
    int fadeLength = 1;
    int64_t fadeInterval = 0;
    int64_t lastFadeStart = 0;
    std::vector<float> fadeCurve; // the fade-in share at each sample of a fade

    Chunk chunk;
};
} // namespace quillaro
