/*
 * Builds the one model on the first call to trained() and returns that same instance afterwards.
 */
#include "listen/EstimatorModel.h"
namespace quillaro::listen {
namespace { const TreeEnsemble::Node nodes[] { { -1, 0.0, 0, 0, 0.0 } }; const int roots[] { 0 }; }
const EstimatorModel& EstimatorModel::trained() { static const EstimatorModel m { { nodes, roots, 1, 1.0 }, 0, 0.0, 1.0, 0, nullptr, nullptr, nullptr, "untrained" }; return m; }
}
