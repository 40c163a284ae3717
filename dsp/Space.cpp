#include "dsp/Space.h"

#include <algorithm>
#include <cmath>

namespace quillaro
{
namespace
{
// The reverberation times are what the field's damping makes of each space's decay at
// mid frequencies and at 4 kHz (see SpaceField): nearly flat below 1 kHz, shorter above,
// as furnished rooms and halls with an audience are.
// clang-format off
constexpr Space spaces[numSpaces] {
    //  name                 walls  ground  L      W      H      T60 125 .. 8k                                         ground
    { "Reflections Only",  false, false,  0.0f,  0.0f,  0.0f,  { 0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f },   0.0f  },
    { "Open Air",          false, true,   0.0f,  0.0f,  0.0f,  { 0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f },   0.7f  },
    { "Small Room",        true,  true,   4.0f,  3.6f,  2.6f,  { 0.31f, 0.31f, 0.31f, 0.31f, 0.29f, 0.25f, 0.18f }, 0.0f  },
    { "Living Room",       true,  true,   6.4f,  5.2f,  2.7f,  { 0.52f, 0.52f, 0.52f, 0.51f, 0.49f, 0.41f, 0.28f }, 0.0f  },
    { "Studio Hall",       true,  true,   15.0f, 11.0f, 5.0f,  { 0.94f, 0.94f, 0.94f, 0.92f, 0.87f, 0.72f, 0.47f }, 0.0f  },
    { "Concert Hall",      true,  true,   40.0f, 25.0f, 15.0f, { 2.30f, 2.30f, 2.29f, 2.25f, 2.11f, 1.70f, 1.02f }, 0.0f  },
    { "Church",            true,  true,   50.0f, 22.0f, 18.0f, { 3.57f, 3.57f, 3.55f, 3.48f, 3.24f, 2.55f, 1.47f }, 0.0f  },
};
// clang-format on
} // namespace

const char* const spaceNames[numSpaces] { spaces[0].name, spaces[1].name, spaces[2].name, spaces[3].name,
                                          spaces[4].name, spaces[5].name, spaces[6].name };

float Space::criticalDistanceMetres() const noexcept
{
    return hasWalls ? 0.057f * std::sqrt (volumeCubicMetres() / rt60MidSeconds()) : 0.0f;
}

float Space::wallReflection() const noexcept
{
    if (! hasWalls)
        return 0.0f;
    const float absorption = std::min (0.161f * volumeCubicMetres() / (surfaceSquareMetres() * rt60MidSeconds()), 0.95f);
    return std::sqrt (1.0f - absorption);
}

float Space::decayScaleFor (float roomCharacterScaled) noexcept
{
    return std::exp2 (0.5f * std::clamp (roomCharacterScaled, -1.0f, 2.0f));
}

float Space::longestDecaySeconds (float decayDb) noexcept
{
    float slowest = 0.0f;
    for (const auto& space : spaces)
        for (const float rt60 : space.rt60Seconds)
            slowest = std::max (slowest, rt60);
    return slowest * decayScaleFor (2.0f) * decayDb / 60.0f;
}

float Space::tailSeconds (float roomCharacterScaled) const noexcept
{
    if (! hasWalls)
        return 0.0f;
    // The first reflections and the field's own delays lead the decay by at most this.
    constexpr float reflectionLeadSeconds = 0.25f;
    return *std::max_element (rt60Seconds, rt60Seconds + numBands) * decayScaleFor (roomCharacterScaled) + reflectionLeadSeconds;
}

const Space& spaceAt (int index) noexcept { return spaces[index >= 0 && index < numSpaces ? index : 0]; }

int spaceIndexOf (float value) noexcept
{
    if (! (value >= 0.0f && value <= static_cast<float> (numSpaces - 1)))
        return 0;
    return static_cast<int> (std::lround (value));
}
} // namespace quillaro
