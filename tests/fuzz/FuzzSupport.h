#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// libFuzzer's entry points.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// What the fuzz targets share: the framework set up once per process, and a check
// that ends the run with a message, so that libFuzzer records the input.
namespace fuzz_support
{
inline void initialiseFramework()
{
    // Parameters and value trees expect the framework's message manager; it needs no display.
    // It is never shut down: libFuzzer ends the process from exit handlers, after the
    // framework's own static objects may already be gone.
    static auto* framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);
}

inline void require (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
} // namespace fuzz_support
