#pragma once

#include "listen/DistanceEstimator.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace quillaro
{
// --estimate and --base auto: how far from the microphone a file was recorded, as the
// estimator hears it, in words and as JSON.
class DistanceReport
{
public:
    // Longer files are judged by their beginning: minutes of the same room tell no more.
    static constexpr double longestSeconds = 60.0;

    struct Heard
    {
        juce::String error; // the file could not be read; empty otherwise
        listen::DistanceEstimator::Estimate estimate;
    };

    static Heard hear (const juce::File& input);

    // "about 3.2 m (2.4 to 4.3 m)", or why there is no estimate.
    static juce::String describe (const listen::DistanceEstimator::Estimate& estimate);
    // One line of JSON: {"file": ..., "metres": ..., "low": ..., "high": ...} or with
    // "metres": null and a "reason"; "error" when the file could not be read.
    static juce::String toJson (const juce::File& input, const Heard& heard);
    // Metres with the precision the estimate deserves: 0.35, 3.2, 12.
    static juce::String formatMetres (float metres);

    // The whole --estimate command: one line per input on standard output. Returns the
    // exit status: failed when any file could not be read (an estimate that cannot be
    // made is an answer, not a failure).
    static int run (const juce::Array<juce::File>& inputs, bool json);
};
} // namespace quillaro
