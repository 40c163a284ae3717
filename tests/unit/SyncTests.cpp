#include "ProcessorRig.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace quillaro;

namespace
{
constexpr double rate = 48000.0;
constexpr int clickAt = 1000;

struct Response
{
    juce::AudioBuffer<float> audio;
    float arrivalDelay; // the arrival delay the settings give without Sync to Picture
};

// The response to a click at clickAt, Base 0.5 m, moved to target metres, stereo.
Response clickResponse (float target, float space, bool sync)
{
    ProcessorRig rig (2, 2, rate);
    rig.set (ParameterIds::initialDistance, 0.5f);
    rig.set (ParameterIds::distanceOffset, target);
    rig.set (ParameterIds::space, space);
    const float arrival = rig.processor.computeMoveTargets().delaySamples;
    rig.set (ParameterIds::sync, sync ? 1.0f : 0.0f);
    rig.processor.reset();
    juce::AudioBuffer<float> audio (2, static_cast<int> (1.5 * rate));
    audio.clear();
    audio.setSample (0, clickAt, 0.5f);
    audio.setSample (1, clickAt, 0.5f);
    rig.render (audio, 256);
    return { std::move (audio), arrival };
}

int loudestAt (const juce::AudioBuffer<float>& audio)
{
    int at = 0;
    for (int n = 0; n < audio.getNumSamples(); ++n)
        if (std::abs (audio.getSample (0, n)) > std::abs (audio.getSample (0, at)))
            at = n;
    return at;
}
} // namespace

// With Sync to Picture the direct sound comes at once at every distance, and everything
// else keeps its place behind it: the response is the one without Sync, moved earlier by
// the arrival delay. Where that delay is a whole number of samples the two agree to
// rounding; between samples they differ by the interpolation alone.
TEST (SyncToPicture, TheDirectSoundArrivesAtOnceAndTheRestKeepsItsPlaceBehindIt)
{
    // Moves across the range, and the few on the centimetre grid whose delay is whole.
    std::vector<float> targets;
    for (float target = 1.0f; target <= 20.0f; target += 2.37f)
        targets.push_back (target);
    {
        ProcessorRig rig (2, 2, rate);
        rig.set (ParameterIds::initialDistance, 0.5f);
        int found = 0;
        for (int centimetres = 100; centimetres <= 2000 && found < 4; ++centimetres)
        {
            rig.set (ParameterIds::distanceOffset, centimetres / 100.0f);
            const float delay = rig.processor.computeMoveTargets().delaySamples;
            if (juce::exactlyEqual (delay, std::floor (delay)))
            {
                targets.push_back (centimetres / 100.0f);
                ++found;
            }
        }
    }
    int whole = 0;
    for (const float space : { 0.0f, 3.0f, 5.0f })
        for (const float target : targets)
        {
            SCOPED_TRACE (testing::Message() << "space " << space << ", " << target << " m");
            const auto synced = clickResponse (target, space, true);
            const auto delayed = clickResponse (target, space, false);
            const int shift = static_cast<int> (std::floor (synced.arrivalDelay));
            const bool isWhole = juce::exactlyEqual (synced.arrivalDelay, static_cast<float> (shift));
            // The largest correlation lies at lag 0 wherever the direct sound is the loudest
            // of the response. Far out in a room the room returns many times its energy and
            // a first echo can out-peak it, with Sync or without: there it lies the arrival
            // delay earlier than without Sync.
            const int delayedLoudest = loudestAt (delayed.audio);
            if (std::abs (delayedLoudest - (clickAt + shift)) <= 1)
                EXPECT_EQ (loudestAt (synced.audio), clickAt) << "the largest correlation lies at lag 0";
            else
                EXPECT_NEAR (loudestAt (synced.audio), delayedLoudest - shift, 1);
            whole += isWhole ? 1 : 0;
            double peak = 0.0, largestDifference = 0.0, syncedEnergy = 0.0, delayedEnergy = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n + shift < synced.audio.getNumSamples(); ++n)
                {
                    const double now = synced.audio.getSample (ch, n), later = delayed.audio.getSample (ch, n + shift);
                    peak = std::max (peak, std::abs (later));
                    largestDifference = std::max (largestDifference, std::abs (now - later));
                    syncedEnergy += now * now;
                    delayedEnergy += later * later;
                }
            const double differenceDb = 20.0 * std::log10 (largestDifference / peak + 1.0e-12);
            RecordProperty ("space " + std::to_string ((int) space) + " " + std::to_string (target) + " m"
                                + (isWhole ? " whole" : " fractional"),
                            std::to_string (differenceDb));
            if (isWhole)
            {
                EXPECT_LE (differenceDb, -90.0);
            }
            else
            {
                // A read between two samples blends them: at most half a sample's blend
                // takes 3 dB from a click's direct sound, and nothing from the rest.
                EXPECT_NEAR (10.0 * std::log10 (syncedEnergy / delayedEnergy), 0.0, 3.1);
            }
        }
    EXPECT_GT (whole, 0) << "some distances have a whole delay";
}
