#pragma once

#include "RenderOptions.h"

#include <atomic>

namespace quillaro
{
// The whole command: parse, check every value, then render a file, write the
// demo or draw the plot. Returns the process's exit status. Errors go to
// standard error always; everything else only to a terminal, unless -q.
class RenderCommand
{
public:
    static int run (const juce::StringArray& arguments, const std::atomic<bool>& cancelled);

    // The same for the process's own arguments (without the program name).
    static int run (int count, const char* const* arguments, const std::atomic<bool>& cancelled);
};
} // namespace quillaro
