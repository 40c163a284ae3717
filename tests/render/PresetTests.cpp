// VST3 presets in the renderer: written from the command line, read back, refused
// when damaged or foreign, and the factory set made from its table.
#include "PresetFile.h"
#include "RenderToolFixture.h"
#include "processor/QuillaroAudioProcessor.h"

using namespace quillaro;

namespace
{
class RenderPresets : public RenderToolFixture
{
protected:
    // Runs the tool with only settings, no input or output file, and returns the bytes of the
    // preset it wrote. Standard error must stay empty, so a setting that makes the tool print
    // anything fails here. The checks are non-fatal: after a failure the block may be empty, and a
    // test that reads at fixed positions has to check the size or the entry first.
    juce::MemoryBlock savePreset (const juce::StringArray& settings, const juce::String& name)
    {
        auto arguments = settings;
        arguments.addArray ({ "--save-preset", path (name) });
        const auto run = ToolRunner::run (arguments);
        EXPECT_EQ (run.exitStatus, 0) << run.standardError;
        EXPECT_EQ (run.standardError, "");
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file (name).loadFileAsData (bytes));
        return bytes;
    }
};

// The preset format stores its offsets and sizes as little-endian 64-bit integers. There is no
// bounds check: the caller makes sure that eight bytes exist from 'at'.
juce::int64 int64At (const juce::MemoryBlock& bytes, size_t at)
{
    return (juce::int64) juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (bytes.getData()) + at);
}

// Overwrites eight bytes in place with the value in little-endian order, the inverse of int64At.
// The block keeps its size.
void putInt64 (juce::MemoryBlock& bytes, size_t at, juce::int64 value)
{
    const auto little = juce::ByteOrder::swapIfBigEndian ((juce::uint64) value);
    bytes.copyFrom (&little, (int) at, sizeof (little));
}

// Where the chunk list names the 'Comp' chunk: the list follows the offset at byte 40.
size_t componentEntry (const juce::MemoryBlock& bytes)
{
    // The list begins with four bytes 'List' and a four-byte count, so entries start 8 bytes in.
    // Each takes 20 bytes: a four-byte ID, an eight-byte offset and an eight-byte size. For a list
    // at byte 1000 the first entry is at 1008, its offset at 1012 and its size at 1020.
    const auto list = (size_t) int64At (bytes, 40);
    for (size_t entry = list + 8; entry + 20 <= bytes.getSize(); entry += 20)
        if (std::memcmp (static_cast<const char*> (bytes.getData()) + entry, "Comp", 4) == 0)
            return entry;
    // Zero can stand for "not found", because a real entry lies at least 8 bytes into the file.
    return 0;
}

struct FactoryRow
{
    juce::String name, description;
    juce::StringArray options;
};

// Reads the rows that the factory presets are checked against: name, description and command-line
// options, separated by tabs. A row with another number of columns is reported as a failure and
// left out, so the remaining rows are still checked. An unreadable table gives no rows at all.
std::vector<FactoryRow> readFactoryTable()
{
    std::vector<FactoryRow> rows;
    juce::StringArray lines;
    juce::File (QUILLARO_FACTORY_PRESET_TABLE).readLines (lines);
    for (const auto& line : lines)
    {
        if (line.isEmpty() || line.startsWith ("#"))
            continue;
        // No quote characters are given here, so double quotes in the options column survive for
        // the second split.
        const auto columns = juce::StringArray::fromTokens (line, "\t", "");
        EXPECT_EQ (columns.size(), 3) << line;
        if (columns.size() != 3)
            continue;
        // Words apart by spaces; a value of two words, a space's name, in double quotes.
        auto options = juce::StringArray::fromTokens (columns[2], " ", "\"");
        // The split keeps the quotes around a token. They must go before the options reach the
        // tool: "Concert Hall" in quotes becomes the one argument Concert Hall, as a shell would
        // pass it.
        for (auto& option : options)
            option = option.unquoted();
        rows.push_back ({ columns[0], columns[1], options });
    }
    return rows;
}
} // namespace

TEST_F (RenderPresets, ASavedPresetRendersLikeItsSettingsGivenAsFlags)
{
    const juce::StringArray settings { "--base",      "3",   "--move",      "14.5", "--air",       "0.4",
                                       "--character", "2.5", "--auto-gain", "off",  "--output-db", "-6" };
    savePreset (settings, "p.vstpreset");
    const auto input = writeInput ("in.wav", 2, 0.5).getFullPathName();

    // The two renders write to different files, because C++ does not fix which argument of
    // expectIdentical is evaluated first.
    auto fromFlags = settings;
    fromFlags.addArray ({ input, path ("flags.wav") });
    expectIdentical (renderOk ({ "--preset", path ("p.vstpreset"), input, path ("preset.wav") }), renderOk (fromFlags));

    // Options after the preset override it; options before it are overridden.
    auto overridden = settings;
    // A value stands right after its flag, so this turns the -6 into 3. Output then has three
    // candidates in the preset run: -20 before the preset, -6 inside it and 3 after it. The match
    // with this render shows that the last one wins.
    overridden.set (overridden.indexOf ("--output-db") + 1, "3");
    overridden.addArray ({ input, path ("o-flags.wav") });
    expectIdentical (
        renderOk ({ "--output-db", "-20", "--preset", path ("p.vstpreset"), "--output-db", "3", input, path ("o-preset.wav") }),
        renderOk (overridden));
}

// The second run takes its settings from the first file alone, so equal bytes mean that no value
// drifts or gets lost between reading and writing.
TEST_F (RenderPresets, APresetReadAndSavedAgainIsTheSameFile)
{
    const auto first = savePreset ({ "--base", "0.5", "--move", "18", "--room", "-0.5", "--dereverb", "0.25" }, "a.vstpreset");
    const auto again = savePreset ({ "--preset", path ("a.vstpreset") }, "b.vstpreset");
    EXPECT_EQ (first, again);
    const auto defaults = savePreset ({}, "c.vstpreset");
    // Without this, a tool that ignored the settings and saved its defaults each time would pass
    // the comparison above.
    EXPECT_NE (first, defaults);
}

TEST_F (RenderPresets, TheHeaderNamesQuillarosProcessorClass)
{
    // The component's class ID, as its four words read: 0xABCDEF01, 0x9182FAEB, 'Manu', 'QNLK'.
    EXPECT_EQ (PresetFile::quillaroClassId(), "ABCDEF019182FAEB4D616E75514E4C4B");
    const auto bytes = savePreset ({}, "p.vstpreset");
    // The header is 48 bytes: 'VST3', a four-byte version, 32 characters of class ID from byte 8
    // and the list offset from byte 40. The reads below need it to be there.
    ASSERT_GT (bytes.getSize(), 48u);
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()), 4), "VST3");
    EXPECT_EQ (juce::String (static_cast<const char*> (bytes.getData()) + 8, 32), PresetFile::quillaroClassId());
}

// Each case breaks one valid preset in one place and expects the message for that fault, exit
// status 1 and no new file in the folder.
TEST_F (RenderPresets, ADamagedOrForeignPresetIsRefusedAndSaysWhatIsWrong)
{
    const auto good = savePreset ({ "--move", "9" }, "good.vstpreset");
    const auto entry = componentEntry (good);
    ASSERT_GT (entry, 0u);
    // Bytes 4 to 11 of the entry hold the chunk's offset and bytes 12 to 19 its size; the cases
    // below overwrite the size, or the data found through this offset.
    const auto componentOffset = (size_t) int64At (good, entry + 4);

    // Works on a copy, so the cases stay independent and the offsets taken from the good preset
    // hold for each of them.
    const auto damaged = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        auto bytes = good;
        change (bytes);
        return bytes;
    };
    // The numbers in the messages follow from the layout. Two entries make a list of 8 + 2 * 20 =
    // 48 bytes at the end of the file; cutting 30 leaves 18, which is 10 after the list's own 8. A
    // cut at 100 bytes keeps the header but loses the list it points to. A 'Comp' size equal to
    // the whole file must run past the end, since the chunk does not start at byte 0.
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* message;
    } cases[] {
        { "text.vstpreset", juce::MemoryBlock ("not a preset at all", 19), "not a VST3 preset: it does not begin with 'VST3'" },
        { "header.vstpreset", juce::MemoryBlock (good.getData(), 30), "cut short inside the header (30 bytes of 48)" },
        { "cut.vstpreset", juce::MemoryBlock (good.getData(), good.getSize() - 30),
          "its chunk list names 2 chunks, and 10 bytes" },
        { "short.vstpreset", juce::MemoryBlock (good.getData(), 100), "its chunk list should start at byte" },
        { "foreign.vstpreset", damaged ([] (auto& b) { b.copyFrom ("0123456789ABCDEF0123456789ABCDEF", 8, 32); }),
          "made for another plug-in: its class ID is '0123456789ABCDEF0123456789ABCDEF', "
          "Quillaro's is 'ABCDEF019182FAEB4D616E75514E4C4B'" },
        { "nolist.vstpreset", damaged ([&] (auto& b) { b.copyFrom ("Lost", (int) int64At (good, 40), 4); }),
          "no chunk list ('List') at byte" },
        { "outside.vstpreset", damaged ([&] (auto& b) { putInt64 (b, entry + 12, (juce::int64) good.getSize()); }),
          "chunk 'Comp' claims bytes" },
        { "nocomp.vstpreset", damaged ([&] (auto& b) { b.copyFrom ("Junk", (int) entry, 4); }), "it has no 'Comp' chunk" },
        { "state.vstpreset", damaged ([&] (auto& b) { b.copyFrom ("XXXX", (int) componentOffset, 4); }),
          "its plug-in state is not a saved Quillaro state" },
    };

    const auto input = writeInput ("in.wav", 1, 0.2).getFullPathName();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file (c.name).replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Taken after the damaged preset is written, so that any difference afterwards comes from
        // the tool: an output or a temporary file left behind.
        const auto before = filesInFolder();
        const auto run = ToolRunner::run ({ "--preset", path (c.name), input, path ("out.wav") });
        EXPECT_EQ (run.exitStatus, 1);
        EXPECT_TRUE (run.standardError.startsWith ("quillaro-render: preset " + path (c.name) + ": ")) << run.standardError;
        EXPECT_TRUE (run.standardError.contains (c.message)) << run.standardError;
        EXPECT_EQ (filesInFolder(), before);
    }

    // The exit status tells the kinds of failure apart: 1 when a file or folder is missing or a
    // preset is bad, 2 when the command line itself is wrong, as with the .fxp name.
    const auto missing = ToolRunner::run ({ "--preset", path ("none.vstpreset"), input, path ("out.wav") });
    EXPECT_EQ (missing.exitStatus, 1);
    EXPECT_TRUE (missing.standardError.contains ("none.vstpreset: not found")) << missing.standardError;
    const auto badName = ToolRunner::run ({ "--save-preset", path ("p.fxp") });
    EXPECT_EQ (badName.exitStatus, 2);
    EXPECT_TRUE (badName.standardError.contains ("--save-preset expects a .vstpreset file")) << badName.standardError;
    const auto noFolder = ToolRunner::run ({ "--save-preset", path ("no/such/p.vstpreset") });
    EXPECT_EQ (noFolder.exitStatus, 1);
    EXPECT_TRUE (noFolder.standardError.contains ("no such folder")) << noFolder.standardError;
}

TEST_F (RenderPresets, EachFactoryPresetHoldsTheSettingsOfItsTableRow)
{
    // The lower limit also catches a table that could not be read, which would otherwise leave the
    // loop below with nothing to check.
    const auto rows = readFactoryTable();
    EXPECT_GE (rows.size(), 6u);
    EXPECT_LE (rows.size(), 10u);
    const juce::File presets (QUILLARO_FACTORY_PRESET_DIR);
    // Together with the look-up of each row's file below, the equal count exposes a preset left in
    // the folder after its row was renamed or removed.
    EXPECT_EQ (presets.findChildFiles (juce::File::findFiles, false, "*.vstpreset").size(), (int) rows.size());

    const auto input = writeInput ("in.wav", 2, 0.4).getFullPathName();
    std::vector<juce::MemoryBlock> renders;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto preset = presets.getChildFile (row.name + ".vstpreset");
        ASSERT_TRUE (preset.existsAsFile());
        EXPECT_TRUE (row.description.isNotEmpty());

        // Each row names its space, so that no preset hangs on where new instances start,
        // and the preset holds it.
        const auto spaceOption = row.options.indexOf ("--space");
        // indexOf gives -1 for a missing option, and -1 + 1 would then read the row's first option
        // as if it were the space's name.
        ASSERT_GE (spaceOption, 0);
        const auto stored = PresetFile::read (preset);
        ASSERT_TRUE (stored.ok()) << stored.error;
        // A new processor for each row, so no value from the preceding preset can remain. The
        // parameter holds the space's index as a float, which is turned back into a name to
        // compare with the table.
        QuillaroAudioProcessor holder;
        holder.setStateInformation (stored.processorState.getData(), (int) stored.processorState.getSize());
        EXPECT_EQ (juce::String (spaceNames[spaceIndexOf (holder.parameters.getRawParameterValue ("space")->load())]),
                   row.options[spaceOption + 1]);

        auto fromTable = row.options;
        fromTable.addArray ({ input, path ("table.wav") });
        const auto expected = renderOk (fromTable);
        expectIdentical (renderOk ({ "--preset", preset.getFullPathName(), input, path ("preset.wav") }), expected);

        // Every preset sounds different from every other.
        juce::MemoryBlock bytes;
        // table.wav still holds this row's render, as the preset's went to preset.wav. Whole files
        // are compared with those of the earlier rows, so each pair of presets is compared once.
        ASSERT_TRUE (file ("table.wav").loadFileAsData (bytes));
        EXPECT_EQ (std::find (renders.begin(), renders.end(), bytes), renders.end());
        renders.push_back (bytes);
    }
}

// The README is looked for next to the folder that holds the table. If it cannot be read the text
// is empty and the heading check stops the test. A list line is built as "- **name**:
// description." with the full stop added here, so a description in the table must not end with one
// of its own.
TEST (RenderFactoryTable, TheReadmeListsEveryFactoryPresetWithItsLine)
{
    const auto readme =
        juce::File (QUILLARO_FACTORY_PRESET_TABLE).getParentDirectory().getSiblingFile ("README.md").loadFileAsString();
    ASSERT_TRUE (readme.contains ("## Factory presets"));
    for (const auto& row : readFactoryTable())
        EXPECT_TRUE (readme.contains ("- **" + row.name + "**: " + row.description + ".")) << row.name;
}
