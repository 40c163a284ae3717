#include "BlockTimes.h"

#include <algorithm>
#include <cmath>

BlockTimes::BlockTimes (int instances)
    : groups ((size_t) (instances * octaves)), counts ((size_t) (instances * octaves * bins))
{
}

int BlockTimes::groupOf (int instance, int blockSize) const noexcept
{
    const int octave = std::clamp ((int) std::floor (std::log2 ((double) blockSize)) - 5, 0, octaves - 1);
    return instance * octaves + octave;
}

void BlockTimes::add (int instance, int blockSize, double seconds) noexcept
{
    auto& group = groups[(size_t) groupOf (instance, blockSize)];
    const double perSample = seconds / (double) blockSize;
    ++group.blocks;
    if (perSample > group.slowestPerSample)
    {
        group.slowestPerSample = perSample;
        group.slowestSeconds = seconds;
        group.slowestBlockSize = blockSize;
    }
    // bin = 32 log2 (t), from 2^-40 s.
    const double position = (std::log2 (std::max (perSample, 1e-15)) - lowestOctave) * binsPerOctave;
    const int bin = std::clamp ((int) position, 0, bins - 1);
    ++counts[(size_t) groupOf (instance, blockSize) * bins + (size_t) bin];
}

BlockTimes::Worst BlockTimes::worst (long minimumBlocks) const
{
    Worst result;
    for (int g = 0; g < (int) groups.size(); ++g)
    {
        const auto& group = groups[(size_t) g];
        if (group.blocks < minimumBlocks)
            continue;
        // The median's bin, read at its middle.
        long seen = 0;
        int bin = 0;
        for (; bin < bins; ++bin)
        {
            seen += counts[(size_t) g * bins + (size_t) bin];
            if (2 * seen >= group.blocks)
                break;
        }
        const double median = std::exp2 (((double) bin + 0.5) / binsPerOctave + lowestOctave);
        const double ratio = group.slowestPerSample / median;
        if (ratio > result.ratio)
            result = { ratio, g / octaves, group.slowestBlockSize, group.slowestSeconds, median, group.blocks };
    }
    return result;
}
