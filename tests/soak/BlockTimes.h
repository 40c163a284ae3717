#pragma once

#include <cstdint>
#include <vector>

// How long each instance's blocks take, per sample, kept apart by instance and by the
// octave of the block's size (32-63, ..., 512-1024 samples): a block costs more per
// sample the smaller it is and the heavier its settings. Each group keeps a histogram
// (bins of 1/32 octave, about 2 %) for its median and its slowest block exactly.
// add() allocates nothing.
class BlockTimes
{
public:
    explicit BlockTimes (int instances);

    void add (int instance, int blockSize, double seconds) noexcept;

    struct Worst
    {
        double ratio = 0;    // the slowest block's time per sample over its group's median
        int instance = -1;   // -1: no group had enough blocks
        int blockSize = 0;   // of the slowest block
        double seconds = 0;  // the slowest block's time
        double medianSecondsPerSample = 0;
        long blocks = 0;     // in its group
    };

    // Over the groups of at least minimumBlocks blocks.
    Worst worst (long minimumBlocks) const;

private:
    static constexpr int octaves = 6;         // 32 to 1024 samples
    static constexpr int binsPerOctave = 32;  // of time per sample
    static constexpr int lowestOctave = -40;  // 2^-40 s, about 1 ps per sample
    static constexpr int timeOctaves = 40;    // up to 1 s per sample
    static constexpr int bins = binsPerOctave * timeOctaves;

    struct Group
    {
        long blocks = 0;
        double slowestPerSample = 0;
        double slowestSeconds = 0;
        int slowestBlockSize = 0;
    };

    int groupOf (int instance, int blockSize) const noexcept;

    std::vector<Group> groups;
    std::vector<std::uint32_t> counts; // bins per group
};
