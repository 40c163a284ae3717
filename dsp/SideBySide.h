#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// Runs the steps over the samples of a chunk side by side: sample n goes through every
// step, in the order given, before sample n + 1 goes through any.
//
// Each step owns its state and sees exactly its own operations in its own order, so the
// result is the one of running each step over the whole chunk before the next, to the bit.
// What changes is what the processor can overlap. One recurrence loop after another waits
// on each loop's sample-to-sample chain in turn (a follower's is about 13 cycles) while
// most execution ports sit idle; with the steps side by side, the chains of different
// states run at once and a sample costs about the longest of them.
//
// A step may read what an earlier step of the same sample wrote, never what a later one
// will write. Nothing that needs a whole chunk (a library call over its lanes) can sit
// between two steps: that is where one run of steps ends and the next begins.
template <typename... Steps>
forcedinline void sideBySide (int length, Steps&&... steps) noexcept
{
    for (int n = 0; n < length; ++n)
        (steps (n), ...);
}
} // namespace quillaro
