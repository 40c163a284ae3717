#pragma once

#include "dsp/PlacementProfile.h"

namespace quillaro
{
// The tone settings that shape the profile of any distance.
struct PlacementSettings
{
    float focus = 0.0f;
    float air = 0.0f;
    float room = 0.0f;
    float detail = 0.0f;
    float transient = 0.0f;
    float density = 0.0f;
    float roomCharacterScaled = 0.0f;     // roomCharacter / 5, limited to -1..2
    float airAbsorptionDbPerMetre = 0.0f; // computeAirAbsorption()

    // Any distance is accepted; it is clamped to 0..20 m first.
    PlacementProfile makeProfile (float metres) const noexcept;
};
} // namespace quillaro
