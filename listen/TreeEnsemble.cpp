#include "listen/TreeEnsemble.h"

namespace quillaro::listen
{
double TreeEnsemble::predict (const float* features) const
{
    double sum = baseValue;
    for (int t = 0; t < numTrees; ++t)
    {
        const Node* node = &nodes[roots[t]];
        while (node->feature >= 0)
            // Compared as the trainer compares: the feature in single precision, widened.
            node = &nodes[(double) features[node->feature] <= node->threshold ? node->left : node->right];
        sum += node->value;
    }
    return sum;
}
} // namespace quillaro::listen
