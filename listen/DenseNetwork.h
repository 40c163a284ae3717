#pragma once

namespace quillaro::listen
{
// A small fully connected network as flat tables of single-precision parameters,
// evaluated in double precision without any library: the features are standardised and
// clamped, pass through layers with rectified outputs, and the last layer's single
// output is the answer.
class DenseNetwork
{
public:
    struct Layer
    {
        int inputs = 0, outputs = 0;
        const float* weights = nullptr; // [input][output], as the trainer stores them
        const float* biases = nullptr;
    };

    static constexpr int widestLayer = 256;

    const float* featureMean = nullptr;
    const float* featureScale = nullptr;
    double clampAt = 6.0; // standardised features beyond this many deviations are held there
    const Layer* layers = nullptr;
    int numLayers = 0;

    double predict (const float* features) const;
};
} // namespace quillaro::listen
