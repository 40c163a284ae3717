#pragma once

namespace quillaro
{
// The acoustic traits of a source heard at one distance. Plain value record.
struct PlacementProfile
{
    float metres = 0.0f;            // the distance, clamped to 0..20
    float farness = 0.0f;           // metres / 20
    float proximity = 0.0f;         // 1 at 0 m, 0 from 1 m on
    float nearField = 0.0f;         // 1 at 0 m, 0 from 3.2 m on
    float directGain = 0.0f;        // level of the direct sound
    float reflectionLevel = 0.0f;   // level of the early-reflection sum
    float reflectionCeiling = 0.0f; // reflection limit as a share of the direct peak
    float reflectionFloor = 0.0f;   // absolute part of that limit
    float airLossDb = 0.0f;         // air loss at 10 kHz over the distance
    float blurAmount = 0.0f;        // onset smearing
    float dampingAmount = 0.0f;     // high-band damping
    float dampingCutoffHz = 0.0f;   // split between low band and damped high band
    float onsetSensitivity = 0.0f;  // weight of the onset detector steering the damping
    float smoothingAmount = 0.0f;   // share of the low-passed high band
    float diffusion = 0.0f;         // diffuseness of the reflections
    float bodyMix = 0.0f;           // share of the two body taps in the direct sound
    float saturation = 0.0f;        // soft saturation amount
    float compThresholdDb = 0.0f;   // compressor threshold
    float compRatio = 0.0f;         // compressor ratio
    float proximityBoostDb = 0.0f;  // low-frequency proximity boost
};
} // namespace quillaro
