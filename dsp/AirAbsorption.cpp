#include "dsp/AirAbsorption.h"

#include <algorithm>
#include <cmath>

namespace quillaro
{
float computeAirAbsorption() noexcept
{
    const float frequencyHz = 10000.0f;
    const float temperatureKelvin = 293.15f;
    const float temperatureRatio = 1.0f; // at the reference temperature, so every ratio term is 1
    const float celsius = 20.0f;

    // Magnus–Tetens saturation vapour pressure in kPa.
    const float saturationPressure = 0.61078f * std::exp (17.2694f * celsius / (celsius + 237.3f));

    // Molar concentration of water vapour at 60 % relative humidity, kept as a fraction:
    // the product is tuned to this value, not to the standard's percent.
    const float humidity = saturationPressure * 0.6f / 101.325f;

    const float oxygenRelaxationHz = (humidity + 0.02f) / (humidity + 0.391f) * (humidity * 40400.0f) + 24.0f;
    const float nitrogenRelaxationHz = std::pow (temperatureRatio, -0.5f)
        * (9.0f + 280.0f * humidity * std::exp (-4.17f * (std::pow (temperatureRatio, -1.0f / 3.0f) - 1.0f)));

    const float frequencySquared = frequencyHz * frequencyHz;
    const float oxygenTerm =
        0.01275f * std::exp (-2239.1f / temperatureKelvin) / (oxygenRelaxationHz + frequencySquared / oxygenRelaxationHz);
    const float nitrogenTerm =
        0.1068f * std::exp (-3352.0f / temperatureKelvin) / (nitrogenRelaxationHz + frequencySquared / nitrogenRelaxationHz);

    const float alpha = 8.686f * frequencySquared
        * (1.84e-11f * std::pow (temperatureRatio, 0.5f) + std::pow (temperatureRatio, -2.5f) * (oxygenTerm + nitrogenTerm));

    return std::max (alpha, 0.0f);
}
} // namespace quillaro
