#pragma once

namespace quillaro::listen
{
// A boosted ensemble of regression trees as flat tables: the trained model's shape,
// evaluated without any library.
class TreeEnsemble
{
public:
    struct Node
    {
        int feature;      // -1 for a leaf
        double threshold; // go left when the feature is at most this
        int left, right;  // node indices within the ensemble
        double value;     // a leaf's contribution, already scaled by the learning rate
    };

    const Node* nodes = nullptr;
    const int* roots = nullptr;
    int numTrees = 0;
    double baseValue = 0.0;

    double predict (const float* features) const;
};
} // namespace quillaro::listen
