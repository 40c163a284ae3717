#pragma once

#include <cstdint>
#include <vector>

// How long each instance's blocks take, per sample, kept apart by instance and by the
// octave of the block's size (32-63, ..., 512-1024 samples): a block costs more per
// sample the smaller it is and the heavier its settings. Each group keeps a histogram
// (bins of 1/32 octave, about 2 %) for its median and its slowest block exactly.
// add() allocates nothing.
//
// The slowest block is judged by its time beyond an allowance for what the machine took
// from the thread meanwhile (see Soak's fixed computation): on a virtual machine the
// thread's CPU time also runs while the host holds the virtual processor.
class BlockTimes
{
public:
    explicit BlockTimes (int instances);

    void add (int instance, int blockSize, double seconds, double allowanceSeconds = 0) noexcept;

    struct Worst
    {
        double ratio = 0;    // the slowest block's time per sample beyond its allowance, over its group's median
        int instance = -1;   // -1: no group had enough blocks
        int blockSize = 0;   // of the slowest block
        double seconds = 0;  // the slowest block's time
        double allowanceSeconds = 0; // the allowance it was given
        double medianSecondsPerSample = 0;
        long blocks = 0;     // in its group
    };

    // Over the groups of at least minimumBlocks blocks.
    Worst worst (long minimumBlocks) const;

    // How many blocks the group of this instance and block size holds.
    long blocksIn (int instance, int blockSize) const noexcept;

    // How many blocks of those groups took more than ratio times their group's median.
    long countAbove (double ratio, long minimumBlocks) const;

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
        double slowestSeconds = 0, slowestAllowance = 0;
        int slowestBlockSize = 0;
    };

    int groupOf (int instance, int blockSize) const noexcept;
    int medianBin (int group) const noexcept;

    std::vector<Group> groups;
    std::vector<std::uint32_t> counts; // bins per group
};
