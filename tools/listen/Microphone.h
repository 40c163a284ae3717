#pragma once

namespace quillaro::listen
{
// A first-order microphone: pressure share a, gradient share 1 - a, so its gain for sound
// arriving at angle theta to its axis is a + (1 - a) cos(theta): 1 omni, 0.5 cardioid.
// Training material only: the simulators ask it for each arrival's gain.
struct Microphone
{
    double pressureShare = 1.0;

    bool isOmni() const { return pressureShare >= 1.0; }

    // g(theta) = a + (1 - a) cos(theta)
    double gain (double cosAngle) const { return pressureShare + (1.0 - pressureShare) * cosAngle; }

    // The power gain for a diffuse field, the mean of g^2 over the sphere: a^2 + (1 - a)^2 / 3.
    double diffusePowerGain() const
    {
        return pressureShare * pressureShare + (1.0 - pressureShare) * (1.0 - pressureShare) / 3.0;
    }

    // The proximity effect on the direct sound, on axis at distance r: the gradient part of a
    // spherical wave grows as |1 + 1 / (j k r)| = sqrt(1 + 1 / (k r)^2), k = 2 pi f / c.
    double proximityGain (double frequencyHz, double distanceMetres) const;
};
} // namespace quillaro::listen
