/*
 * Works out how much a directional microphone lifts a close source's low frequencies, taking
 * distances under 5 cm as 5 cm.
 */
#include "Microphone.h"

#include "RoomSimulator.h"

#include <algorithm>
#include <cmath>

namespace quillaro::listen
{
double Microphone::proximityGain (double frequencyHz, double distanceMetres) const
{
    const double kr = 2.0 * 3.14159265358979323846 * frequencyHz / RoomSimulator::speedOfSound * std::max (distanceMetres, 0.05);
    return pressureShare + (1.0 - pressureShare) * std::sqrt (1.0 + 1.0 / (kr * kr));
}
} // namespace quillaro::listen
