#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// --spaces: the spaces that --space names, with their size, reverberation, critical
// distance and reach, as a table to read or as JSON, from the table the signal path uses.
// The reach is how far in front of the listener a source can stand, short of the far wall.
class SpaceListing
{
public:
    // A line that says what the numbers are, then a header and one row per space, the
    // columns apart by at least two spaces. A space without walls has no volume, no
    // critical distance and no reach ("-"), and nothing rings in it (0).
    static juce::String table();

    // One JSON object per space and line: index, name, volume_m3, rt60_s (the mean of the
    // 500 Hz and 1 kHz bands), critical_distance_m and reach_m; null for volume, critical
    // distance and reach, and 0 for rt60_s, in a space without walls.
    static juce::String json();

    // A number to four significant digits, without an exponent or trailing zeros: 0.5153,
    // 89.86, 19800.
    static juce::String significant (double value);
};
} // namespace quillaro
