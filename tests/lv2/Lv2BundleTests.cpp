// The LV2 bundle as Debian's LV2 tools see it: lv2ls, lv2info, sordi, lv2_validate
// (sord_validate with the LV2 schemas) and lv2apply, none of them written here. The
// expected names, ranges and defaults come from the processor's own parameter layout.
#include "processor/QuillaroAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace quillaro;

namespace
{
struct Output
{
    int exitCode = -1;
    juce::String text; // standard output and standard error together
};

Output runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    Output output;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        output.text = "could not start " + command[0];
        return output;
    }
    output.text = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    output.exitCode = (int) process.getExitCode();
    return output;
}

class Lv2Bundle : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The tools look only where LV2_PATH says: this build's bundle, not an installed one.
        setenv ("LV2_PATH", bundle().getParentDirectory().getFullPathName().toRawUTF8(), 1);
    }

    static juce::File bundle() { return juce::File (QUILLARO_LV2_BUNDLE); }
};

// A triple of the N-Triples that sordi prints, with literals reduced to their text.
struct Triple
{
    juce::String subject, predicate, object;
};

std::vector<Triple> readTriples (const juce::File& turtle)
{
    const auto printed =
        runTool ({ "sordi", "-i", "turtle", "-o", "ntriples", turtle.getFullPathName(), juce::URL (turtle).toString (false) });
    EXPECT_EQ (printed.exitCode, 0) << printed.text;
    std::vector<Triple> triples;
    for (const auto& line : juce::StringArray::fromLines (printed.text))
    {
        const auto subject = line.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
        const auto predicate = rest.upToFirstOccurrenceOf (" ", false, false);
        auto object = rest.fromFirstOccurrenceOf (" ", false, false).upToLastOccurrenceOf (" .", false, false);
        if (object.startsWith ("\""))
            object = object.fromFirstOccurrenceOf ("\"", false, false).upToLastOccurrenceOf ("\"", false, false);
        if (subject.isNotEmpty())
            triples.push_back ({ subject.unquoted().trimCharactersAtStart ("<").trimCharactersAtEnd (">"),
                                 predicate.trimCharactersAtStart ("<").trimCharactersAtEnd (">"),
                                 object.trimCharactersAtStart ("<").trimCharactersAtEnd (">") });
    }
    return triples;
}

const juce::String lv2 = "http://lv2plug.in/ns/lv2core#";
const juce::String rdfs = "http://www.w3.org/2000/01/rdf-schema#";
} // namespace

TEST_F (Lv2Bundle, Lv2lsFindsThePluginByItsStableUri)
{
    const auto listed = runTool ({ "lv2ls" });
    EXPECT_EQ (listed.exitCode, 0) << listed.text;
    EXPECT_EQ (listed.text.trim(), QUILLARO_LV2_URI);
    EXPECT_TRUE (juce::String (QUILLARO_LV2_URI).endsWith ("/plugins/quillaro"));
}

TEST_F (Lv2Bundle, Lv2infoShowsTheIdentityTheAudioPortsAndTheBypass)
{
    const auto info = runTool ({ "lv2info", QUILLARO_LV2_URI });
    ASSERT_EQ (info.exitCode, 0) << info.text;
    const auto& text = info.text;
    EXPECT_TRUE (text.contains ("Name:              Quillaro")) << text;
    EXPECT_TRUE (text.contains ("Author:            Orvane Audio")) << text;
    // The maker gives no mail or web address; none that points at the bundle's own file.
    EXPECT_FALSE (text.contains ("Author Email")) << text;
    EXPECT_TRUE (text.contains ("Extension Data:    http://lv2plug.in/ns/ext/state#interface")) << text;

    // Each port in lv2info's order: index, symbol, name and designation.
    const struct
    {
        int index;
        const char* symbol;
        const char* name;
        const char* designation;
    } ports[] {
        { 0, "audio_in_1", "Audio In 1", "http://lv2plug.in/ns/ext/port-groups#left" },
        { 1, "audio_in_2", "Audio In 2", "http://lv2plug.in/ns/ext/port-groups#right" },
        { 2, "audio_out_1", "Audio Out 1", "http://lv2plug.in/ns/ext/port-groups#left" },
        { 3, "audio_out_2", "Audio Out 2", "http://lv2plug.in/ns/ext/port-groups#right" },
        { 8, "enabled", "Enabled", "http://lv2plug.in/ns/lv2core#enabled" }, // the host's bypass switch
    };
    for (const auto& port : ports)
    {
        SCOPED_TRACE (port.symbol);
        const auto block = text.fromFirstOccurrenceOf ("Port " + juce::String (port.index) + ":", false, false)
                               .upToFirstOccurrenceOf ("\tPort ", false, false);
        EXPECT_TRUE (block.contains ("Symbol:      " + juce::String (port.symbol))) << block;
        EXPECT_TRUE (block.contains ("Name:        " + juce::String (port.name))) << block;
        EXPECT_TRUE (block.contains ("Designation: " + juce::String (port.designation))) << block;
    }
    const auto enabled = text.fromFirstOccurrenceOf ("Port 8:", false, false);
    EXPECT_TRUE (enabled.contains ("Default:     1.000000")) << enabled;
    EXPECT_TRUE (enabled.contains ("lv2core#toggled")) << enabled;
}

// lv2info 0.24 lists ports only. The framework's LV2 wrapper gives the
// parameters as lv2:Parameter properties that hosts set with patch messages, so
// they are read here from the plug-in's data as sordi parses it.
TEST_F (Lv2Bundle, EveryParameterCarriesTheProcessorsNameRangeAndDefault)
{
    std::map<juce::String, std::map<juce::String, juce::String>> properties;
    std::map<juce::String, juce::StringArray> scalePoints; // a parameter's, as the nodes that hold them
    juce::StringArray writable;
    for (const auto& t : readTriples (bundle().getChildFile ("dsp.ttl")))
    {
        properties[t.subject][t.predicate] = t.object;
        if (t.subject == QUILLARO_LV2_URI && t.predicate == "http://lv2plug.in/ns/ext/patch#writable")
            writable.add (t.object);
        if (t.predicate == lv2 + "scalePoint")
            scalePoints[t.subject].add (t.object);
    }

    QuillaroAudioProcessor processor;
    int parameters = 0;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        ++parameters;
        const auto iri = juce::String (QUILLARO_LV2_URI) + ":" + ranged->getParameterID();
        SCOPED_TRACE (iri);
        EXPECT_TRUE (writable.contains (iri));
        auto& described = properties[iri];
        EXPECT_EQ (described["http://www.w3.org/1999/02/22-rdf-syntax-ns#type"], lv2 + "Parameter");
        EXPECT_EQ (described[rdfs + "label"], ranged->getName (64));
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (described[lv2 + "minimum"].getFloatValue(), range.start);
        EXPECT_FLOAT_EQ (described[lv2 + "maximum"].getFloatValue(), range.end);
        EXPECT_FLOAT_EQ (described[lv2 + "default"].getFloatValue(), ranged->convertFrom0to1 (ranged->getDefaultValue()));

        // A choice lists each name as a labelled scale point at its index, as Motion and Space do.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
        {
            juce::StringArray labels;
            for (int i = 0; i < choice->choices.size(); ++i)
                labels.add ({});
            for (const auto& point : scalePoints[iri])
            {
                const auto index = properties[point]["http://www.w3.org/1999/02/22-rdf-syntax-ns#value"].getIntValue();
                if (index >= 0 && index < labels.size())
                    labels.set (index, properties[point][rdfs + "label"]);
            }
            EXPECT_EQ (scalePoints[iri].size(), choice->choices.size());
            EXPECT_EQ (labels, choice->choices);
        }
    }
    EXPECT_EQ (parameters, numParameters);
    EXPECT_EQ (writable.size(), numParameters);
}

TEST_F (Lv2Bundle, TheDataValidatesAgainstTheLv2Schemas)
{
    juce::StringArray command { "lv2_validate" };
    for (const auto* name : { "manifest.ttl", "dsp.ttl", "ui.ttl" })
    {
        ASSERT_TRUE (bundle().getChildFile (name).existsAsFile()) << name;
        command.add (bundle().getChildFile (name).getFullPathName());
    }
    const auto validated = runTool (command);
    EXPECT_EQ (validated.exitCode, 0) << validated.text;
    EXPECT_TRUE (validated.text.contains ("Found 0 errors")) << validated.text;
    EXPECT_FALSE (validated.text.contains ("error:")) << validated.text;
}

// lv2apply (lilv 0.24) runs plug-ins whose ports are all audio or control ports and
// gives them no host features. The framework's LV2 wrapper needs an atom port for its
// parameters and the urid:map, options and boundedBlockLength features, so lv2apply
// stops at the atom port. Should a later lv2apply run it, its output must equal the
// renderer's at the default settings, which are all lv2apply could give.
TEST_F (Lv2Bundle, Lv2applyEitherRendersLikeTheRendererOrRefusesTheAtomPort)
{
    const auto folder = juce::File::createTempFile ("lv2apply");
    ASSERT_TRUE (folder.createDirectory());
    const auto input = folder.getChildFile ("in.wav");
    {
        juce::AudioBuffer<float> signal (2, 24000);
        juce::Random random (5);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (ch, i, 0.4f * std::sin (0.03f * (float) i * (float) (ch + 1)) + 0.01f * random.nextFloat());
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (new juce::FileOutputStream (input), 48000.0, 2, 32, {}, 0));
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }
    const auto applied = folder.getChildFile ("lv2apply.wav");
    const auto run = runTool ({ "lv2apply", "-i", input.getFullPathName(), "-o", applied.getFullPathName(), QUILLARO_LV2_URI });

    if (run.exitCode != 0)
    {
        EXPECT_TRUE (run.text.contains ("Port 4 has unsupported type")) << run.text;
        folder.deleteRecursively();
        GTEST_SKIP() << "lv2apply cannot host the plug-in: " << run.text.trim();
    }

    const auto rendered = folder.getChildFile ("renderer.wav");
    const auto reference = runTool ({ QUILLARO_RENDER_EXE, "--tail", "0", input.getFullPathName(), rendered.getFullPathName() });
    ASSERT_EQ (reference.exitCode, 0) << reference.text;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> a (formats.createReaderFor (applied)), b (formats.createReaderFor (rendered));
    ASSERT_TRUE (a != nullptr && b != nullptr);
    ASSERT_EQ (a->lengthInSamples, b->lengthInSamples);
    juce::AudioBuffer<float> x (2, (int) a->lengthInSamples), y (2, (int) b->lengthInSamples);
    a->read (&x, 0, x.getNumSamples(), 0, true, true);
    b->read (&y, 0, y.getNumSamples(), 0, true, true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < x.getNumSamples(); ++i)
            ASSERT_TRUE (juce::exactlyEqual (x.getSample (ch, i), y.getSample (ch, i))) << "channel " << ch << " sample " << i;
    folder.deleteRecursively();
}
