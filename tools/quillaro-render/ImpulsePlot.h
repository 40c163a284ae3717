#pragma once

#include "ParameterSettings.h"

#include <juce_graphics/juce_graphics.h>

namespace quillaro
{
// Draws what a set of parameter values does to an impulse: the energy-time curve
// of the dry and the processed impulse over the first 150 ms, and their
// magnitude spectra from 20 Hz to 20 kHz.
class ImpulsePlot
{
public:
    struct Responses
    {
        std::vector<float> dry, processed; // from the impulse on, scaled so the impulse is 1
        double sampleRate = 48000.0;
        float etcMilliseconds = 150.0f; // what the energy-time curve shows: longer in a room, whose field rings on
    };

    // The impulse comes after half a second of silence, once the processor's
    // fade-in from the dry signal is over, so the picture shows the settled effect.
    static Responses measure (const ParameterSettings& settings, double sampleRate);

    static juce::Image draw (const Responses& responses, const juce::String& subtitle);

    // Writes a PNG; returns an error message or an empty string.
    static juce::String writePng (const juce::Image& image, const juce::File& file);

    // Magnitude in dB of the response at each of the given frequencies, averaged
    // over a twelfth of an octave around each.
    static std::vector<float> magnitudeDb (const std::vector<float>& response, double sampleRate,
                                           const std::vector<float>& frequenciesHz);
};
} // namespace quillaro
