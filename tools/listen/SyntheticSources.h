#pragma once

#include "Random.h"

#include <vector>

namespace quillaro::listen
{
// Dry sources made from formulas: plucked strings, struck noise, sustained tones, bowed
// strings and drum patterns, each a few seconds of notes with pauses between them.
// Training and test material.
class SyntheticSources
{
public:
    enum class Kind
    {
        pluck,
        hit,
        tone,
        bowed,
        drums
    };
    static constexpr int numKinds = 5;
    // The shipped model's material, through a plain chain, plays the first three alone, so
    // that it is made again as it was before the others were added.
    static constexpr int numPlainChainKinds = 3;
    static const char* name (Kind kind);

    static std::vector<float> make (Kind kind, double seconds, double sampleRate, Random& random);
};
} // namespace quillaro::listen
