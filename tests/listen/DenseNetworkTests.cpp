#include "listen/DenseNetwork.h"

#include <gtest/gtest.h>

using quillaro::listen::DenseNetwork;

// Three features, two hidden units, one output; the weights are stored as the trainer
// stores them, [input][output], so that a transposed reading gives other answers.
TEST (DenseNetwork, StandardisesClampsRectifiesAndSums)
{
    const double mean[] { 1.0, -2.0, 0.0 };
    const double scale[] { 2.0, 1.0, 0.5 };
    const double hiddenWeights[] { 1.0, -1.0,  // feature 0 to units 0 and 1
                                   0.5, 2.0,   // feature 1
                                   -1.0, 0.25 }; // feature 2
    const double hiddenBiases[] { 0.1, -0.2 };
    const double outputWeights[] { 3.0, -0.5 };
    const double outputBias[] { 0.7 };
    const DenseNetwork::Layer layers[] { { 3, 2, hiddenWeights, hiddenBiases }, { 2, 1, outputWeights, outputBias } };
    const DenseNetwork network { mean, scale, 6.0, layers, 2 };

    struct Case
    {
        float features[3];
        double expected;
    };
    // standardised s = ((f - mean) / scale, clamped to ±6); h = max (0, s·W + b); out = h·v + 0.7
    const Case cases[] {
        // s = (1, 1, 2): h0 = max (0, 1 + 0.5 - 2 + 0.1) = 0, h1 = max (0, -1 + 2 + 0.5 - 0.2) = 1.3
        { { 3.0f, -1.0f, 1.0f }, 0.7 - 0.5 * 1.3 },
        // s = (-1, 0, -1): h0 = max (0, -1 + 0 + 1 + 0.1) = 0.1, h1 = max (0, 1 + 0 - 0.25 - 0.2) = 0.55
        { { -1.0f, -2.0f, -0.5f }, 0.7 + 3.0 * 0.1 - 0.5 * 0.55 },
        // s = (6, 0, 0) after the clamp of (1000 - 1) / 2: h0 = 6.1, h1 = max (0, -6.2) = 0
        { { 1000.0f, -2.0f, 0.0f }, 0.7 + 3.0 * 6.1 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (network.predict (c.features), c.expected, 1e-12) << c.features[0];
}
