#include "StochasticRoomSimulator.h"

#include <algorithm>
#include <cmath>

namespace quillaro::listen
{
namespace
{
constexpr double speedOfSound = RoomSimulator::speedOfSound;
constexpr double pi = 3.14159265358979323846;
constexpr auto& bandCentresHz = RoomSimulator::bandCentresHz;

// Absorption coefficients of typical surfaces per octave, 125 Hz to 8 kHz.
constexpr double materials[][RoomSimulator::numBands] {
    { 0.02, 0.02, 0.03, 0.04, 0.05, 0.05, 0.06 }, // plaster, concrete, glass
    { 0.10, 0.25, 0.55, 0.80, 0.90, 0.90, 0.85 }, // porous: curtains, foam, carpet on felt
    { 0.40, 0.30, 0.15, 0.10, 0.08, 0.07, 0.07 }, // panels and windows that resonate in the bass
    { 0.30, 0.45, 0.60, 0.70, 0.75, 0.75, 0.70 }, // seats and people
    { 0.15, 0.11, 0.10, 0.07, 0.06, 0.07, 0.07 }, // wood
};
constexpr int numMaterials = (int) (sizeof (materials) / sizeof (materials[0]));

// ISO 9613-1: the air's attenuation in dB per metre at f, temperature in kelvin, relative
// humidity in percent, at sea level.
double airDbPerMetre (double f, double kelvin, double humidityPercent)
{
    const double t0 = 293.15, t01 = 273.16;
    const double saturation = std::pow (10.0, -6.8346 * std::pow (t01 / kelvin, 1.261) + 4.6151);
    const double h = humidityPercent * saturation; // molar concentration of water vapour, %
    const double oxygen = 24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h);
    const double nitrogen = std::pow (kelvin / t0, -0.5) * (9.0 + 280.0 * h * std::exp (-4.17 * (std::pow (kelvin / t0, -1.0 / 3.0) - 1.0)));
    return 8.686 * f * f
         * (1.84e-11 * std::sqrt (kelvin / t0)
            + std::pow (kelvin / t0, -2.5)
                  * (0.01275 * std::exp (-2239.1 / kelvin) / (oxygen + f * f / oxygen)
                     + 0.1068 * std::exp (-3352.0 / kelvin) / (nitrogen + f * f / nitrogen)));
}

void addImpulse (std::vector<double>& band, double delaySamples, double gain)
{
    const auto at = (size_t) delaySamples;
    if (at + 1 >= band.size())
        return;
    const double fraction = delaySamples - (double) at;
    band[at] += gain * (1.0 - fraction);
    band[at + 1] += gain * fraction;
}
} // namespace

double StochasticRoomSimulator::reverberationSeconds (const Room& room, int band)
{
    return 0.161 * room.volume / (room.surface * room.absorption[(size_t) band] + 4.0 * room.airPerMetre[(size_t) band] * room.volume);
}

StochasticRoomSimulator::Room StochasticRoomSimulator::makeRoom (double rt60Seconds, double distanceMetres, Random& random)
{
    Room room;
    room.rt60Seconds = rt60Seconds;
    // A looser tie between size and decay than RoomSimulator's: a bare small room can ring long.
    const double logVolume = std::log (40.0) + 2.0 * std::log (rt60Seconds / 0.2) + random.uniform (-1.2, 1.2);
    const double elongation = random.uniform (1.0, 4.0);
    // The room's longest extent, cbrt(V e), must hold the distance with room to spare.
    const double least = std::pow (distanceMetres + 2.0, 3.0) / elongation;
    room.volume = std::clamp (std::exp (logVolume), std::max (12.0, least), 40000.0);
    room.surface = random.uniform (6.5, 10.0) * std::pow (room.volume, 2.0 / 3.0);

    const double kelvin = 273.15 + random.uniform (15.0, 28.0);
    const double humidity = random.uniform (25.0, 75.0);
    for (int b = 0; b < numBands; ++b)
        room.airPerMetre[(size_t) b] = airDbPerMetre (bandCentresHz[b], kelvin, humidity) / (10.0 * std::log10 (std::exp (1.0)));

    // The walls: a random mix of materials, scaled so that the 1 kHz decay is the one drawn.
    double weights[numMaterials], total = 0.0;
    for (auto& w : weights)
        total += (w = -std::log (1.0 - random.uniform() * 0.999)); // Dirichlet(1)
    std::array<double, numBands> mix {};
    for (int b = 0; b < numBands; ++b)
        for (int m = 0; m < numMaterials; ++m)
            mix[(size_t) b] += weights[m] / total * materials[m][b];
    const double target1k = (0.161 * room.volume / rt60Seconds - 4.0 * room.airPerMetre[3] * room.volume) / room.surface;
    const double scale = std::max (target1k, 0.01) / mix[3];
    for (int b = 0; b < numBands; ++b)
        room.absorption[(size_t) b] = std::clamp (mix[(size_t) b] * scale, 0.01, 0.98);

    const int floor = random.index (numMaterials);
    const double scatteringLow = random.uniform (0.05, 0.3), scatteringHigh = random.uniform (0.3, 0.9);
    for (int b = 0; b < numBands; ++b)
    {
        room.floorAbsorption[(size_t) b] = materials[floor][b];
        room.scattering[(size_t) b] = scatteringLow + (scatteringHigh - scatteringLow) * b / (numBands - 1.0);
    }
    return room;
}

StochasticRoomSimulator::Placement StochasticRoomSimulator::place (const Room&, double distanceMetres, Random& random)
{
    Placement p;
    p.distanceMetres = distanceMetres;
    p.microphoneHeight = random.uniform (0.8, 2.5);
    p.sourceHeight = random.uniform (0.4, 2.0);
    if (std::abs (p.microphoneHeight - p.sourceHeight) > 0.8 * distanceMetres)
        p.sourceHeight = p.microphoneHeight + random.uniform (-0.8, 0.8) * distanceMetres;
    // The source's pattern (a_b + (1 - a_b) cos(theta))^2, omni in the bass and narrowing to a
    // drawn a at 8 kHz, facing the microphone to within a drawn angle; its power towards the
    // microphone over its mean over the sphere, a^2 + (1 - a)^2 / 3.
    const double highShare = random.uniform (0.35, 1.0);
    const double facing = random.uniform (0.0, random.uniform (0.2, 2.5));
    for (int b = 0; b < numBands; ++b)
    {
        const double a = 1.0 - (1.0 - highShare) * b / (numBands - 1.0);
        const double towards = a + (1.0 - a) * std::cos (facing);
        p.directivity[(size_t) b] = towards * towards / (a * a + (1.0 - a) * (1.0 - a) / 3.0);
    }
    return p;
}

std::vector<float> StochasticRoomSimulator::impulseResponse (const Room& room, const Placement& placement, double sampleRate,
                                                             Random& random, const Microphone& microphone)
{
    const double distance = placement.distanceMetres;
    const double direct = distance / speedOfSound;
    double longestRt = 0.0;
    double decay[numBands]; // energy decay rate k = 6 ln 10 / T, per second
    for (int b = 0; b < numBands; ++b)
    {
        const double rt = reverberationSeconds (room, b);
        longestRt = std::max (longestRt, rt);
        decay[b] = 6.0 * std::log (10.0) / rt;
    }
    const int length = (int) std::ceil ((direct + std::min (longestRt, 3.0) * 1.1 + 0.05) * sampleRate);
    std::vector<std::vector<double>> band (numBands, std::vector<double> ((size_t) length, 0.0));

    // The direct sound: 1 / r, the source's directivity, the air, the proximity effect.
    for (int b = 0; b < numBands; ++b)
        addImpulse (band[(size_t) b], direct * sampleRate,
                    std::sqrt (placement.directivity[(size_t) b]) * microphone.proximityGain (bandCentresHz[b], distance)
                        * std::exp (-0.5 * room.airPerMetre[(size_t) b] * distance) / std::max (distance, 0.05));

    // The floor's reflection, specular but for its scattered share.
    const double dh = placement.microphoneHeight - placement.sourceHeight;
    const double horizontal = std::sqrt (std::max (distance * distance - dh * dh, 0.0));
    const double sum = placement.microphoneHeight + placement.sourceHeight;
    const double floorPath = std::sqrt (horizontal * horizontal + sum * sum);
    // The microphone aimed at the source: cos of the angle between the source and its floor image.
    const double floorCos = (horizontal * horizontal + placement.microphoneHeight * placement.microphoneHeight
                             - placement.sourceHeight * placement.sourceHeight)
                          / (std::max (distance, 0.05) * floorPath);
    for (int b = 0; b < numBands; ++b)
        addImpulse (band[(size_t) b], floorPath / speedOfSound * sampleRate,
                    std::sqrt ((1.0 - room.floorAbsorption[(size_t) b]) * (1.0 - room.scattering[(size_t) b]))
                        * microphone.gain (floorCos) * std::exp (-0.5 * room.airPerMetre[(size_t) b] * floorPath) / floorPath);

    // Reflections at random times until the mixing time, sqrt(V) ms: at time t after emission
    // the energy arriving per second is 4 pi c / V exp(-k t), shared among 4 pi c^3 t^2 / V
    // reflections a second, so each carries exp(-k t) / (c t)^2.
    const double mixing = std::clamp (0.001 * std::sqrt (room.volume), 0.02, 0.15) + direct;
    const double diffuseGain = std::sqrt (microphone.diffusePowerGain());
    double t = floorPath / speedOfSound;
    std::vector<double> burst;
    while (true)
    {
        const double rate = 4.0 * pi * std::pow (speedOfSound, 3.0) * t * t / room.volume;
        t += -std::log (1.0 - random.uniform()) / std::max (rate, 1.0);
        if (t >= mixing)
            break;
        const double sign = random.uniform() < 0.5 ? -1.0 : 1.0;
        // Arriving from anywhere: the microphone's gain for a random direction, the source's
        // power in a random direction (its mean is 1).
        const double cosine = random.uniform (-1.0, 1.0);
        const double sourceShare = random.uniform (0.3, 1.7);
        const double spread = random.uniform (0.0003, 0.003) * sampleRate; // the scattered burst's length
        for (int b = 0; b < numBands; ++b)
        {
            const double amplitude = std::sqrt (std::exp (-decay[b] * t) * sourceShare) / (speedOfSound * t) * sign * microphone.gain (cosine);
            const double scattered = room.scattering[(size_t) b];
            addImpulse (band[(size_t) b], t * sampleRate, amplitude * std::sqrt (1.0 - scattered));
            // The scattered share: a short burst of noise, decaying over its length, of the same energy.
            const auto n = (size_t) std::max (2.0, spread);
            burst.assign (n, 0.0);
            double energy = 0.0;
            for (size_t i = 0; i < n; ++i)
                energy += (burst[i] = random.gaussian() * std::exp (-3.0 * (double) i / (double) n)) * burst[i];
            const double norm = amplitude * std::sqrt (scattered / std::max (energy, 1e-12));
            const auto at = (size_t) (t * sampleRate);
            for (size_t i = 0; i < n && at + i < (size_t) length; ++i)
                band[(size_t) b][at + i] += burst[i] * norm;
        }
    }

    // The late field: noise whose energy per second is 4 pi c / V exp(-k t) from the
    // mixing time on, t counted from emission.
    const auto lateStart = (size_t) (mixing * sampleRate);
    for (int b = 0; b < numBands; ++b)
        for (size_t i = lateStart; i < (size_t) length; ++i)
        {
            const double time = (double) i / sampleRate;
            const double energy = 4.0 * pi * speedOfSound / room.volume * std::exp (-decay[b] * time) / sampleRate;
            band[(size_t) b][i] += std::sqrt (energy) * diffuseGain * random.gaussian();
        }
    return RoomSimulator::sumBands (band, sampleRate);
}
} // namespace quillaro::listen
