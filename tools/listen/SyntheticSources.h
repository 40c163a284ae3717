#pragma once

#include "Random.h"

#include <vector>

namespace quillaro::listen
{
// Dry sources made from formulas: plucked strings, struck noise and sustained tones,
// each a few seconds of notes with pauses between them. Training and test material.
class SyntheticSources
{
public:
    enum class Kind
    {
        pluck,
        hit,
        tone
    };
    static constexpr int numKinds = 3;

    static std::vector<float> make (Kind kind, double seconds, double sampleRate, Random& random);
};
} // namespace quillaro::listen
