#pragma once

namespace quillaro
{
// Hears how long the recording's room rings, from the recording alone: a blind estimate
// of its reverberation time.
//
// Fed one energy value a hop (a few milliseconds apart), in the band where rooms and
// sources both have most of their energy. Where the level falls freely (it never rises
// more than a decibel above the lowest it has reached since the fall began), the part of
// the fall that comes more than 50 ms after its start is late reverberation: the direct
// sound and the first reflections have gone. A straight line fitted through that part in
// decibels gives a decay rate, T60 = -60 / slope.
//
// A fall that reaches the floor within a few tenths of a second says the room lets sound
// die at least that fast (a dry voice between words, a damper), and counts as a decay
// time of its depth over its length.
//
// A received sound can fade more slowly than its room (a note dying away), but never faster
// once its direct sound has passed. So the estimate is the lower third of the last few
// falls, not their mean, and it follows that part of the way with each new fall, so that
// one odd fall moves it little. Until the first fall it takes the room to be dead.
class DecayTracker
{
public:
    struct Settings
    {
        float hopSeconds = 0.005f;
        int skipHops = 10;    // the first 50 ms of a fall: direct sound and early reflections
        int shortestFit = 20; // at least 100 ms of late decay to fit
        float energyShare = 1.0f; // a 10 ms one-pole over the hops' energy
        static Settings forHop (float hopSeconds) noexcept;
    };

    static constexpr float energySeconds = 0.01f;
    static constexpr float startingSeconds = 0.3f; // a dead room, until the first fall is heard
    static constexpr float shortestSeconds = 0.15f;
    static constexpr float longestSeconds = 4.0f;

    void reset() noexcept;

    // One hop's energy (any scale: only ratios count).
    void push (float energy, const Settings& settings) noexcept;

    // The reverberation time heard so far, in seconds.
    float seconds() const noexcept { return estimateSeconds; }

private:
    void endFall (const Settings& settings) noexcept;
    void addFall (float t60) noexcept;

    static constexpr int kept = 9; // falls the lower third is taken of
    static constexpr float riseToleranceDb = 2.0f;
    static constexpr float leftPeakDb = 3.0f;      // a fall's clock starts this far below its peak
    static constexpr float aboveFloorDb = 12.0f;   // a fall stops where it nears the floor
    static constexpr float floorRiseDb = 0.05f;    // per hop: the floor climbs back 10 dB a second
    static constexpr float shortestDropDb = 4.0f;  // a fit must span at least this fall
    static constexpr float floorFallDb = 20.0f;    // a fall to the floor tells only if it is this deep
    static constexpr float followShare = 0.5f;    // of the way to the lower third, each fall

    float estimateSeconds = startingSeconds;
    float smoothedEnergy = 0.0f;
    float floorDb = 0.0f;
    bool floorKnown = false;

    // The fall under way: its hops, its lowest level, and its levels past the skip.
    static constexpr int longestFit = 200;
    int fallHops = 0;
    int hopsSinceLeaving = 0;
    float fallLowestDb = 0.0f;
    float fallStartDb = 0.0f;
    float fittedDb[longestFit] {};
    int fitted = 0;

    float falls[kept] {};
    int numFalls = 0, nextFall = 0;
};
} // namespace quillaro
