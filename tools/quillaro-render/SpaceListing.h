#pragma once

#include <juce_core/juce_core.h>

namespace quillaro
{
// --spaces: the spaces that --space names, with their size, reverberation and critical
// distance, as a table to read or as JSON, from the table the signal path uses.
class SpaceListing
{
public:
    // A line that says what the numbers are, then a header and one row per space, the
    // columns apart by at least two spaces. A space without walls has no volume and no
    // critical distance ("-"), and nothing rings in it (0).
    static juce::String table();

    // One JSON object per space and line: index, name, volume_m3, rt60_s (the mean of the
    // 500 Hz and 1 kHz bands) and critical_distance_m; null for volume and critical
    // distance, and 0 for rt60_s, in a space without walls.
    static juce::String json();

    // A number to four significant digits, without an exponent or trailing zeros: 0.5153,
    // 89.86, 19800.
    static juce::String significant (double value);
};
} // namespace quillaro
