#pragma once

#include <algorithm>
#include <cmath>

namespace quillaro
{
// How far behind the arrival delay each read of the ring lies, while these distances
// change: each moves towards its target by at most speedLimit samples per sample, a
// chunk at a time, so a reflection tap that moves with the room's size steps by at most
// two thirds of a sample and bends its pitch by at most 2 %. Laid out as the direct
// path's own and cross reads, then the reflections' tap and cross reads.
class ReadOffsets
{
public:
    static constexpr int numDirect = 4;
    static constexpr int numReflections = 16;
    static constexpr int count = 2 * numDirect + 2 * numReflections;
    static constexpr float speedLimit = 0.02f;

    // At the targets.
    void land (const float* targets) noexcept { std::copy (targets, targets + count, current); }

    // The next length samples, towards targets.
    void next (const float* targets, int length) noexcept
    {
        const float largestStep = speedLimit * static_cast<float> (length);
        for (int k = 0; k < count; ++k)
        {
            const float distance = targets[k] - current[k];
            current[k] =
                std::abs (distance) <= largestStep ? targets[k] : current[k] + std::clamp (distance, -largestStep, largestStep);
        }
    }

    // Where the last chunk's reads lie.
    const float* get() const noexcept { return current; }
    bool isAt (const float* targets) const noexcept { return std::equal (current, current + count, targets); }

private:
    float current[count] {};
};
} // namespace quillaro
