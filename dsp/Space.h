#pragma once

namespace quillaro
{
// A place the source can be heard in: its size, its reverberation per octave band and
// the shape that puts its first reflections. Index 0 places the source with the eight
// fixed taps alone, as Quillaro always has; the open air has a ground and no walls.
struct Space
{
    static constexpr int numBands = 7;
    // The octave bands' centres, 125 Hz to 8 kHz.
    static constexpr float bandCentresHz[numBands] { 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };

    const char* name;
    bool hasWalls;      // a room: walls, a ceiling and a reverberant field
    bool hasGround;     // a floor or ground that reflects
    float lengthMetres; // the room's inside; 0 in the open air
    float widthMetres;
    float heightMetres;
    float rt60Seconds[numBands]; // the decay to -60 dB per band; 0 where nothing rings
    float groundReflection;      // the ground's pressure reflection factor in the open air

    float volumeCubicMetres() const noexcept { return lengthMetres * widthMetres * heightMetres; }
    float surfaceSquareMetres() const noexcept
    {
        return 2.0f * (lengthMetres * widthMetres + lengthMetres * heightMetres + widthMetres * heightMetres);
    }
    // The reverberation time quoted for the space: the mean of the 500 Hz and 1 kHz bands.
    float rt60MidSeconds() const noexcept { return 0.5f * (rt60Seconds[2] + rt60Seconds[3]); }
    // Where the direct sound and the reverberant field are equally loud, for an
    // omnidirectional source: r_c = 0.057 sqrt (V / T60).
    float criticalDistanceMetres() const noexcept;
    // How Room Character shifts the decay: every band's T60 times 2^(character / 10),
    // from 0.71 at -5 to 2 at +10 (roomCharacterScaled is character / 5, within -1..2).
    static float decayScaleFor (float roomCharacterScaled) noexcept;
    // How long the space rings on after the sound stops, to -60 dB in its slowest band,
    // with the reflections' lead: what a host must render after the input ends.
    float tailSeconds (float roomCharacterScaled) const noexcept;
    // The longest any space's field takes to decay by decayDb, in its slowest band and at
    // the longest Room Character.
    static float longestDecaySeconds (float decayDb) noexcept;
    // The walls' mean pressure reflection factor, from Sabine's absorption
    // alpha = 0.161 V / (S T60) at mid frequencies: sqrt (1 - alpha).
    float wallReflection() const noexcept;
};

inline constexpr int numSpaces = 7;
// The index of the room that suits dialogue best, where new instances start.
inline constexpr int defaultSpaceIndex = 3;

// The spaces' names, as the choice parameter lists them.
extern const char* const spaceNames[numSpaces];

// The space of an index; any index outside the table is index 0.
const Space& spaceAt (int index) noexcept;

// The index a parameter value names: rounded, and 0 when outside the table or not finite.
int spaceIndexOf (float value) noexcept;
} // namespace quillaro
