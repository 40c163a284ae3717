// Sync to Picture as a user renders it: dry speech moved away comes out on time, its
// largest correlation with the input at lag 0 but for the air's filtering, where without
// Sync it lies the arrival delay later.
#include "RenderToolFixture.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace quillaro;

namespace
{
constexpr double rate = RenderToolFixture::rate;

class RenderSync : public RenderToolFixture
{
};

// The lag at which output correlates most with input, from -range to +range samples.
int lagOfLargestCorrelation (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int range)
{
    const int length = std::max (input.getNumSamples(), output.getNumSamples());
    int order = 1;
    while ((1 << order) < 2 * length)
        ++order;
    const int size = 1 << order;
    std::vector<std::complex<float>> a ((size_t) size), b ((size_t) size), spectrumA ((size_t) size), spectrumB ((size_t) size),
        product ((size_t) size);
    for (int n = 0; n < input.getNumSamples(); ++n)
        a[(size_t) n] = input.getSample (0, n);
    for (int n = 0; n < output.getNumSamples(); ++n)
        b[(size_t) n] = output.getSample (0, n);
    // r[lag] = sum b[n + lag] a[n], as the inverse transform of B conj (A).
    juce::dsp::FFT fft (order);
    fft.perform (a.data(), spectrumA.data(), false);
    fft.perform (b.data(), spectrumB.data(), false);
    for (size_t k = 0; k < product.size(); ++k)
        a[k] = spectrumB[k] * std::conj (spectrumA[k]);
    fft.perform (a.data(), product.data(), true);
    int best = 0;
    for (int lag = -range; lag <= range; ++lag)
        if (std::abs (product[(size_t) ((lag + size) % size)].real()) > std::abs (product[(size_t) ((best + size) % size)].real()))
            best = lag;
    return best;
}
} // namespace

TEST_F (RenderSync, SpeechMovedAwayInSyncComesOutOnTime)
{
    const auto dry = writeSpeech ("speech.wav", "en-us", "She sells sea shells by the sea shore.");
    ASSERT_TRUE (dry.existsAsFile()) << "espeak-ng is needed (tools/setup.sh installs it)";
    const auto input = AudioFixtures::read (dry).buffer;

    // The air's low-pass, steeper the farther the source, holds the voice back by up to two
    // samples (40 microseconds), with Sync or without. In a room far beyond its critical
    // distance the room's reflections and echoes can out-correlate the direct sound; there
    // the whole correlation moves earlier by the time of flight.
    constexpr int filterLag = 2;
    for (const auto* space : { "0", "3" })
        for (const float metres : { 1.0f, 4.0f, 8.0f, 12.0f, 16.0f, 20.0f })
        {
            SCOPED_TRACE (juce::String ("space ") + space + ", " + juce::String (metres) + " m");
            const auto moved = [&] (const char* sync)
            {
                return renderOk ({ "--space", space, "--base", "0.5", "--move", juce::String (metres), "--sync", sync, "--tail",
                                   "0", dry.getFullPathName(), path ("out.wav") });
            };
            const int synced = lagOfLargestCorrelation (input, moved ("on"), 8000);
            const int delayed = lagOfLargestCorrelation (input, moved ("off"), 8000);
            // Without Sync the time of flight: (t - b) / 343 m/s, stretched by up to 6 % beyond 14 m.
            const double flight = (metres - 0.5) / 343.0 * rate;
            EXPECT_GE (delayed - synced, (int) std::floor (flight) - filterLag);
            EXPECT_LE (delayed - synced, (int) std::ceil (flight * 1.06) + filterLag);
            if (juce::String (space) == "0")
            {
                EXPECT_GE (synced, 0);
                EXPECT_LE (synced, filterLag);
            }
        }
}
