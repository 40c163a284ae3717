#pragma once

#include "dsp/PlacementParameters.h"

namespace quillaro
{
// The processing targets of one block: what to do to the sound to move a source
// recorded at the base distance to the target distance. Constant within a block.
struct MoveTargets
{
    float targetMetres = 0.0f; // target distance, clamped
    float delaySamples = 0.0f; // extra arrival delay of direct sound and reflections
    float directGain = 1.0f;
    float reflectionLevel = 0.0f;   // gain of the early-reflection sum
    float reflectionCeiling = 0.0f; // reflection limit as a share of the direct peak
    float reflectionFloor = 0.0f;   // absolute part of that limit
    float roomCharacterScaled = 0.0f;
    float deReverbAmount = 0.0f; // strength of the reverb-tail suppressor
    float airCutoffHz = 20000.0f;
    float blurCutoffHz = 16000.0f;
    float blurAmount = 0.0f;    // blur when positive, sharpening when negative
    float dampingAmount = 0.0f; // damping when positive, brightening when negative
    float dampingCutoffHz = 12000.0f;
    float onsetSensitivity = 0.35f;
    float smoothingAmount = 0.0f;
    float diffusion = 0.0f;
    float bodyMix = 0.0f;
    float saturation = 0.0f;
    float compThresholdDb = -4.0f;
    float compRatio = 1.05f;
    float lowShelfGainDb = 0.0f;
    float autoGainFactor = 1.0f; // loudness compensation; 1 when auto gain is off
    float moving = 0.0f;         // 1 when the two distances differ by more than 0.0005 m
    float outputGain = 1.0f;
    float space = 0.0f;      // the space's index (see spaceAt); followed at once, never in between
    float roomShare = 0.0f;  // what a room adds beside the direct sound, as a share of its energy
    float addedShare = 0.0f; // 1 - (b/t)^2 moving farther: how much of a reflection the recording lacks
    float decayScale = 1.0f; // Room Character's factor on the space's T60
    float lateCut = 0.0f;    // in a space, moving nearer: the share of the recording's late field to take out
};

// Compares the profiles of the base and the target distance and derives the block's
// targets. sampleRate is only used for the arrival delay.
MoveTargets makeMoveTargets (const PlacementParameters& parameters, float sampleRate) noexcept;

// Cutoff of a first-order low-pass that loses lossDb at 10 kHz, limited to 800..20000 Hz.
float cutoffForLoss (float lossDb) noexcept;
} // namespace quillaro
