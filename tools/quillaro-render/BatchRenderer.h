#pragma once

#include "FileRenderer.h"
#include "ProgressBar.h"

namespace quillaro
{
// Renders many files into one folder with the same settings, one file per
// worker thread, each exactly as a render of that file alone. The calling
// thread does all the printing: one bar for the whole batch, each failure by
// name as it happens, and a summary.
class BatchRenderer
{
public:
    struct Batch
    {
        juce::Array<juce::File> inputs;
        juce::File outputDirectory;
        FileRenderer::Job settings; // everything but the input and output
        int jobs = 0;               // 0: one per core
    };

    // .wav and .flac keep their format, anything else becomes .wav.
    static juce::File outputFor (const juce::File& input, const juce::File& directory);

    // What is wrong with the batch before any file is opened: two inputs that
    // would write the same output, an output that would overwrite an input, an
    // output format that cannot take the sample format. Empty when nothing is.
    static juce::String checkNames (const Batch& batch);

    // Returns the exit status: ok when every file was written.
    static int run (const Batch& batch, ProgressBar& progress, const std::atomic<bool>& cancelled);
};
} // namespace quillaro
