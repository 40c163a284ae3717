// The spaces in the renderer: --spaces lists them from the table the signal path uses,
// --space names one, and the default tail lets it ring out.
#include "FileRenderer.h"
#include "RenderToolFixture.h"
#include "dsp/Space.h"
#include "processor/SpaceReach.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace quillaro;

namespace
{
// Checks how the renderer lists, selects and rings out its spaces, always against the same table
// of spaces that the program is built with. The listing tests run --spaces, take the text or JSON
// apart and compare each row with spaceAt and spaceReachMetres. The rendering tests choose a space
// by name or index and examine the bytes, the length or the level of the result. The last test
// chains two runs of the tool, first rendering speech at several distances and then asking
// --estimate how far away it sounds.
constexpr double rate = RenderToolFixture::rate;

// Keeps these tests in a suite of their own while using the shared fixture's folder and helpers.
class RenderSpaces : public RenderToolFixture
{
};

// Printed to four significant digits.
void expectPrinted (double printed, double exact, const juce::String& what)
{
    // Rounding to four digits shifts a value by at most half a unit in the fourth, at worst 5.0e-4
    // of the value: 1000.5 may appear as 1000 or 1001. The small constant leaves some room when
    // the exact value is zero.
    EXPECT_NEAR (printed, exact, 5.0e-4 * std::abs (exact) + 1.0e-9) << what;
}

// A listed row's cells: the columns stand apart by at least two spaces, a name's words by one.
juce::StringArray cellsOf (const juce::String& line)
{
    // A row such as "5  concert hall  12.5" gives three cells: "5", "concert hall" and "12.5". An
    // empty cell would vanish and shift the others to the left, which is why the listing needs a
    // dash where there is no value.
    juce::StringArray cells;
    for (auto rest = line.trim(); rest.isNotEmpty();)
    {
        // A negative gap means no double space is left, so the remainder is the last cell and the
        // loop ends with an empty rest.
        const auto gap = rest.indexOf ("  ");
        cells.add (gap < 0 ? rest : rest.substring (0, gap));
        // Trimming the start removes whatever padding is left, as columns may be separated by more
        // than two spaces.
        rest = gap < 0 ? juce::String() : rest.substring (gap).trimStart();
    }
    return cells;
}
} // namespace

TEST_F (RenderSpaces, TheListingGivesEverySpaceAsTheTableHasIt)
{
    const auto run = ToolRunner::run ({ "--spaces" });
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    EXPECT_EQ (run.standardError, "");
    const auto lines = juce::StringArray::fromLines (run.standardOutput.trimEnd());
    // Asserted because the rows are addressed by line number from here on.
    ASSERT_EQ (lines.size(), numSpaces + 2) << run.standardOutput; // what the numbers are, the header, the rows
    const int header = 1;
    const auto headings = cellsOf (lines[header]);
    // Three columns come before the bands (index, name, volume) and three after them (the RT60
    // value, critical distance, reach), which makes six besides the bands.
    ASSERT_EQ (headings.size(), 6 + Space::numBands) << lines[header];
    EXPECT_EQ (headings[0], "index");
    EXPECT_EQ (headings[3], "T60 125 Hz");
    EXPECT_EQ (headings[3 + Space::numBands - 1], "8 kHz");
    // Column 3 + numBands holds the single RT60 value, so these two follow it directly. A column
    // added earlier in the row moves all of them.
    const int criticalDistance = 4 + Space::numBands, reachColumn = 5 + Space::numBands;
    EXPECT_EQ (headings[criticalDistance], "critical distance m");
    EXPECT_EQ (headings[reachColumn], "reach m");

    for (int index = 0; index < numSpaces; ++index)
    {
        const auto& space = spaceAt (index);
        SCOPED_TRACE (space.name);
        const auto cells = cellsOf (lines[header + 1 + index]);
        ASSERT_EQ (cells.size(), headings.size()) << lines[header + 1 + index];
        EXPECT_EQ (cells[0], juce::String (index));
        EXPECT_EQ (cells[1], space.name);
        // Comparing two truth values checks both directions: a dash must appear without walls, and
        // must not appear with them.
        EXPECT_EQ (cells[2] == "-", ! space.hasWalls);
        EXPECT_EQ (cells[criticalDistance] == "-", ! space.hasWalls);
        if (space.hasWalls)
        {
            expectPrinted (cells[2].getDoubleValue(), space.volumeCubicMetres(), "volume");
            expectPrinted (cells[criticalDistance].getDoubleValue(), space.criticalDistanceMetres(), "critical distance");
        }
        // Where nothing stops the source, no reach; in a room, as far as its far wall allows.
        const auto reach = spaceReachMetres (space);
        // The reach is judged on its own and not by hasWalls, since the dash here stands for an
        // infinite distance.
        EXPECT_EQ (cells[reachColumn] == "-", std::isinf (reach)) << cells[reachColumn];
        if (std::isfinite (reach))
            expectPrinted (cells[reachColumn].getDoubleValue(), reach, "reach");
        // The headings name the bands in failure messages, so a wrong value is reported under its
        // frequency.
        for (int band = 0; band < Space::numBands; ++band)
            expectPrinted (cells[3 + band].getDoubleValue(), space.rt60Seconds[band], headings[3 + band]);
        expectPrinted (cells[3 + Space::numBands].getDoubleValue(), space.rt60MidSeconds(), "RT60");
    }
}

TEST_F (RenderSpaces, JsonGivesOneObjectPerSpaceThatAgreesWithTheTable)
{
    const auto run = ToolRunner::run ({ "--spaces", "--json" });
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    const auto lines = juce::StringArray::fromLines (run.standardOutput.trimEnd());
    // There is no header in this form: each line is a complete object, which lets a script read it
    // line by line.
    ASSERT_EQ (lines.size(), numSpaces) << run.standardOutput;

    for (int index = 0; index < numSpaces; ++index)
    {
        const auto& space = spaceAt (index);
        SCOPED_TRACE (lines[index]);
        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (lines[index], parsed).wasOk());
        auto* object = parsed.getDynamicObject();
        ASSERT_NE (object, nullptr);
        juce::StringArray keys;
        for (const auto& property : object->getProperties())
            keys.add (property.name.toString());
        // The parsed object keeps its properties in the order they were read, so this fixes both
        // the set of keys and their order in the output.
        EXPECT_EQ (keys.joinIntoString (" "), "index name volume_m3 rt60_s critical_distance_m reach_m");

        EXPECT_TRUE (parsed["index"].isInt());
        EXPECT_EQ ((int) parsed["index"], index);
        EXPECT_EQ (parsed["name"].toString(), space.name);
        expectPrinted ((double) parsed["rt60_s"], space.rt60MidSeconds(), "rt60_s");
        // JSON null is parsed to a void value. A missing key would look the same, but the key
        // check above has already ruled that out.
        EXPECT_EQ (parsed["volume_m3"].isVoid(), ! space.hasWalls);
        EXPECT_EQ (parsed["critical_distance_m"].isVoid(), ! space.hasWalls);
        const auto reach = spaceReachMetres (space);
        EXPECT_EQ (parsed["reach_m"].isVoid(), std::isinf (reach));
        if (std::isinf (reach))
        {
            // The raw text is checked as well, because infinity has no JSON number and must be
            // written as null.
            EXPECT_TRUE (lines[index].contains ("\"reach_m\": null")) << lines[index];
        }
        else
        {
            expectPrinted ((double) parsed["reach_m"], reach, "reach_m");
        }
        if (! space.hasWalls)
        {
            EXPECT_TRUE (lines[index].contains ("\"volume_m3\": null")) << lines[index];
            EXPECT_EQ ((double) parsed["rt60_s"], 0.0);
            // Volume and critical distance are null for this space, so there are no numbers left
            // to compare.
            continue;
        }
        expectPrinted ((double) parsed["volume_m3"], space.volumeCubicMetres(), "volume_m3");
        expectPrinted ((double) parsed["critical_distance_m"], space.criticalDistanceMetres(), "critical_distance_m");
    }
}

TEST_F (RenderSpaces, ASpaceByItsNameInAnyCaseOrByItsIndexRendersTheSameBytes)
{
    const auto input = writeInput ("in.wav", 2, 0.4).getFullPathName();
    // Index 5 and the name stand for the same space. The list covers an index, mixed, lower and
    // upper case, the form with an equals sign and the general --set route.
    const juce::StringArray spellings[] {
        { "--space", "5" },         { "--space", "Concert Hall" },     { "--space", "concert hall" },
        { "--space=CONCERT HALL" }, { "--set", "space=Concert Hall" },
    };
    juce::MemoryBlock first;
    for (const auto& spelling : spellings)
    {
        SCOPED_TRACE (spelling.joinIntoString (" "));
        auto arguments = spelling;
        // Each pass writes to the same out.wav, so the bytes are loaded before the next spelling
        // replaces them.
        arguments.addArray ({ "--base", "1", "--move", "9", input, path ("out.wav") });
        const auto run = ToolRunner::run (arguments);
        ASSERT_EQ (run.exitStatus, 0) << run.standardError;
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file ("out.wav").loadFileAsData (bytes));
        // The first spelling, the plain index, becomes the reference for all the others.
        if (first.isEmpty())
            first = bytes;
        // Whole files are compared, header included, not just the decoded samples.
        EXPECT_TRUE (bytes == first);
    }
}

TEST_F (RenderSpaces, WhatNamesNoSpaceIsRefusedAndNothingIsWritten)
{
    const auto input = writeInput ("in.wav", 1, 0.2).getFullPathName();
    // The text spells out each accepted name, in quotes where it holds a space, and then the
    // indexes. Adding or renaming a space means changing it here too.
    const juce::String allowed = "expects \"reflections only\", \"open air\", \"small room\", \"living room\", \"studio hall\", "
                                 "\"concert hall\" or church (or 0, 1, 2, 3, 4, 5 or 6), got ";
    // Names must match in full, so "Concert" and "concerthall" are both refused. Among numbers, 7
    // and -1 lie just outside 0 to 6, and 2.5 is not a whole index.
    const struct
    {
        juce::StringArray arguments;
        juce::String message;
    } cases[] {
        { { "--space", "Concert" }, "--space " + allowed + "'Concert'" },
        { { "--space", "concerthall" }, "--space " + allowed + "'concerthall'" },
        { { "--space", "7" }, "--space " + allowed + "'7'" },
        { { "--space", "-1" }, "--space " + allowed + "'-1'" },
        { { "--space", "2.5" }, "--space " + allowed + "'2.5'" },
        { { "--set", "space=hall" }, "--set space " + allowed + "'hall'" },
        { { "--spaces", input }, "--spaces only lists the spaces; it takes no files" },
        { { "--spaces", "--estimate", input }, "--spaces only lists the spaces" },
        { { "--json", input, path ("out.wav") }, "--json goes with --estimate or --spaces" },
    };
    const auto before = filesInFolder();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        auto arguments = c.arguments;
        // Cases about a bad space name leave the files out and get them here: --space 7 becomes
        // --space 7 in.wav out.wav. Cases about --spaces or with their own input stay as written,
        // since the files are part of what they test.
        if (! arguments.contains ("--spaces") && ! arguments.contains (input))
            arguments.addArray ({ input, path ("out.wav") });
        const auto run = ToolRunner::run (arguments);
        EXPECT_EQ (run.exitStatus, 2);
        // The message must follow the program's name directly, so the option at fault is the first
        // thing the user reads.
        EXPECT_TRUE (run.standardError.startsWith ("quillaro-render: " + c.message)) << run.standardError;
        EXPECT_TRUE (run.standardOutput.isEmpty()) << run.standardOutput;
        EXPECT_EQ (filesInFolder(), before);
    }
}

// Without --tail, a render lasts until its space has rung out: the usual second for the
// delayed paths, then as long as the slowest band takes to fall by 60 dB at the Room
// Character given. A space without walls keeps the usual second alone.
TEST_F (RenderSpaces, TheDefaultTailOutlastsTheSpacesRingOut)
{
    const auto input = writeInput ("in.wav", 2, 0.5).getFullPathName();
    const int inputLength = (int) (0.5 * rate);
    // Covers the neutral setting, both ends of longer and shorter ringing, and spaces 1 and 0.
    // Space 1 is paired with character 10 to show that the character adds nothing where there is
    // no ring-out to stretch.
    const struct
    {
        int space;
        float character;
    } cases[] { { 6, 0.0f }, { 6, 10.0f }, { 5, -5.0f }, { 1, 10.0f }, { 0, 0.0f } };

    for (const auto& c : cases)
    {
        const auto& space = spaceAt (c.space);
        SCOPED_TRACE (juce::String (space.name) + ", character " + juce::String (c.character));
        const auto rendered = renderOk ({ "--space", juce::String (c.space), "--character", juce::String (c.character), "--base",
                                          "1", "--move", "12", input, path ("out.wav") });
        const auto tail = rendered.getNumSamples() - inputLength;
        // The slowest band decides, because the render must last until every band has died away.
        const auto slowest = *std::max_element (space.rt60Seconds, space.rt60Seconds + Space::numBands);
        // Ten steps of character double the time: 10 gives a factor of 2, 0 gives 1, and -5 gives
        // about 0.71.
        const auto ringOut = slowest * std::exp2 (c.character / 10.0f);
        // A lower bound worked out from the table alone, so it does not depend on tailSeconds
        // being right.
        EXPECT_GE (tail, (int) std::lround ((FileRenderer::defaultTailSeconds + ringOut) * rate));
        // The exact length the tool must use. tailSeconds takes the character divided by five, so
        // 10 is passed as 2 and -5 as -1.
        EXPECT_EQ (tail, (int) std::lround ((FileRenderer::defaultTailSeconds + space.tailSeconds (c.character / 5.0f)) * rate));
        if (! space.hasWalls)
        {
            EXPECT_EQ (tail, (int) std::lround (FileRenderer::defaultTailSeconds * rate));
        }

        // What is left at the end has died away: 60 dB under the loudest sample.
        const int last = (int) (0.1 * rate);
        float end = 0.0f;
        for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
            end = std::max (end, rendered.getMagnitude (ch, rendered.getNumSamples() - last, last));
        // A factor of 1.0e-3 in amplitude is 60 dB. The louder channel's last 0.1 s is held
        // against the peak of the whole render over all channels.
        EXPECT_LT (end, 1.0e-3f * rendered.getMagnitude (0, rendered.getNumSamples()))
            << "the render ends before the space is quiet";
    }
}

// README.md shows the listing as tools/spaces-table.sh prints it, so that a change to the
// table reaches the documentation.
TEST_F (RenderSpaces, TheReadmeShowsTheListingAsItIs)
{
    // The build supplies the path of the preset table; README.md is expected beside the folder
    // that holds it. If the file cannot be read the text is empty, and every row below is reported
    // as missing.
    const auto readme =
        juce::File (QUILLARO_FACTORY_PRESET_TABLE).getParentDirectory().getSiblingFile ("README.md").loadFileAsString();
    const auto run = ToolRunner::run ({ "--spaces" });
    ASSERT_EQ (run.exitStatus, 0) << run.standardError;
    const auto lines = juce::StringArray::fromLines (run.standardOutput.trimEnd());
    ASSERT_EQ (lines.size(), numSpaces + 2);
    // Starts at 1 to pass over the introductory line, so the header row is compared along with the
    // spaces.
    for (int line = 1; line < lines.size(); ++line)
    {
        // Rebuilds the row as Markdown with single spaces around the bars, so the README must use
        // exactly this spacing.
        const auto row = "| " + cellsOf (lines[line]).joinIntoString (" | ") + " |\n";
        EXPECT_TRUE (readme.contains (row)) << row << "is not in README.md: paste what tools/spaces-table.sh prints";
    }
}

// Dry speech (espeak-ng's voices, close and without room), Base Distance 0.3 m, moved away
// in every space with walls and heard by --estimate. Where the space holds the distance,
// the median of the voices is within a factor of two of it, and a source twice as far is
// heard farther. Beyond its far wall a room cannot hold a source: there the source rests
// before the wall and only the level law goes on, and what the estimator hears is given,
// not judged.
TEST_F (RenderSpaces, DrySpeechMovedAwayIsHeardFartherWhereTheRoomHoldsIt)
{
    // An odd number of voices, so the median is one real measurement and not the mean of two.
    const char* const voices[] { "en-us", "en+m3", "en+f3", "en+m1", "en+f2" };
    const char* const text = "The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore, "
                             "and the shells she sells are surely sea shells.";
    juce::StringArray inputs;
    for (const auto* voice : voices)
    {
        const auto dry = writeSpeech (juce::String ("speech-") + voice + ".wav", voice, text);
        // A missing file is taken to mean that the speech program is absent, and the test stops
        // with that hint before any rendering.
        ASSERT_TRUE (dry.existsAsFile()) << "espeak-ng is needed (tools/setup.sh installs it)";
        inputs.add (dry.getFullPathName());
    }

    // Each distance is twice the one before it, which the last check relies on when it looks up
    // heard[t / 2]. Halving these values is exact in floating point, so the lookup finds the
    // stored key.
    const float distances[] { 2.0f, 4.0f, 8.0f, 16.0f };
    for (int index = 0; index < numSpaces; ++index)
    {
        const auto& space = spaceAt (index);
        if (! space.hasWalls)
            continue;
        const float reach = spaceReachMetres (space);
        std::map<float, double> heard;
        for (const float t : distances)
        {
            // One folder for each space and distance, because the outputs keep the names of their
            // inputs and would otherwise replace each other.
            const auto folderOf = file (juce::String (index) + "-" + juce::String (t));
            ASSERT_TRUE (folderOf.createDirectory());
            auto arguments = juce::StringArray { "--space", juce::String (index), "--base", "0.3", "--move", juce::String (t),
                                                 "-o", folderOf.getFullPathName() };
            arguments.addArray (inputs);
            const auto rendered = ToolRunner::run (arguments);
            ASSERT_EQ (rendered.exitStatus, 0) << rendered.standardError;

            juce::StringArray estimate { "--estimate", "--json" };
            // Rebuilds the output paths from the input names, in the same order as the inputs were
            // given.
            for (const auto& input : inputs)
                estimate.add (folderOf.getChildFile (juce::File (input).getFileName()).getFullPathName());
            const auto run = ToolRunner::run (estimate);
            ASSERT_EQ (run.exitStatus, 0) << run.standardError;
            std::vector<double> metres;
            for (const auto& line : juce::StringArray::fromLines (run.standardOutput.trimEnd()))
                metres.push_back ((double) juce::JSON::parse (line)["metres"]);
            // One estimate must come back for each voice, or the middle element below would not be
            // the median of all five.
            ASSERT_EQ (metres.size(), inputs.size()) << run.standardOutput;
            std::sort (metres.begin(), metres.end());
            // With five sorted values, 5 / 2 = 2 picks the third, so two voices that are badly
            // misjudged on one side cannot move the result past the others.
            heard[t] = metres[metres.size() / 2];
            // Recorded for every distance, including those beyond the reach that no check below
            // judges, so the test report still shows them.
            RecordProperty ((juce::String (space.name) + " " + juce::String (t) + " m").toStdString(),
                            juce::String (heard[t], 2).toStdString());
        }
        // A second pass, so the recorded properties are complete for this space before any
        // distance is judged.
        for (const float t : distances)
        {
            SCOPED_TRACE (juce::String (space.name) + ", moved to " + juce::String (t) + " m, heard at " + juce::String (heard[t]));
            // The factor of two is required only up to 8 m and within the room. At 4 m, for
            // example, anything from 2 to 8 m passes.
            if (t <= 8.0f && t <= reach)
            {
                EXPECT_GE (heard[t], t / 2.0);
                EXPECT_LE (heard[t], t * 2.0);
            }
            // The shortest distance has no half to compare with. For the others, t within the
            // reach means t / 2 is within it too, so both values come from positions the room can
            // hold; this includes 16 m, where only the order is judged.
            if (t > 2.0f && t <= reach)
            {
                EXPECT_GT (heard[t], heard[t / 2.0f]);
            }
        }
    }
}
