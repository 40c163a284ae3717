#pragma once

#include <string>
#include <vector>

namespace quillaro::listen
{
// What the estimator measures in a recording, at one analysis rate. Every value is a
// difference of levels, a rate of change of level or a ratio, so that the recording's
// gain cancels; none depends on where the material starts. The training tools export
// exactly these values, so training and use share one measurement.
class DistanceFeatures
{
public:
    static constexpr double analysisRate = 16000.0;

    struct Measurement
    {
        std::vector<float> values;    // count() values, in names() order
        double totalSeconds = 0.0;
        double activeSeconds = 0.0;   // frames well above the recording's own floor
        float loudestFrameRms = 0.0f; // absolute, only to recognise digital silence
        float dynamicRangeDb = 0.0f;  // loud frames over quiet ones: small for steady noise
    };

    static int count();
    static const std::vector<std::string>& names();

    // mono: the recording at analysisRate.
    static Measurement measure (const std::vector<float>& mono);
};
} // namespace quillaro::listen
