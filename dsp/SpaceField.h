#pragma once

#include "dsp/ArrivalMotion.h"
#include "dsp/ChunkLength.h"
#include "dsp/DirectPath.h"
#include "dsp/LateField.h"
#include "dsp/MoveTargets.h"
#include "dsp/RateCoefficients.h"
#include "dsp/StereoFloat.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace quillaro
{
struct Space;

// The space around a source moved away: the first reflections where the space's walls,
// floor and ceiling put them (image sources), read from the direct sound as it leaves the
// direct path, and the reverberant field (LateField), fed by the source as it arrives;
// what they return is added beside the direct sound.
class SpaceField
{
public:
    static constexpr int maxReflections = 18; // the six first-order images and twelve of the second order

    struct Coefficients
    {
        bool active; // a space that answers at all; else the stage leaves the sound alone
        // Per reflection: its delay behind the direct sound, in samples, and its gain into
        // each channel, at [2 * reflection + channel].
        float reflectionDelay[maxReflections];
        alignas (16) float reflectionGain[2 * maxReflections];
        LateField::Coefficients late; // the reverberant field
        // The field hears the source as it arrives, through the same air as the direct
        // sound and at its level, but not the direct path's own colour (its body taps
        // would comb every tail): a one-pole low-pass s <- s + (x - s) feedAir, and a gain.
        float feedAir;
        float feedGain;
        // Direct sound and space together, so that they are as loud as the direct sound
        // alone: 1 / sqrt (1 + what the space adds).
        float loudnessScale;
        // Followers that take each read's delay and every gain to the block's values
        // sample by sample, so that neither a move nor a change of space steps.
        float delayKeep; // the share of its distance that a delay's follower keeps a sample
        float gainFollow;
        int settleSamples; // how long a delay keeps still before its read moves to a whole sample

        // What the field's level and timings are for a block: the space, the law of its
        // level, its decay, where the source and the listener stand, and how much of a
        // click the direct path keeps in each band.
        static Coefficients make (const MoveTargets& targets, const DirectPath::Coefficients& direct,
                                  const RateCoefficients& rate, const SpaceField& field) noexcept;

        // The share of the way from one set to another, value by value; active if either is.
        static Coefficients between (const Coefficients& from, const Coefficients& to, float share) noexcept;
    };

    // Sizes the rings and the lines for the rate, and leaves everything silent. Allocates.
    void prepare (double sampleRate);
    // Silence in every ring, line and state.
    void reset() noexcept;

    // Whether the field sounds in the next length samples: while its space answers, and
    // after, until it has rung out. Once a chunk, before process or rest.
    bool answers (const Coefficients& c, int length) noexcept;

    // Where it answers: room (the direct sound and whatever else the path has placed) gives
    // way by the loudness scale, and the field for length samples of the direct sound is
    // added to it, so that the two together are as loud as the direct sound alone. With
    // stereo false only the left channel feeds it and is heard.
    // arrivalDelay is the source's arrival delay at the chunk's end, in samples, and
    // soundAge the input's SoundClock at the chunk's first sample.
    void process (const DirectPath::Output* direct, int length, bool stereo, const Coefficients& c, float arrivalDelay,
                  long long soundAge, StereoFloat* room) noexcept;
    // Where it does not: only the direct sound is kept, so that a space chosen later
    // reflects what was played before it.
    void rest (const DirectPath::Output* direct, int length, bool stereo) noexcept;

    // How long the input must be silent before a sound that follows starts its clock
    // anew: as long as the field rings on after it, so that no field hears a sound's
    // clock start again while it still rings.
    int quietBeforeSound() const noexcept { return lateField.ringOutLength(); }

    // How a move reaches the reflections, set before each block: Glide follows it sample
    // by sample, each read with the Doppler shift of its path; Crossfade holds every read,
    // so its pitch, and fades a new set in as the arrival fades, at most once in the
    // arrival's fade interval; Stepped takes each change, and every level, at once.
    void setMotion (Motion m) noexcept { motion = m; }

    // How far in front of the listener a source stands at most in a space: as far as its
    // walls allow, short of the far wall (infinite in the open air). A source moved
    // beyond comes to rest just before it, while its level keeps to the law of distance.
    static float reachMetres (const Space& space) noexcept;

    // The longest reflection delay the ring of the direct sound holds.
    static constexpr float longestReflectionMs = 250.0f;

private:
    // Keeps length samples of the direct sound, scaled by the loudness as it follows its target.
    void keepDirect (const DirectPath::Output* direct, int length, bool stereo, float loudnessTarget, float follow) noexcept;
    // What feeds the field for length samples, as the direct sound gives way by the loudness.
    void feedField (const DirectPath::Output* direct, int length, bool stereo, const Coefficients& c) noexcept;
    // The chunk's reflections into reflectionChunk.
    void reflect (int length, const Coefficients& c) noexcept;
    // Into Crossfade's hold or out of it as the motion says, and in it the start of a
    // fade where the reflections have moved.
    void holdOrFollow (const Coefficients& c) noexcept;
    // The direct sound delay samples before position, between samples too.
    StereoFloat readDirect (float delay, int position) const noexcept;
    float gainFollowFor (const Coefficients& c) const noexcept { return motion == Motion::stepped ? 1.0f : c.gainFollow; }
    // The field fed by the reflections, and both added to room as it gives way.
    void late (int length, const Coefficients& c, float arrivalDelay, long long soundAge, StereoFloat* room) noexcept;

    std::vector<StereoFloat> directRing; // the direct sound, a power of two long
    int directMask = 0;
    int writePosition = 0;

    // Where each reflection was read at the end of the last chunk, so that a chunk moves
    // its reads on sample by sample and no delay steps: the aim, and the gaps of the two
    // followers behind it (the read lies at aim + headingGap + readGap).
    float readAims[maxReflections] {};
    float headingGaps[maxReflections] {};
    float readGaps[maxReflections] {};
    float seenDelays[maxReflections] {}; // each reflection's delay as the coefficients last gave it
    Motion motion = Motion::glide;
    bool holding = false; // in Crossfade's hold
    float heldDelays[maxReflections] {};
    float incomingDelays[maxReflections] {}; // in a fade, the delays fading in
    int fadePosition = -1;                   // samples into the fade, or -1
    int sinceFadeStart = 0;                  // up to fadeInterval
    int fadeLength = 1, fadeInterval = 1;
    std::vector<float> fadeCurve; // the fade-in share at each sample of a fade
    int stillSamples[maxReflections] {}; // since that changed, up to settleSamples
    alignas (16) float readGains[2 * maxReflections] {};
    float loudness = 1.0f; // follows loudnessScale
    LateField lateField;
    int silentFor = 0;    // samples run since the space last answered
    bool running = false; // whether the field has run since it was last silent

    // A chunk's loudness scale, sample by sample, its reflections and its field.
    float loudnessChunk[chunkLength];
    StereoFloat reflectionChunk[chunkLength];
    StereoFloat feedChunk[chunkLength]; // what feeds the field
    StereoFloat feedAirState;
    StereoFloat fieldChunk[chunkLength];
};
} // namespace quillaro
