#pragma once

namespace quillaro
{
// Hears how long the recording's room rings, from the recording alone: a blind estimate
// of its reverberation time.
//
// Fed one energy value a hop (a few milliseconds apart), in the band where rooms and
// sources both have most of their energy. A fall begins at a peak; it goes on while the
// level stays below the peak and never climbs more than riseToleranceDb above the lowest
// it has reached, and ends near the floor (the quietest level of the last two seconds,
// or, before anything quieter is heard, 60 dB under the first sound). Its clock starts once the level has left the
// peak by leftPeakDb; what comes more than 50 ms later is late reverberation, the direct
// sound and the first reflections gone, and a straight line fitted through it in decibels
// gives a decay time, T60 = -60 / slope.
//
// Two kinds of fall say the room is dead, or all but: one that reaches the floor within
// 0.3 s (a dry voice between words, a damper), which counts as its depth over its length,
// and one too far from a straight line (a sound that holds and then drops away with no
// room to carry it on).
//
// A received sound can fade more slowly than its room (a note dying away), but not faster
// once its direct sound has passed. So the estimate is the lower third of the last few
// falls, and follows it half way with each new fall, so that one odd fall moves it little.
// Until the first fall it takes the room to be dead; a first fall that is long and clean is
// taken as it is, and while it is under way its line so far stands in for it.
class DecayTracker
{
public:
    struct Settings
    {
        float hopSeconds = 0.005f;
        float energyShare = 1.0f;   // a 10 ms one-pole over the hops' energy
        int skipHops = 10;          // 50 ms: direct sound and early reflections
        int shortestFit = 20;       // 100 ms of late decay to fit
        int longFit = 40;           // 200 ms of clean late decay: enough to go on alone
        int quickestFloorHops = 60; // a fall to the floor within 0.3 s is a fast one
        int floorPieceHops = 50;    // the floor is the quietest of pieces this long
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
    // The decay time of the fall's fitted part: 0 where it says nothing (too short, too
    // shallow, not falling), shortestSeconds where it is too rough for a room's.
    float fittedDecaySeconds (const Settings& settings) const noexcept;
    void endFall (const Settings& settings) noexcept;
    void addFall (float t60, bool takeAtOnce) noexcept;

    static constexpr int kept = 9; // falls the lower third is taken of
    static constexpr float riseToleranceDb = 2.0f;
    static constexpr float leftPeakDb = 3.0f;
    static constexpr float aboveFloorDb = 12.0f; // a fall ends this near the floor
    static constexpr float floorSeconds = 2.0f;
    static constexpr int floorPieces = 8;
    static constexpr float unheardFloorDb = 60.0f; // the floor under the first sound, until heard
    static constexpr float roughestFitDb = 1.6f;   // rms distance of a room's fall from its line
    static constexpr float shortestDropDb = 4.0f;  // a fit must span at least this fall
    static constexpr float floorFallDb = 20.0f;    // a fall to the floor tells only if it is this deep
    static constexpr float followShare = 0.5f;     // of the way to the lower third, each fall

    float estimateSeconds = startingSeconds;
    float heardSeconds = startingSeconds; // from the falls that have ended
    float smoothedEnergy = 0.0f;
    float quietestDb[floorPieces] {}; // each piece's quietest level
    int quietestAt = 0, quietestHops = 0;
    bool floorKnown = false, floorHeard = false;

    // The fall under way.
    static constexpr int longestFit = 200;
    int fallHops = 0;
    int hopsSinceLeaving = 0;
    float fallPeakDb = 0.0f;
    float fallLowestDb = 0.0f;
    float fittedDb[longestFit] {};
    int fitted = 0;

    float falls[kept] {};
    int numFalls = 0, nextFall = 0;
};
} // namespace quillaro
