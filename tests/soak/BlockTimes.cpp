/*
 * Sorts measured block times into groups by instance and block-size octave, then reads medians,
 * the slowest block and outlier counts from them. add() updates a group's exact record and its
 * histogram; worst() and countAbove() walk the groups later and both take the median from
 * medianBin(). Nothing here locks, so reads must not overlap add() on another thread.
 */
#include "BlockTimes.h"

#include <algorithm>
#include <cmath>

BlockTimes::BlockTimes (int instances)
    : groups ((size_t) (instances * octaves)), counts ((size_t) (instances * octaves * bins))
{
}

int BlockTimes::groupOf (int instance, int blockSize) const noexcept
{
    // 32 to 63 samples give octave 0, 512 to 1023 give 4 and 1024 gives 5; sizes outside go to the
    // nearest end.
    const int octave = std::clamp ((int) std::floor (std::log2 ((double) blockSize)) - 5, 0, octaves - 1);
    return instance * octaves + octave;
}

void BlockTimes::add (int instance, int blockSize, double seconds, double allowanceSeconds) noexcept
{
    auto& group = groups[(size_t) groupOf (instance, blockSize)];
    const double perSample = seconds / (double) blockSize;
    const double beyondPerSample = std::max (0.0, seconds - allowanceSeconds) / (double) blockSize;
    ++group.blocks;
    if (beyondPerSample > group.slowestPerSample)
    {
        group.slowestPerSample = beyondPerSample;
        group.slowestSeconds = seconds;
        group.slowestAllowance = allowanceSeconds;
        group.slowestBlockSize = blockSize;
    }
    // bin = 32 log2 (t), from 2^-40 s.
    const double position = (std::log2 (std::max (perSample, 1e-15)) - lowestOctave) * binsPerOctave;
    // 2^-20 s per sample falls in bin (-20 + 40) * 32 = 640. The 1e-15 floor keeps the logarithm
    // finite for a measured zero, which lands in bin 0.
    const int bin = std::clamp ((int) position, 0, bins - 1);
    ++counts[(size_t) groupOf (instance, blockSize) * bins + (size_t) bin];
}

long BlockTimes::blocksIn (int instance, int blockSize) const noexcept
{
    return groups[(size_t) groupOf (instance, blockSize)].blocks;
}

// Adds up bins from the fastest until they hold half the blocks: of 5, the third decides.
int BlockTimes::medianBin (int g) const noexcept
{
    long seen = 0;
    int bin = 0;
    for (; bin < bins; ++bin)
    {
        seen += counts[(size_t) g * bins + (size_t) bin];
        if (2 * seen >= groups[(size_t) g].blocks)
            break;
    }
    return bin;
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
        const double median = std::exp2 (((double) medianBin (g) + 0.5) / binsPerOctave + lowestOctave);
        const double ratio = group.slowestPerSample / median;
        if (ratio > result.ratio)
            result = { ratio, g / octaves, group.slowestBlockSize, group.slowestSeconds, group.slowestAllowance, median, group.blocks };
    }
    return result;
}

// The histogram holds whole times, so unlike worst() this subtracts no allowance. A ratio of 10
// starts ceil (106.3 + 0.5) = 107 bins above the median's.
long BlockTimes::countAbove (double ratio, long minimumBlocks) const
{
    long above = 0;
    // Bins from the one whose lower edge is ratio times the median's middle, to the bin.
    const int binsAbove = (int) std::ceil (std::log2 (ratio) * binsPerOctave + 0.5);
    for (int g = 0; g < (int) groups.size(); ++g)
    {
        if (groups[(size_t) g].blocks < minimumBlocks)
            continue;
        for (int bin = medianBin (g) + binsAbove; bin < bins; ++bin)
            above += counts[(size_t) g * bins + (size_t) bin];
    }
    return above;
}
