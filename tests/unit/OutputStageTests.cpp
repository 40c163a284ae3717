/*
 * Drives an OutputStage sample by sample and compares its output, gain reduction and limiter gain
 * with closed formulas or with JUCE's own low shelf. The coefficients are built from MoveTargets
 * and a sample rate and handed to process with each call, while the stage keeps the filter memory
 * and gain followers between calls. Saturation is switched off and the gains are 1, so that the
 * compressor, the limiter and the shelf can be judged one at a time.
 */
#include "dsp/OutputStage.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>

#include <cmath>

using namespace quillaro;

namespace
{
// A stage without saturation and with unity gains; the compressor as given.
OutputStage::Coefficients cleanCoefficients (const RateCoefficients& rate, float thresholdDb = 100.0f, float ratio = 2.0f)
{
    // Fields not set here keep their MoveTargets defaults. The default threshold of 100 dB is out
    // of reach for the inputs used here, the loudest being 12, about 21.6 dB, so the compressor
    // rests unless a test passes its own.
    MoveTargets t;
    t.saturation = 0.0f;
    t.compThresholdDb = thresholdDb;
    t.compRatio = ratio;
    t.autoGainFactor = 1.0f;
    t.outputGain = 1.0f;
    return OutputStage::Coefficients::make (t, rate);
}
} // namespace

TEST (OutputStage, CompressorSettlesAtTheRatioShareOfTheExcess)
{
    const RateCoefficients rate (48000.0);
    const struct
    {
        float level, thresholdDb, ratio;
    } cases[] {
        { 0.5f, -20.0f, 4.0f },
        { 0.5f, -12.0f, 1.5f },
        { 0.05f, -14.0f, 4.0f },
        { 0.05f, -30.0f, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.level << " at " << c.thresholdDb << " dB, ratio " << c.ratio);
        OutputStage stage;
        const auto coefficients = cleanCoefficients (rate, c.thresholdDb, c.ratio);
        // One second of a constant level, so that the gain reduction has come to rest when it is
        // read.
        for (int n = 0; n < 48000; ++n)
            stage.process ({ c.level, 0.0f }, true, coefficients);

        // A level of 0.5 is -6.02 dB, which exceeds a threshold of -20 dB by 13.98 dB; ratio 4
        // takes away three quarters of that, giving -10.48 dB. A level of 0.05 is -26.02 dB and
        // stays under -14 dB, so max holds the result at 0.
        const float levelDb = 20.0f * std::log10 (c.level);
        const float expected = -std::max (levelDb - c.thresholdDb, 0.0f) * (1.0f - 1.0f / c.ratio);
        EXPECT_NEAR (stage.getGainReductionDb (0), expected, 1.0e-3f);
        EXPECT_EQ (stage.getGainReductionDb (1), 0.0f);
    }
}

TEST (OutputStage, LimiterHoldsLoudSamplesAtTheCeiling)
{
    const RateCoefficients rate (48000.0);
    for (float v : { 2.0f, -3.0f, 12.0f })
    {
        OutputStage stage;
        const auto coefficients = cleanCoefficients (rate);
        float y = 0.0f;
        for (int n = 0; n < 24000; ++n)
            y = stage.process ({ 0.0f, v }, true, coefficients).right();
        // The small term in the divisor leaves the result just under 0.96, at 0.9599995 for 2.0,
        // and the sign of v is kept.
        EXPECT_NEAR (y, 0.96f * v / (std::abs (v) + 0.000001f), 1.0e-5f) << v;
    }
}

TEST (OutputStage, QuietSamplesPassACleanStageUnchangedUpToTheFlatShelf)
{
    const RateCoefficients rate (48000.0);
    OutputStage stage;
    const auto coefficients = cleanCoefficients (rate);
    for (float x : { 0.1f, -0.3f, 0.5f, 0.0f, 0.9f })
        EXPECT_NEAR (stage.process (x, false, coefficients).left(), x, 1.0e-6f);
    EXPECT_EQ (stage.getLimiterGain (0), 1.0f);
}

TEST (OutputStage, ShelfCoefficientsAreTheFrameworksLowShelf)
{
    for (float gainDb : { -8.5f, 0.0f, 1.2375f, 9.5f })
        for (double sampleRate : { 44100.0, 96000.0 })
        {
            MoveTargets t;
            t.lowShelfGainDb = gainDb;
            const auto c = OutputStage::Coefficients::make (t, RateCoefficients (sampleRate));
            const auto reference = juce::dsp::IIR::Coefficients<float>::makeLowShelf (sampleRate, 180.0f, 0.707f,
                                                                                      juce::Decibels::decibelsToGain (gainDb));
            // JUCE stores b0, b1, b2, a1 and a2 with a0 divided out; the loop below relies on
            // there being five.
            ASSERT_EQ (reference->coefficients.size(), 5);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ (c.shelf[i], reference->coefficients[i]) << gainDb << " dB at " << sampleRate << ", coefficient " << i;
        }
}

TEST (OutputStage, ShelfFiltersBothChannelsAsTheFrameworksFilterDoes)
{
    // A clean stage passes the shelf's output unchanged below the limiter's ceiling, so
    // each channel must equal juce::dsp::IIR::Filter on the same coefficients, bit for bit,
    // also when the gain changes between blocks.
    const RateCoefficients rate (48000.0);
    OutputStage stage;
    auto coefficients = cleanCoefficients (rate);
    juce::dsp::IIR::Filter<float> reference[2];
    for (auto& filter : reference)
    {
        filter.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowShelf (48000.0, 180.0f, 0.707f, 1.0f);
        // The reset has to follow the assignment, because it sizes the filter's memory for the
        // order of the coefficients it now holds.
        filter.reset();
    }

    juce::Random random (11);
    for (float gainDb : { 9.5f, -8.5f, 1.2375f })
    {
        MoveTargets t;
        t.lowShelfGainDb = gainDb;
        const auto withShelf = OutputStage::Coefficients::make (t, rate);
        // Only the shelf is taken over; the other coefficients made from t rest on default
        // targets, not on the clean ones.
        std::copy (std::begin (withShelf.shelf), std::end (withShelf.shelf), coefficients.shelf);
        // Assigning through the pointer changes the coefficients but keeps the filter's memory, as
        // the stage keeps its own across a gain change.
        for (auto& filter : reference)
            *filter.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (
                48000.0, 180.0f, 0.707f, juce::Decibels::decibelsToGain (gainDb));

        for (int n = 0; n < 2000; ++n)
        {
            // Samples stay within 0.15 of zero; 9.5 dB is a factor of about 2.99, so a steady low
            // level reaches about 0.45, well under the ceiling of 0.96.
            const float left = (random.nextFloat() - 0.5f) * 0.3f;
            const float right = (random.nextFloat() - 0.5f) * 0.3f;
            const auto y = stage.process ({ left, right }, true, coefficients);
            ASSERT_EQ (y.left(), reference[0].processSample (left)) << gainDb << " dB, sample " << n;
            ASSERT_EQ (y.right(), reference[1].processSample (right)) << gainDb << " dB, sample " << n;
        }
    }
}
