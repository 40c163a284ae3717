// processBlock at 48 kHz in 512-sample blocks. Reports the CPU time per sample frame and the
// real-time factor (seconds of audio rendered per CPU second).
#include "ProcessorRig.h"
#include "processor/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace quillaro;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Scenario
{
    int inputs, outputs;
    float base, target, deReverb;
    bool extremeTone;
};

void renderScenario (benchmark::State& state, Scenario scenario)
{
    ProcessorRig rig (scenario.inputs, scenario.outputs, sampleRate); // prepared for 512-sample blocks
    rig.set (ParameterIds::initialDistance, scenario.base);
    rig.set (ParameterIds::distanceOffset, scenario.target);
    rig.set (ParameterIds::deReverb, scenario.deReverb);
    if (scenario.extremeTone)
    {
        for (const char* id : { ParameterIds::focus, ParameterIds::air, ParameterIds::room, ParameterIds::detail,
                                ParameterIds::transientBlur, ParameterIds::density })
            rig.set (id, 1.0f);
        rig.set (ParameterIds::roomCharacter, 10.0f);
        rig.set (ParameterIds::output, 24.0f);
    }
    auto& processor = rig.processor;

    // A second of noise, rendered block by block in a loop; each block is refreshed
    // from the source so the signal never decays to silence.
    const int length = 48000 / blockSize * blockSize;
    const int channels = std::max (scenario.inputs, scenario.outputs);
    juce::AudioBuffer<float> source (channels, length);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    for (int ch = 0; ch < channels; ++ch)
        for (int n = 0; n < length; ++n)
            source.setSample (ch, n, uniform (random));

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int start = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, source, ch, start, blockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        start = (start + blockSize) % length;
    }

    const double frames = static_cast<double> (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (frames));
    state.counters["s_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE (renderScenario, stereo_no_move, Scenario { 2, 2, 1.0f, 1.0f, 0.0f, false });
BENCHMARK_CAPTURE (renderScenario, stereo_1_to_10m, Scenario { 2, 2, 1.0f, 10.0f, 0.0f, false });
BENCHMARK_CAPTURE (renderScenario, stereo_10_to_1m_dereverb, Scenario { 2, 2, 10.0f, 1.0f, 0.5f, false });
BENCHMARK_CAPTURE (renderScenario, stereo_1_to_20m_extreme_tone, Scenario { 2, 2, 1.0f, 20.0f, 0.0f, true });
BENCHMARK_CAPTURE (renderScenario, mono_to_stereo_1_to_10m, Scenario { 1, 2, 1.0f, 10.0f, 0.0f, false });

// The single-precision library calls one stereo frame needs at the least (per channel:
// tanh, log10 and a power of ten in the output stage, a power in the suppressor), on
// the same kind of arguments: a lower bound for any exact rendering.
static void libraryCallsPerStereoFrame (benchmark::State& state)
{
    std::mt19937 random (2);
    std::uniform_real_distribution<float> uniform (0.01f, 0.9f);
    float values[1024];
    for (auto& v : values)
        v = uniform (random);
    size_t n = 0;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = values[n++ & 1023];
            sum += std::tanh (x * 1.4f) + std::log10 (x) + std::pow (10.0f, -x) + std::pow (x, 0.86f);
        }
        benchmark::DoNotOptimize (sum);
    }
    const double frames = static_cast<double> (state.iterations());
    state.counters["s_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
BENCHMARK (libraryCallsPerStereoFrame);

BENCHMARK_MAIN();
