#include "listen/DenseNetwork.h"

#include <gtest/gtest.h>

using quillaro::listen::DenseNetwork;

// Three features, two hidden units, one output; the weights are stored as the trainer
// stores them, [input][output], so that a transposed reading gives other answers.
TEST (DenseNetwork, StandardisesClampsRectifiesAndSums)
{
    const float mean[] { 1.0, -2.0, 0.0 };
    const float scale[] { 2.0, 1.0, 0.5 };
    const float hiddenWeights[] { 1.0, -1.0,  // feature 0 to units 0 and 1
                                   0.5, 2.0,   // feature 1
                                   -1.0, 0.25 }; // feature 2
    const float hiddenBiases[] { 0.125f, -0.25f };
    const float outputWeights[] { 3.0, -0.5 };
    const float outputBias[] { 0.75f };
    const DenseNetwork::Layer layers[] { { 3, 2, hiddenWeights, hiddenBiases }, { 2, 1, outputWeights, outputBias } };
    const DenseNetwork network { mean, scale, 6.0, layers, 2 };

    struct Case
    {
        float features[3];
        double expected;
    };
    // standardised s = ((f - mean) / scale, clamped to ±6); h = max (0, s·W + b); out = h·v + 0.75
    const Case cases[] {
        // s = (1, 1, 2): h0 = max (0, 1 + 0.5 - 2 + 0.125) = 0, h1 = max (0, -1 + 2 + 0.5 - 0.25) = 1.25
        { { 3.0f, -1.0f, 1.0f }, 0.75 - 0.5 * 1.25 },
        // s = (-1, 0, -1): h0 = max (0, -1 + 0 + 1 + 0.125) = 0.125, h1 = max (0, 1 + 0 - 0.25 - 0.25) = 0.5
        { { -1.0f, -2.0f, -0.5f }, 0.75 + 3.0 * 0.125 - 0.5 * 0.5 },
        // s = (6, 0, 0) after the clamp of (1000 - 1) / 2: h0 = 6.125, h1 = max (0, -6.25) = 0
        { { 1000.0f, -2.0f, 0.0f }, 0.75 + 3.0 * 6.125 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (network.predict (c.features), c.expected, 1e-12) << c.features[0];
}
