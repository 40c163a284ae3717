/*
 * Renders the spaces' acoustic figures as text, either as an aligned table or as one JSON object
 * per line. Both forms read the same space data and pass their measurements through one rounding
 * helper, so they print identical digits. The table is built in two passes, cells first and
 * padding second, because column widths depend on every row.
 */
#include "SpaceListing.h"

#include "dsp/Space.h"
#include "processor/SpaceReach.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace quillaro
{
juce::String SpaceListing::significant (double value)
{
    // Catches NaN as well as zero; the logarithm below has no usable integer result for either.
    if (! (std::abs (value) > 0.0))
        return "0";
    // The exponent sets the decimals: 0.5153 has exponent -1 and gets 4, 89.86 has 1 and gets 2.
    // From 1000 up it is 0, so whole digits are kept.
    const auto decimals = juce::jmax (0, 3 - (int) std::floor (std::log10 (std::abs (value))));
    char fixed[64];
    std::snprintf (fixed, sizeof (fixed), "%.*f", decimals, value);
    juce::String text (fixed);
    // Without a decimal point the zeros carry value: trimming 19800 would leave 198.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text;
}

juce::String SpaceListing::table()
{
    std::vector<juce::StringArray> rows;
    rows.push_back ({ "index", "name", juce::String (juce::CharPointer_UTF8 ("volume m\xc2\xb3")) });
    for (int band = 0; band < Space::numBands; ++band)
    {
        const auto hertz = Space::bandCentresHz[band];
        const auto centre = hertz < 1000.0f ? juce::String (juce::roundToInt (hertz)) + " Hz"
                                            : juce::String (juce::roundToInt (hertz / 1000.0f)) + " kHz";
        rows.back().add (band == 0 ? "T60 " + centre : centre);
    }
    // Header order must match the order in which cells are added below.
    rows.back().addArray ({ "RT60", "critical distance m", "reach m" });

    for (int index = 0; index < numSpaces; ++index)
    {
        const auto& space = spaceAt (index);
        juce::StringArray row { juce::String (index), space.name };
        row.add (space.hasWalls ? significant (space.volumeCubicMetres()) : "-");
        for (const auto t60 : space.rt60Seconds)
            row.add (significant (t60));
        row.add (significant (space.rt60MidSeconds()));
        row.add (space.hasWalls ? significant (space.criticalDistanceMetres()) : "-");
        const auto reach = spaceReachMetres (space);
        // An infinite reach must not get to the rounding, which needs a finite logarithm.
        row.add (std::isfinite (reach) ? significant (reach) : "-");
        rows.push_back (row);
    }

    // Sized by the header, so no row may have more cells than it.
    std::vector<int> widths ((size_t) rows.front().size(), 0);
    for (const auto& row : rows)
        for (int column = 0; column < row.size(); ++column)
            widths[(size_t) column] = juce::jmax (widths[(size_t) column], row[column].length());

    juce::String text ("T60 per octave band and RT60 (the mean of 500 Hz and 1 kHz) in seconds:\n");
    for (const auto& row : rows)
    {
        juce::String line;
        for (int column = 0; column < row.size(); ++column)
            line << (column + 1 < row.size() ? row[column].paddedRight (' ', widths[(size_t) column] + 2) : row[column]);
        text << line.trimEnd() << "\n";
    }
    return text;
}

juce::String SpaceListing::json()
{
    // Written here rather than by the framework, which gives a double all its seventeen
    // digits: the numbers are the table's, rounded as it prints them.
    juce::String text;
    for (int index = 0; index < numSpaces; ++index)
    {
        const auto& space = spaceAt (index);
        const auto orNull = [&space] (double value) { return space.hasWalls ? significant (value) : juce::String ("null"); };
        const auto reach = spaceReachMetres (space);
        // The JSON writer adds the quotes and escapes the name.
        text << "{\"index\": " << index << ", \"name\": " << juce::JSON::toString (juce::String (space.name))
             << ", \"volume_m3\": " << orNull (space.volumeCubicMetres())
             << ", \"rt60_s\": " << significant (space.rt60MidSeconds())
             << ", \"critical_distance_m\": " << orNull (space.criticalDistanceMetres())
             << ", \"reach_m\": " << (std::isfinite (reach) ? significant (reach) : juce::String ("null")) << "}\n";
    }
    return text;
}
} // namespace quillaro
