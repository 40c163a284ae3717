#include "dsp/SoundClock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillaro;

TEST (SoundClock, ASoundStartsTheClockOnlyAfterALongEnoughSilence)
{
    // Chunks of 8 against a quiet of 20 samples. Each case: where the input sounds, and the
    // clock expected at each chunk's first sample.
    struct Case
    {
        const char* what;
        std::vector<int> sounding; // sample indices that are not silent
        bool onTheRight;           // the sound only in the right channel
        bool stereo;
        std::vector<long long> expected;
    };
    const Case cases[] {
        { "a sound from the start", { 0, 1, 2 }, false, true, { 0, 8, 16, 24, 32, 40 } },
        { "a sound within the first chunk", { 3 }, false, true, { -3, 5, 13, 21, 29, 37 } },
        { "a gap shorter than the quiet keeps the clock", { 0, 12, 30 }, false, true, { 0, 8, 16, 24, 32, 40 } },
        { "a gap as long as the quiet starts it anew", { 0, 21 }, false, true, { 0, 8, -5, 3, 11, 19 } },
        { "the right channel heard in stereo", { 0, 21 }, true, true, { 0, 8, -5, 3, 11, 19 } },
        { "the right channel unheard with one channel", { 21 }, true, false, { 0, 8, 16, 24, 32, 40 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SoundClock clock;
        clock.prepare (20);
        std::vector<StereoFloat> input (48, StereoFloat (0.0f));
        for (int n : c.sounding)
            input[static_cast<size_t> (n)] = c.onTheRight ? StereoFloat (0.0f, 0.5f) : StereoFloat (0.5f, 0.0f);
        for (size_t chunk = 0; chunk < c.expected.size(); ++chunk)
            EXPECT_EQ (clock.hear (input.data() + 8 * chunk, 8, c.stereo), c.expected[chunk]) << "chunk " << chunk;
    }
}
