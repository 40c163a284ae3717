#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// One run of steps over the samples of a chunk: sample n goes through every step, in the
// order given, before sample n + 1 goes through any. A chunk's work is a sequence of such
// runs, each over the whole chunk before the next begins.
//
// Each step owns its state and sees exactly its own operations in its own order, so how
// steps are split into runs or grouped in one changes no bit; it changes what the
// processor can overlap. It holds only so many instructions in flight: a run whose sample
// is one long chain through many states costs that chain's depth per sample, and split
// into shorter runs, several samples' chains are in flight at once. A short recurrence
// that waits on its own latency does better beside an independent one in the same run.
//
// A step may read what an earlier step of the same sample wrote, never what a later one
// will write. A call over the whole chunk (a library call over its lanes) ends a run.
template <typename... Steps>
forcedinline void sideBySide (int length, Steps&&... steps) noexcept
{
    for (int n = 0; n < length; ++n)
        (steps (n), ...);
}
} // namespace quillaro
