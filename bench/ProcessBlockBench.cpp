// processBlock at 48 kHz: the CPU time per sample frame and the real-time factor (seconds
// of audio rendered per CPU second) of each scenario, with the fast vector math and with
// the exact C-library path. After the usual rows, a table puts both side by side; with
// --benchmark_repetitions it uses the medians.
#include "ProcessorRig.h"
#include "dsp/Space.h"
#include "processor/ParameterIds.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace quillaro;

namespace
{
constexpr double sampleRate = 48000.0;

struct Scenario
{
    const char* name;
    int inputs, outputs, blockSize;
    float base, target, deReverb;
    bool extremeTone;
    float motion = 1.0f;         // Glide, the default
    bool moveEveryBlock = false; // Move sweeps 5 to 20 m and back by one step at each block start
    float space = 0.0f;          // the fixed taps alone, unless a scenario names a room
    bool sync = false;           // Sync to Picture
};

// The heaviest setting: a move across the whole range with full DeReverb and every
// shaping control at its extreme.
const Scenario scenarios[] {
    { "heaviest_stereo_512", 2, 2, 512, 1.0f, 20.0f, 1.0f, true },
    { "heaviest_stereo_64", 2, 2, 64, 1.0f, 20.0f, 1.0f, true },
    { "heaviest_mono_512", 1, 1, 512, 1.0f, 20.0f, 1.0f, true },
    { "stereo_no_move_512", 2, 2, 512, 1.0f, 1.0f, 0.0f, false },
    { "stereo_1_to_10m_512", 2, 2, 512, 1.0f, 10.0f, 0.0f, false },
    { "stereo_10_to_1m_dereverb_512", 2, 2, 512, 10.0f, 1.0f, 0.5f, false },
    { "stereo_10_to_1m_dereverb_64", 2, 2, 64, 10.0f, 1.0f, 0.5f, false },
    { "mono_1_to_10m_512", 1, 1, 512, 1.0f, 10.0f, 0.0f, false },
    { "mono_to_stereo_1_to_10m_512", 1, 2, 512, 1.0f, 10.0f, 0.0f, false },
    { "heaviest_stereo_64_stepped", 2, 2, 64, 1.0f, 20.0f, 1.0f, true, 0.0f },
    { "heaviest_stereo_64_stepped_moving", 2, 2, 64, 1.0f, 20.0f, 1.0f, true, 0.0f, true },
    { "heaviest_stereo_64_glide_moving", 2, 2, 64, 1.0f, 20.0f, 1.0f, true, 1.0f, true },
    { "heaviest_stereo_64_crossfade_moving", 2, 2, 64, 1.0f, 20.0f, 1.0f, true, 2.0f, true },
    { "heaviest_stereo_512_glide_moving", 2, 2, 512, 1.0f, 20.0f, 1.0f, true, 1.0f, true },
    // The same in the room new instances start in: what its field costs.
    { "heaviest_stereo_512_room", 2, 2, 512, 1.0f, 20.0f, 1.0f, true, 1.0f, false, defaultSpaceIndex },
    { "heaviest_stereo_64_room", 2, 2, 64, 1.0f, 20.0f, 1.0f, true, 1.0f, false, defaultSpaceIndex },
    { "heaviest_mono_512_room", 1, 1, 512, 1.0f, 20.0f, 1.0f, true, 1.0f, false, defaultSpaceIndex },
    { "heaviest_stereo_64_glide_moving_room", 2, 2, 64, 1.0f, 20.0f, 1.0f, true, 1.0f, true, defaultSpaceIndex },
    { "heaviest_stereo_512_church", 2, 2, 512, 1.0f, 20.0f, 1.0f, true, 1.0f, false, 6.0f },
    // Moving nearer with full DeReverb: the reverb-tail suppressor in the fixed taps, the
    // late-field suppressor in the room.
    { "heaviest_nearer_stereo_512", 2, 2, 512, 20.0f, 1.0f, 1.0f, true },
    { "heaviest_nearer_stereo_64", 2, 2, 64, 20.0f, 1.0f, 1.0f, true },
    { "heaviest_nearer_stereo_512_room", 2, 2, 512, 20.0f, 1.0f, 1.0f, true, 1.0f, false, defaultSpaceIndex },
    { "heaviest_nearer_stereo_64_room", 2, 2, 64, 20.0f, 1.0f, 1.0f, true, 1.0f, false, defaultSpaceIndex },
    // Sync to Picture, against the same without it.
    { "heaviest_stereo_512_sync", 2, 2, 512, 1.0f, 20.0f, 1.0f, true, 1.0f, false, 0.0f, true },
    { "heaviest_stereo_64_glide_moving_sync", 2, 2, 64, 1.0f, 20.0f, 1.0f, true, 1.0f, true, 0.0f, true },
};

void renderScenario (benchmark::State& state, const Scenario& scenario, VectorMath::Level level)
{
    ProcessorRig rig (scenario.inputs, scenario.outputs, sampleRate); // prepared for 512-sample blocks
    rig.processor.setMathLevel (level);
    rig.set (ParameterIds::initialDistance, scenario.base);
    rig.set (ParameterIds::distanceOffset, scenario.target);
    rig.set (ParameterIds::deReverb, scenario.deReverb);
    rig.set (ParameterIds::motion, scenario.motion);
    rig.set (ParameterIds::space, scenario.space);
    rig.set (ParameterIds::sync, scenario.sync ? 1.0f : 0.0f);
    if (scenario.extremeTone)
    {
        for (const char* id : { ParameterIds::focus, ParameterIds::air, ParameterIds::room, ParameterIds::detail,
                                ParameterIds::transientBlur, ParameterIds::density })
            rig.set (id, 1.0f);
        rig.set (ParameterIds::roomCharacter, 10.0f);
        rig.set (ParameterIds::output, 24.0f);
    }
    auto& processor = rig.processor;
    const int blockSize = scenario.blockSize;

    // A second of noise, rendered block by block in a loop; each block is refreshed
    // from the source so the signal never decays to silence.
    const int length = 48000 / blockSize * blockSize;
    const int channels = std::max (scenario.inputs, scenario.outputs);
    const auto source = noiseBuffer (channels, length);

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int start = 0;
    // A host's automation: one step of Move (0.01 m) per block, up and down.
    auto* move = processor.parameters.getParameter (ParameterIds::distanceOffset);
    float moveMetres = 5.0f, moveStep = 0.01f;
    for (auto _ : state)
    {
        if (scenario.moveEveryBlock)
        {
            if (moveMetres + moveStep > 20.0f || moveMetres + moveStep < 5.0f)
                moveStep = -moveStep;
            moveMetres += moveStep;
            move->setValueNotifyingHost (move->convertTo0to1 (moveMetres));
        }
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

// The single-precision library calls one stereo frame needs at the least (per channel:
// tanh, log10 and a power of ten in the output stage, a power in the suppressor), on
// the same kind of arguments: a lower bound for any exact rendering.
void libraryCallsPerStereoFrame (benchmark::State& state)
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

// The usual console rows, then one line per scenario with the exact and the fast path
// side by side: ns per frame, times real time, and the fast path's speed-up.
class SideBySideReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const auto& name = run.run_name.function_name;
            const auto found = run.counters.find ("s_per_frame");
            if (found != run.counters.end())
                nsPerFrame[name] = found->second.value * 1.0e9;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\n%-30s %12s %10s %12s %10s %9s\n", "scenario (48 kHz)", "exact ns/fr", "exact xRT", "fast ns/fr",
                     "fast xRT", "speed-up");
        for (const auto& scenario : scenarios)
        {
            const double exact = lookUp ("exact", scenario), fast = lookUp ("fast", scenario);
            if (exact <= 0.0 || fast <= 0.0)
                continue;
            std::printf ("%-30s %12.1f %10.0f %12.1f %10.0f %8.2fx\n", scenario.name, exact, 1.0e9 / (exact * sampleRate), fast,
                         1.0e9 / (fast * sampleRate), exact / fast);
        }
    }

private:
    double lookUp (const char* path, const Scenario& scenario) const
    {
        const auto found = nsPerFrame.find (std::string (path) + "/" + scenario.name);
        return found == nsPerFrame.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> nsPerFrame;
};
} // namespace

int main (int argc, char** argv)
{
    // --fast_level=sse2|avx2|avx512 measures the fast path at that level rather than the
    // fastest that the CPU has.
    auto fastLevel = VectorMath::fastest();
    for (int i = 1; i < argc; ++i)
        for (auto level : { VectorMath::Level::sse2, VectorMath::Level::avx2, VectorMath::Level::avx512 })
            if (std::string (argv[i]) == std::string ("--fast_level=") + VectorMath::nameOf (level))
            {
                if (! VectorMath::isAvailable (level))
                {
                    std::fprintf (stderr, "this CPU has no %s\n", VectorMath::nameOf (level));
                    return 1;
                }
                fastLevel = level;
                std::swap (argv[i], argv[--argc]);
            }
    std::printf ("fast path: %s\n", VectorMath::nameOf (fastLevel));

    for (const auto& scenario : scenarios)
    {
        benchmark::RegisterBenchmark ((std::string ("exact/") + scenario.name).c_str(), renderScenario, scenario,
                                      VectorMath::Level::exact);
        benchmark::RegisterBenchmark ((std::string ("fast/") + scenario.name).c_str(), renderScenario, scenario, fastLevel);
    }
    benchmark::RegisterBenchmark ("libraryCallsPerStereoFrame", libraryCallsPerStereoFrame);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
