#pragma once

namespace quillaro
{
// The parameter values one block works with, in the parameter order.
struct PlacementParameters
{
    float distanceOffset = 1.0f;  // Move: the target distance, metres
    float initialDistance = 1.0f; // Base Distance: the recorded distance, metres
    float focus = 0.0f;
    float air = 0.0f;
    float room = 0.0f;
    float detail = 0.0f;
    float roomCharacter = 0.0f;
    float deReverb = 0.0f;
    float transientBlur = 0.0f;
    float density = 0.0f;
    float autoGain = 1.0f; // on above 0.5
    float output = 0.0f;   // dB
    float motion = 1.0f;   // how changes are followed: 0 stepped, 1 glide, 2 crossfade
    float space = 0.0f;    // the space the source is heard in, an index of spaceAt; 0 the eight taps alone
    float sync = 0.0f;     // Sync to Picture, on above 0.5: no arrival delay
};
} // namespace quillaro
