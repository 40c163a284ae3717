#include "processor/QuillaroAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillaro;

namespace
{
float valueOf (QuillaroAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

void setPlain (QuillaroAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

juce::String paramXml (const char* id, const juce::String& value)
{
    return juce::String ("<PARAM id=\"") + id + "\" value=\"" + value + "\"/>";
}

// Every parameter set away from its default, so a restore that skips one shows.
void setEveryParameter (QuillaroAudioProcessor& processor)
{
    setPlain (processor, "distanceOffset", 12.34f);
    setPlain (processor, "initialDistance", 3.21f);
    setPlain (processor, "focus", 0.25f);
    setPlain (processor, "air", -0.5f);
    setPlain (processor, "room", 0.75f);
    setPlain (processor, "detail", -0.125f);
    setPlain (processor, "roomCharacter", 7.5f);
    setPlain (processor, "deReverb", 0.6f);
    setPlain (processor, "transientBlur", -0.3f);
    setPlain (processor, "density", 0.9f);
    setPlain (processor, "autoGain", 0.0f);
    setPlain (processor, "output", -6.5f);
    setPlain (processor, "motion", 2.0f);
    setPlain (processor, "space", 5.0f);
    setPlain (processor, "sync", 1.0f);
}
// Saves one processor's state, checks the saved tree's shape, loads it into a fresh
// instance and expects every value back.
void expectRoundTrip (QuillaroAudioProcessor& source)
{
    juce::MemoryBlock block;
    source.getStateInformation (block);

    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    EXPECT_EQ (xml->getIntAttribute ("stateVersion", -1), 5);
    EXPECT_EQ (xml->getNumChildElements(), numParameters);

    QuillaroAudioProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    for (auto* parameter : source.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_EQ (valueOf (restored, id.toRawUTF8()), valueOf (source, id.toRawUTF8())) << id;
    }
    EXPECT_EQ ((int) restored.parameters.state.getProperty ("stateVersion"), 5);
}
} // namespace

TEST (State, RoundTripIntoASecondInstanceRestoresEveryValue)
{
    QuillaroAudioProcessor source;
    setEveryParameter (source);
    expectRoundTrip (source);
}

TEST (State, DamagedOrForeignBlocksChangeNothing)
{
    juce::MemoryBlock valid;
    {
        QuillaroAudioProcessor other;
        setEveryParameter (other);
        other.getStateInformation (valid);
    }

    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[0] ^= 0x55;
    auto truncated = valid;
    truncated.setSize (valid.getSize() / 2);
    auto eightBytes = valid;
    eightBytes.setSize (8);
    // A lead byte of a two-byte sequence in place of the closing quote of the first value:
    // malformed UTF-8, which the framework's XML reader would read past the end of.
    auto malformedText = valid;
    {
        auto* text = static_cast<char*> (malformedText.getData());
        const auto quote = juce::String (juce::CharPointer_UTF8 (text + 8)).indexOf ("value=\"") + 7;
        const auto close = juce::String (juce::CharPointer_UTF8 (text + 8)).indexOfChar (quote, '"');
        text[8 + close] = static_cast<char> (0xC3);
    }

    // A block written byte by byte, as the framework writes one: magic number, length,
    // text and a closing zero.
    const auto rawBlock = [] (const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356); // the framework's magic number for a binary XML block
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return block;
    };
    // A processing instruction followed by text inside the root: the framework's XML
    // reader would never return from it.
    const auto instructionInside = rawBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS stateVersion=\"2\"><?x?>a"
                                             + paramXml ("focus", "0.5").toStdString() + "</PARAMETERS>");
    // The framework's reader steps past the end of the text after a hexadecimal character
    // reference that runs into it, and so also over a zero byte inside the text.
    const std::string root = "<PARAMETERS stateVersion=\"2\">" + paramXml ("focus", "0.5").toStdString();

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    const Case cases[] {
        { "character reference at the end", rawBlock (root + "&#x4") },
        // The reader takes "<P>&#x" up to the ';' as an entity name, reads it as markup, and
        // steps past its end in the reference that the ';' cut short.
        { "entity name read as markup", rawBlock (root + "&<P>&#x;</PARAMETERS>") },
        { "zero byte inside the text", rawBlock (root + "&#X" + std::string (1, '\0') + "</PARAMETERS>") },
        { "empty", {} },
        { "8 bytes", eightBytes },
        { "malformed UTF-8", malformedText },
        { "processing instruction inside the root", instructionInside },
        { "wrong magic number", wrongMagic },
        { "truncated XML", truncated },
        { "wrong root", blockFromXml ("<OTHERPLUGIN stateVersion=\"2\">" + paramXml ("focus", "0.5") + "</OTHERPLUGIN>") },
    };

    for (const auto& c : cases)
    {
        QuillaroAudioProcessor processor;
        setPlain (processor, "focus", -0.25f);
        processor.parameters.state.setProperty ("stateVersion", 7, nullptr);
        processor.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_FLOAT_EQ (valueOf (processor, "focus"), -0.25f) << c.name;
        EXPECT_FLOAT_EQ (valueOf (processor, "distanceOffset"), 1.0f) << c.name;
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("stateVersion"), 7) << c.name;
    }

    // Every reference that a saved state can hold still loads.
    QuillaroAudioProcessor processor;
    const auto references = rawBlock ("<PARAMETERS stateVersion=\"2\" note=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x41;&AMP;\">"
                                      + paramXml ("focus", "0.5").toStdString() + "</PARAMETERS>");
    processor.setStateInformation (references.getData(), (int) references.getSize());
    EXPECT_FLOAT_EQ (valueOf (processor, "focus"), 0.5f);
}

TEST (State, LegacyMoveOffsetWorkedValues)
{
    struct Case
    {
        float base, offset, target;
    };
    const Case cases[] {
        { 1.0f, 0.0f, 1.00f },   { 1.0f, 1.0f, 20.00f }, { 1.0f, 0.5f, 11.80f }, { 1.0f, -0.5f, 0.43f }, { 10.0f, 0.5f, 15.86f },
        { 10.0f, -0.5f, 3.49f }, { 5.0f, 0.25f, 9.98f }, { 3.0f, 2.0f, 20.0f },  { 0.0f, -0.5f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (QuillaroAudioProcessor::legacyMoveToTarget (c.base, c.offset), c.target, 0.005f)
            << c.base << " m, offset " << c.offset;
}

TEST (State, VersionOneBlocksAreMigratedOthersAreNot)
{
    struct Case
    {
        const char* name;
        juce::String rootAttributes, children;
        float move, base;
    };
    const Case cases[] {
        { "version 1, nearer", "stateVersion=\"1\"", paramXml ("initialDistance", "10") + paramXml ("distanceOffset", "-0.5"),
          3.49f, 10.0f },
        { "version 1, farther", "stateVersion=\"1\"", paramXml ("initialDistance", "10") + paramXml ("distanceOffset", "0.5"),
          15.86f, 10.0f },
        { "missing version counts as 1", "", paramXml ("initialDistance", "1") + paramXml ("distanceOffset", "5.0"), 20.0f,
          1.0f },
        { "version 1 without either value", "stateVersion=\"1\"", paramXml ("focus", "0.5"), 1.0f, 1.0f },
        { "version 1, value not a number", "stateVersion=\"1\"",
          paramXml ("initialDistance", "4") + paramXml ("distanceOffset", "abc"), 4.0f, 4.0f },
        { "version 2 keeps the distance", "stateVersion=\"2\"",
          paramXml ("initialDistance", "1") + paramXml ("distanceOffset", "5.0"), 5.0f, 1.0f },
        { "version 3 is not converted", "stateVersion=\"3\"",
          paramXml ("initialDistance", "2") + paramXml ("distanceOffset", "0.5"), 0.5f, 2.0f },
        { "version 4 is not converted", "stateVersion=\"4\"",
          paramXml ("initialDistance", "2") + paramXml ("distanceOffset", "0.5"), 0.5f, 2.0f },
        { "version 5 is not converted", "stateVersion=\"5\"",
          paramXml ("initialDistance", "2") + paramXml ("distanceOffset", "0.5"), 0.5f, 2.0f },
    };

    for (const auto& c : cases)
    {
        QuillaroAudioProcessor processor;
        const auto block = blockFromXml ("<PARAMETERS " + c.rootAttributes + ">" + c.children + "</PARAMETERS>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (valueOf (processor, "distanceOffset"), c.move, 1e-4f) << c.name;
        EXPECT_NEAR (valueOf (processor, "initialDistance"), c.base, 1e-4f) << c.name;
        EXPECT_EQ ((int) processor.parameters.state.getProperty ("stateVersion"), 5) << c.name;

        // A save after the restore writes the current version, and restoring it does not
        // migrate again.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        QuillaroAudioProcessor again;
        again.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (valueOf (again, "distanceOffset"), valueOf (processor, "distanceOffset")) << c.name;
    }
}

TEST (State, ValuesThatNoParameterCanTakeAreMadeSane)
{
    // One damaged entry per case, in the current and in the version-1 layout. A value
    // that is not finite falls back to the default; a finite one is limited to the range;
    // an empty one reads as 0; a missing one takes its default, whatever was set before
    // (so that a state recalls the same everywhere); the first of two entries counts. Move is left out of the version-1 cases, where it is an offset.
    struct Case
    {
        const char* name;
        juce::String children;
        const char* id;
        float expected;
    };
    const Case cases[] {
        { "NaN", paramXml ("deReverb", "nan"), "deReverb", 0.0f },
        { "NaN in Base Distance", paramXml ("initialDistance", "nan"), "initialDistance", 1.0f },
        { "infinity", paramXml ("output", "inf"), "output", 0.0f },
        { "minus infinity", paramXml ("roomCharacter", "-inf"), "roomCharacter", 0.0f },
        { "1e30", paramXml ("focus", "1e30"), "focus", 1.0f },
        { "-1e30", paramXml ("output", "-1e30"), "output", -24.0f },
        { "negative", paramXml ("deReverb", "-0.5"), "deReverb", 0.0f },
        { "negative distance", paramXml ("initialDistance", "-3"), "initialDistance", 0.0f },
        { "empty", paramXml ("roomCharacter", ""), "roomCharacter", 0.0f },
        { "missing", paramXml ("air", "0.5"), "density", 0.0f },
        { "duplicated", paramXml ("room", "0.25") + paramXml ("room", "nan") + paramXml ("room", "-0.75"), "room", 0.25f },
        { "repeated value attribute", "<PARAM id=\"room\" value=\"0.25\" value=\"-0.75\"/>", "room", 0.25f },
        { "repeated id attribute", "<PARAM id=\"detail\" id=\"output\" value=\"0.5\"/>", "detail", 0.5f },
        { "another element with the id", paramXml ("room", "0.25") + "<OTHER id=\"room\" value=\"nan\"/>", "room", 0.25f },
        { "auto gain in between", paramXml ("autoGain", "0.4"), "autoGain", 0.0f },
        { "auto gain NaN", paramXml ("autoGain", "nan"), "autoGain", 1.0f },
        { "motion NaN", paramXml ("motion", "nan"), "motion", 1.0f },
        { "motion between choices", paramXml ("motion", "1.4"), "motion", 1.0f },
        { "motion beyond the choices", paramXml ("motion", "7"), "motion", 2.0f },
        { "space NaN", paramXml ("space", "nan"), "space", 3.0f },
        { "space between choices", paramXml ("space", "4.6"), "space", 5.0f },
        { "space beyond the choices", paramXml ("space", "9"), "space", 6.0f },
        { "space below the choices", paramXml ("space", "-2"), "space", 0.0f },
        { "space empty", paramXml ("space", ""), "space", 0.0f },
        { "sync in between", paramXml ("sync", "0.7"), "sync", 1.0f },
        { "sync NaN", paramXml ("sync", "nan"), "sync", 0.0f },
    };

    for (const char* version :
         { "stateVersion=\"5\"", "stateVersion=\"4\"", "stateVersion=\"3\"", "stateVersion=\"2\"", "stateVersion=\"1\"" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << version << ", " << c.name);
            QuillaroAudioProcessor processor;
            setPlain (processor, "density", 0.75f);
            const auto block = blockFromXml (juce::String ("<PARAMETERS ") + version + ">" + c.children + "</PARAMETERS>");
            processor.setStateInformation (block.getData(), (int) block.getSize());

            EXPECT_FLOAT_EQ (valueOf (processor, c.id), c.expected);
            for (auto* parameter : processor.getParameters())
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                const float value = valueOf (processor, ranged->getParameterID().toRawUTF8());
                const auto& range = ranged->getNormalisableRange();
                EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end)
                    << ranged->getParameterID() << " = " << value;
                EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << ranged->getParameterID();
            }

            // What is saved now is the sane state, one entry per parameter, and it loads
            // back to the same values.
            expectRoundTrip (processor);
        }
}

TEST (State, AStateWithoutMotionSpaceOrSyncSoundsAsItDidWhenSaved)
{
    // Every state saved before Motion existed lacks it and played each change in one step;
    // every one saved before Space lacks that and placed the source with the reflections
    // alone; every one saved before Sync to Picture kept the arrival delay. All must sound
    // as they did then; a new instance glides, in a room, with the delay.
    const struct
    {
        const char* name;
        juce::String rootAttributes, children;
        float motion, space, sync = 0.0f;
    } cases[] {
        { "version 1", "stateVersion=\"1\"", paramXml ("initialDistance", "4"), 0.0f, 0.0f },
        { "no version", "", paramXml ("focus", "0.5"), 0.0f, 0.0f },
        { "version 2", "stateVersion=\"2\"", paramXml ("distanceOffset", "6"), 0.0f, 0.0f },
        { "version 3 without motion", "stateVersion=\"3\"", paramXml ("distanceOffset", "6"), 0.0f, 0.0f },
        { "version 3 without a value", "stateVersion=\"3\"", "<PARAM id=\"motion\"/>", 0.0f, 0.0f },
        { "version 3 at crossfade", "stateVersion=\"3\"", paramXml ("motion", "2"), 2.0f, 0.0f },
        { "version 3 at glide", "stateVersion=\"3\"", paramXml ("motion", "1"), 1.0f, 0.0f },
        { "version 4 without space", "stateVersion=\"4\"", paramXml ("motion", "1"), 1.0f, 0.0f },
        { "version 4 without a value", "stateVersion=\"4\"", paramXml ("motion", "1") + "<PARAM id=\"space\"/>", 1.0f, 0.0f },
        { "version 4 in a church", "stateVersion=\"4\"", paramXml ("motion", "1") + paramXml ("space", "6"), 1.0f, 6.0f },
        { "version 4 in the open air", "stateVersion=\"4\"", paramXml ("motion", "2") + paramXml ("space", "1"), 2.0f, 1.0f },
        { "version 5 without sync", "stateVersion=\"5\"", paramXml ("motion", "1") + paramXml ("space", "3"), 1.0f, 3.0f },
        { "version 5 without a value", "stateVersion=\"5\"", paramXml ("space", "3") + "<PARAM id=\"sync\"/>", 0.0f, 3.0f },
        { "version 5 in sync", "stateVersion=\"5\"", paramXml ("motion", "1") + paramXml ("space", "3") + paramXml ("sync", "1"),
          1.0f, 3.0f, 1.0f },
    };
    const auto fresh = std::make_unique<QuillaroAudioProcessor>();
    EXPECT_EQ (valueOf (*fresh, "motion"), 1.0f);
    EXPECT_EQ (valueOf (*fresh, "space"), (float) defaultSpaceIndex);
    EXPECT_STREQ (spaceNames[defaultSpaceIndex], "Living Room");
    EXPECT_EQ (valueOf (*fresh, "sync"), 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillaroAudioProcessor processor;
        setPlain (processor, "motion", 2.0f);
        setPlain (processor, "space", 5.0f);
        setPlain (processor, "sync", 1.0f);
        const auto block = blockFromXml ("<PARAMETERS " + c.rootAttributes + ">" + c.children + "</PARAMETERS>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (valueOf (processor, "motion"), c.motion);
        EXPECT_EQ (valueOf (processor, "space"), c.space);
        EXPECT_EQ (valueOf (processor, "sync"), c.sync);
        expectRoundTrip (processor);
    }
}

TEST (State, EverySpaceComesBackAsSaved)
{
    for (int index = 0; index < numSpaces; ++index)
    {
        SCOPED_TRACE (spaceNames[index]);
        QuillaroAudioProcessor processor;
        setPlain (processor, "space", (float) index);
        ASSERT_EQ (valueOf (processor, "space"), (float) index);
        expectRoundTrip (processor);
    }
}

TEST (State, AReusedInstanceSavesARestoredStateAsAFreshInstanceDoes)
{
    // A host restores states into the instance it keeps. The framework writes a value
    // back into the tree only when the parameter held another value before: an instance
    // that had saved before at its defaults would save these entries without a value, and
    // a value between a parameter's steps (which plays as the nearest step) would be saved
    // as it was written or as the step, depending on what the instance held before.
    const struct
    {
        const char* name;
        juce::String children;
    } cases[] {
        { "entry missing", paramXml ("air", "0.5") },
        { "entry without a value", paramXml ("air", "0.5") + "<PARAM id=\"focus\"/>" },
        { "no entries", "" },
        { "value between steps", paramXml ("transientBlur", "0.0003") + paramXml ("output", "-6.5049") },
        { "another element with the id", paramXml ("density", "0.5") + "<OTHER id=\"density\"/>" },
    };
    for (const char* version : { "stateVersion=\"2\"", "stateVersion=\"1\"" })
        for (const auto& c : cases)
            for (const bool setBefore : { false, true })
            {
                SCOPED_TRACE (testing::Message() << version << ", " << c.name << (setBefore ? ", values set before" : ""));
                const auto block = blockFromXml (juce::String ("<PARAMETERS ") + version + ">" + c.children + "</PARAMETERS>");

                QuillaroAudioProcessor fresh;
                fresh.setStateInformation (block.getData(), (int) block.getSize());
                juce::MemoryBlock expected;
                fresh.getStateInformation (expected);

                QuillaroAudioProcessor reused;
                if (setBefore)
                    setEveryParameter (reused);
                juce::MemoryBlock earlier;
                reused.getStateInformation (earlier);
                reused.setStateInformation (block.getData(), (int) block.getSize());
                juce::MemoryBlock saved;
                reused.getStateInformation (saved);

                const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
                ASSERT_NE (xml, nullptr);
                EXPECT_EQ (xml->getNumChildElements(), numParameters);
                for (const auto* entry : xml->getChildIterator())
                    EXPECT_TRUE (entry->hasAttribute ("value")) << entry->getStringAttribute ("id");
                EXPECT_EQ (saved, expected) << xml->toString();
            }
}

TEST (State, VersionOneMoveValuesThatAreNotFiniteMigrateFromTheFallbacks)
{
    // The offset falls back to 0 (no move) and the Base Distance to 1 m before the move
    // is converted; a huge finite offset reaches an end of the range.
    const struct
    {
        const char* base;
        const char* offset;
        float move, baseMetres;
    } cases[] {
        { "10", "nan", 10.0f, 10.0f }, { "nan", "0.5", 11.8f, 1.0f }, { "inf", "-inf", 1.0f, 1.0f },
        { "4", "1e30", 20.0f, 4.0f },  { "4", "-1e30", 0.0f, 4.0f },  { "1e30", "-0.5", 20.0f, 20.0f },
    };
    for (const auto& c : cases)
    {
        QuillaroAudioProcessor processor;
        const auto block = blockFromXml ("<PARAMETERS stateVersion=\"1\">" + paramXml ("initialDistance", c.base)
                                         + paramXml ("distanceOffset", c.offset) + "</PARAMETERS>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_NEAR (valueOf (processor, "distanceOffset"), c.move, 0.006f) << c.base << ", " << c.offset;
        EXPECT_FLOAT_EQ (valueOf (processor, "initialDistance"), c.baseMetres) << c.base << ", " << c.offset;
    }
}
