#pragma once

namespace quillaro
{
// Atmospheric absorption at 10 kHz in dB per metre for air at 20 °C, 60 % relative
// humidity and standard pressure (ISO 9613-1 pure-tone coefficient). Always the same value.
float computeAirAbsorption() noexcept;
} // namespace quillaro
