#pragma once

#include "AudioFixtures.h"
#include "ToolRunner.h"
#include "listen/Resampler.h"

#include <gtest/gtest.h>

namespace quillaro
{
// A fresh folder per test for the files the renderer reads and writes, and the
// checks that the renderer's tests share.
class RenderToolFixture : public ::testing::Test
{
public:
    static constexpr double rate = 48000.0;

protected:
    void SetUp() override
    {
        // A name of its own: tests run side by side in processes of their own, and two that
        // both found the same name free would share a folder that the first to end deletes.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("quillaro-render-test-" + juce::Uuid().toDashedString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Only forms the path and creates nothing, so it also serves for files that must be missing. A
    // name may contain subfolders, as in "no/such/p.vstpreset".
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    juce::File writeInput (const juce::String& name, int channels, double seconds, int bits = 32) const
    {
        const auto f = file (name);
        AudioFixtures::write (f, AudioFixtures::makeSignal (channels, (int) (seconds * rate), rate), rate, bits);
        return f;
    }

    // Runs the tool, expects success and loads what it wrote. The output path must be the last
    // argument, because that is the file read back. Failures are non-fatal, so a caller may
    // receive a buffer without the expected audio.
    juce::AudioBuffer<float> renderOk (const juce::StringArray& arguments) const
    {
        const auto run = ToolRunner::run (arguments);
        EXPECT_EQ (run.exitStatus, 0) << run.standardError;
        auto loaded = AudioFixtures::read (juce::File (arguments[arguments.size() - 1]));
        EXPECT_TRUE (loaded.ok);
        return loaded.buffer;
    }

    // Every file in the folder, hidden ones too: the tool writes under a hidden temporary name.
    juce::StringArray filesInFolder (const juce::File& where) const
    {
        juce::StringArray names;
        for (const auto& f : where.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        // The order of a directory search depends on the file system. Sorting lets two listings be
        // compared directly.
        names.sort (false);
        return names;
    }
    juce::StringArray filesInFolder() const { return filesInFolder (folder); }

    // Dry speech from espeak-ng (which tools/setup.sh installs) in one of its voices, mono
    // at 48 kHz in 32-bit float; an invalid file if it cannot be made.
    juce::File writeSpeech (const juce::String& name, const juce::String& voice, const juce::String& text) const
    {
        const auto spoken = file ("spoken-" + name);
        juce::ChildProcess espeak;
        // Passed as separate arguments, so spaces and quotes in the text need no escaping.
        if (! espeak.start (juce::StringArray { "espeak-ng", "-v", voice, "-s", "150", "-w", spoken.getFullPathName(), text }))
            return {};
        espeak.waitForProcessToFinish (60000);
        const auto loaded = AudioFixtures::read (spoken);
        // A file may exist after a failed run, and a successful exit does not prove it readable,
        // so both are checked.
        if (espeak.getExitCode() != 0 || ! loaded.ok)
            return {};
        // Only the first channel is used.
        const std::vector<float> samples (loaded.buffer.getReadPointer (0),
                                          loaded.buffer.getReadPointer (0) + loaded.buffer.getNumSamples());
        const auto resampled = listen::Resampler::resample (samples, loaded.sampleRate, rate);
        juce::AudioBuffer<float> buffer (1, (int) resampled.size());
        std::copy (resampled.begin(), resampled.end(), buffer.getWritePointer (0));
        const auto dry = file (name);
        AudioFixtures::write (dry, buffer, rate, 32);
        return dry;
    }

    // Stops at the first difference, so a mismatch gives one message instead of thousands. The
    // size checks come first because the loops index both buffers by the dimensions of the first.
    // A NaN never equals itself, so two renders with a NaN at the same place fail too. A failure
    // ends this function only; the calling test carries on.
    static void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
                    FAIL() << "channel " << ch << " sample " << i << ": " << a.getSample (ch, i) << " != " << b.getSample (ch, i);
    }

    juce::File folder;
};
} // namespace quillaro
