#pragma once

namespace quillaro
{
// A block is rendered in chunks of at most this many samples, each stage (or each run of
// steps, see sideBySide) over a whole chunk before the next starts: the long dependency
// chains of neighbouring samples then overlap in the processor instead of waiting for one
// another.
inline constexpr int chunkLength = 32;
} // namespace quillaro
