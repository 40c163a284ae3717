// How command-line values become parameter values, in-process.
#include "OptionParser.h"
#include "ParameterSettings.h"
#include "processor/QuillaroAudioProcessor.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillaro;

namespace
{
// Takes settings only and adds two file names to complete the command line; no test here creates
// those files. A parse error is reported but does not stop the test, which goes on with whatever
// settings were parsed.
ParameterSettings::Result resolve (const juce::StringArray& arguments)
{
    auto withFiles = arguments;
    withFiles.addArray ({ "in.wav", "out.wav" });
    const auto parsed = OptionParser::parse (withFiles);
    EXPECT_TRUE (parsed.ok()) << parsed.error;
    return ParameterSettings::resolve (parsed.options.settings);
}
} // namespace

// Runs each command line through parsing and resolving, then checks the result against both a
// written value and the plug-in's own parameter.
TEST (RenderSettings, ValuesAreSnappedToTheStepAsTheParameterSnapsThem)
{
    // Values go to the nearest step: -6.006 in steps of 0.01 is -600.6 steps, so -601 and thus
    // -6.01, while 0.1236 in steps of 0.001 becomes 0.124. When a parameter is given twice the
    // later value wins, even between its own flag and --set. Rows without arguments pin the
    // defaults, so a changed default has to be changed here too.
    const struct
    {
        juce::StringArray arguments;
        const char* id;
        float expected;
    } cases[] {
        { { "--move", "3.14159" }, "distanceOffset", 3.14f },
        { { "--move=20" }, "distanceOffset", 20.0f },
        { { "--base", "0" }, "initialDistance", 0.0f },
        { { "--focus", "0.1236" }, "focus", 0.124f },
        { { "--focus=-1" }, "focus", -1.0f },
        { { "--character", "-4.996" }, "roomCharacter", -5.0f },
        { { "--set", "transientBlur=-0.0004" }, "transientBlur", 0.0f },
        { { "--output-db", "-6.006" }, "output", -6.01f },
        { { "--auto-gain", "off" }, "autoGain", 0.0f },
        { { "--auto-gain", "off", "--set", "autoGain=true" }, "autoGain", 1.0f },
        { { "--set", "autoGain=false" }, "autoGain", 0.0f },
        { { "--move", "5", "--move", "7" }, "distanceOffset", 7.0f },
        // A choice by its name in any case, or by its index.
        { { "--motion", "Crossfade" }, "motion", 2.0f },
        { { "--motion", "STEPPED" }, "motion", 0.0f },
        { { "--motion", "crossfade", "--set", "motion=glide" }, "motion", 1.0f },
        { { "--set", "motion=2" }, "motion", 2.0f },
        { { "--motion", "0" }, "motion", 0.0f },
        { {}, "motion", 1.0f },
        { { "--space", "Concert Hall" }, "space", 5.0f },
        { { "--space", "church" }, "space", 6.0f },
        { { "--space", "church", "--set", "space=open air" }, "space", 1.0f },
        { { "--space", "0" }, "space", 0.0f },
        { {}, "space", 3.0f },
        { {}, "distanceOffset", 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto result = resolve (c.arguments);
        ASSERT_TRUE (result.ok()) << result.error;
        // The tolerance only allows for rounding in the float literals of the table. The
        // comparison with the plug-in below is exact, because the slightest difference could make
        // the tool render something other than the plug-in does.
        EXPECT_NEAR (result.settings.get (c.id), c.expected, 1.0e-5f);

        // Exactly the value the plug-in's own parameter holds for that input.
        QuillaroAudioProcessor reference;
        result.settings.applyTo (reference);
        EXPECT_EQ (reference.parameters.getRawParameterValue (c.id)->load(), result.settings.get (c.id));
    }
}

// A value counts as exact when it lies on a step, even if binary floats cannot hold it precisely,
// as with 12.34 and -0.7. Of these inputs only 0.1236 has to move, to 0.124, and so earns a note.
TEST (RenderSettings, ASnappedValueIsReportedAndAnExactOneIsNot)
{
    EXPECT_EQ (resolve ({ "--focus", "0.1236" }).notes.size(), 1);
    EXPECT_TRUE (resolve ({ "--focus", "0.5", "--move", "12.34", "--room", "-0.7" }).notes.isEmpty());
}

TEST (RenderSettings, AStateFileIsAppliedWhereItStandsOnTheCommandLine)
{
    QuillaroAudioProcessor saved;
    auto* room = saved.parameters.getParameter ("room");
    // setValueNotifyingHost takes a normalised value from 0 to 1, hence the conversion from the
    // parameter's own units.
    room->setValueNotifyingHost (room->convertTo0to1 (0.6f));
    auto* move = saved.parameters.getParameter ("distanceOffset");
    move->setValueNotifyingHost (move->convertTo0to1 (15.0f));
    juce::MemoryBlock state;
    saved.getStateInformation (state);

    const auto stateFile = juce::File::createTempFile ("state");
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    const auto statePath = stateFile.getFullPathName();

    // Settings apply from left to right. A state file replaces what came before it, so the room
    // goes from -0.2 to 0.6; a flag after it changes its own parameter alone, so the move of 15
    // from the file remains.
    const auto before = resolve ({ "--room", "-0.2", "--state", statePath });
    EXPECT_FLOAT_EQ (before.settings.get ("room"), 0.6f);
    const auto after = resolve ({ "--state", statePath, "--room", "-0.2" });
    EXPECT_FLOAT_EQ (after.settings.get ("room"), -0.2f);
    EXPECT_FLOAT_EQ (after.settings.get ("distanceOffset"), 15.0f);
    stateFile.deleteFile();
}

TEST (RenderSettings, ArgumentsThatAreNotUtf8AreRefusedByTheirPosition)
{
    // The literals are split because a hex escape takes in every hex digit that follows: written
    // in one piece, the 'e' of "en" would become part of \x9f. The two bytes c3 9f are one
    // character, the German sharp s.
    const char* valid[] { "--move", "3",
                          "au\xc3\x9f"
                          "en.wav",
                          "out.wav" };
    const auto decoded = OptionParser::decodeArguments (4, valid);
    EXPECT_TRUE (decoded.error.isEmpty()) << decoded.error;
    ASSERT_EQ (decoded.arguments.size(), 4);
    EXPECT_EQ (decoded.arguments[2].toStdString(),
               std::string ("au\xc3\x9f"
                            "en.wav"));

    // A lead byte with nothing after it, a lead byte before a lead byte (the framework's
    // strings read or write past their ends on both), a stray continuation byte, a byte
    // that begins no sequence.
    for (const char* bad : { "1\xd1", "\xce\xd1.wav",
                             "\x80"
                             "abc.wav",
                             "\xf8" })
    {
        // The array holds arguments only, without the program's name, and positions count from 1.
        // With two valid arguments in front, the bad one is number 3.
        const char* arguments[] { "--move", "3", bad };
        const auto refused = OptionParser::decodeArguments (3, arguments);
        EXPECT_EQ (refused.error, "argument 3 is not valid UTF-8 text");
    }
}
