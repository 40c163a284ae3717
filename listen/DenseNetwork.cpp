/*
 * Evaluates a chain of dense layers on two stack buffers that swap roles after each layer, leaving
 * the parameter tables untouched.
 */
#include "listen/DenseNetwork.h"

#include <algorithm>

namespace quillaro::listen
{
double DenseNetwork::predict (const float* features) const
{
    if (numLayers == 0)
        return 0.0;
    // Each layer's inputs and outputs must fit in widestLayer, and its outputs must match the next
    // layer's inputs.
    double a[widestLayer], b[widestLayer];
    double* in = a;
    double* out = b;
    for (int i = 0; i < layers[0].inputs; ++i)
        in[i] = std::clamp (((double) features[i] - featureMean[i]) / featureScale[i], -clampAt, clampAt);

    for (int l = 0; l < numLayers; ++l)
    {
        const auto& layer = layers[l];
        // out = max (0, in · W + b), the last layer without the rectifier
        for (int o = 0; o < layer.outputs; ++o)
            out[o] = layer.biases[o];
        for (int i = 0; i < layer.inputs; ++i)
            for (int o = 0; o < layer.outputs; ++o)
                out[o] += in[i] * layer.weights[i * layer.outputs + o];
        if (l + 1 < numLayers)
            for (int o = 0; o < layer.outputs; ++o)
                out[o] = std::max (out[o], 0.0);
        std::swap (in, out);
    }
    // The swap after the last layer left its outputs in this buffer.
    return in[0];
}
} // namespace quillaro::listen
