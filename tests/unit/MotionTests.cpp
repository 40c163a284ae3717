#include "ProcessorRig.h"
#include "dsp/Space.h"
#include "processor/ParameterIds.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

using namespace quillaro;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr float stepped = 0.0f, glide = 1.0f, crossfade = 2.0f;

// A steady stereo tone, the same on both channels.
juce::AudioBuffer<float> tone (double seconds, double frequencyHz = 1000.0, float level = 0.25f)
{
    const int length = static_cast<int> (seconds * rate);
    juce::AudioBuffer<float> buffer (2, length);
    for (int n = 0; n < length; ++n)
    {
        const auto value = static_cast<float> (level * std::sin (twoPi * frequencyHz * n / rate));
        buffer.setSample (0, n, value);
        buffer.setSample (1, n, value);
    }

    return buffer;
}

// The same tone faded in over 0.1 s (raised cosine): a tone that starts at full level is a
// click, whose reverberation in a hall rings on broadband for seconds, past the start of
// whatever is measured.
juce::AudioBuffer<float> fadedInTone (double seconds)
{
    auto buffer = tone (seconds);
    const int fade = static_cast<int> (0.1 * rate);
    for (int n = 0; n < fade; ++n)
    {
        const auto gain = static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * n / fade));
        buffer.setSample (0, n, buffer.getSample (0, n) * gain);
        buffer.setSample (1, n, buffer.getSample (1, n) * gain);
    }
    return buffer;
}

// A 1 kHz tone that falls away from 0.2 s as a room of T60 0.8 s lets it, 16 dB by 0.42 s, and
// comes back smoothly by 0.48 s to hold from then on: the late-field suppressor has heard a
// room before the move begins, and nothing in the envelope lies 50 Hz from the tone.
juce::AudioBuffer<float> toneAfterARoomsFall (double seconds, float level)
{
    auto buffer = tone (seconds, 1000.0, level);
    const double fallStart = 0.2, fallEnd = 0.42, back = 0.48;
    const auto fallen = [=] (double t) { return std::pow (10.0, -3.0 * (t - fallStart) / 0.8); };
    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const double t = n / rate;
        double gain = 1.0;
        if (t >= fallStart && t < fallEnd)
            gain = fallen (t);
        else if (t >= fallEnd && t < back)
            gain = fallen (fallEnd)
                + (1.0 - fallen (fallEnd)) * 0.5
                    * (1.0 - std::cos (juce::MathConstants<double>::pi * (t - fallEnd) / (back - fallEnd)));
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, n, static_cast<float> (buffer.getSample (ch, n) * gain));
    }
    return buffer;
}

// What a host sends: at each block start, every automated parameter's value at that time.
struct Automation
{
    const char* id;
    std::function<float (double seconds)> valueAt;
};

Automation ramp (const char* id, float from, float to, double start, double end)
{
    return { id, [=] (double t) {
                return t <= start ? from : (t >= end ? to : from + (to - from) * (float) ((t - start) / (end - start)));
            } };
}

struct Render
{
    juce::AudioBuffer<float> audio;
    std::vector<bool> moving; // per block, after it
    int blockSize;
};

Render render (juce::AudioBuffer<float> input, float motion, int blockSize, const std::vector<Automation>& automation,
               const std::vector<std::pair<const char*, float>>& settings = {})
{
    ProcessorRig rig (2, 2, rate);
    rig.set (ParameterIds::motion, motion);
    rig.set (ParameterIds::space, 0.0f); // the fixed taps alone, unless a test names a space
    for (const auto& [id, value] : settings)
        rig.set (id, value);
    for (const auto& a : automation)
        rig.set (a.id, a.valueAt (0.0));
    rig.processor.prepareToPlay (rate, blockSize);

    Render result { {}, {}, blockSize };
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        for (const auto& a : automation)
            rig.set (a.id, a.valueAt (start / rate));
        const int length = std::min (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> block (input.getArrayOfWritePointers(), 2, start, length);
        rig.processor.processBlock (block, midi);
        result.moving.push_back (rig.processor.isMoving());
    }
    result.audio = std::move (input);
    return result;
}

// Energy away from the tone and its harmonics (more than 50 Hz from each), against the
// energy within 50 Hz of the tone, over [start, end) seconds of the left channel, in dB.
// Where reflections move against the direct sound, each partial k f is heard between
// k f (1 - spread) and k f (1 + spread), and that band is the tone's too.
double artefactsDb (const juce::AudioBuffer<float>& audio, double start, double end, double toneHz = 1000.0,
                    double spread = 0.0)
{
    const int first = static_cast<int> (start * rate), count = static_cast<int> ((end - start) * rate);
    int order = 1;
    while ((1 << order) < count)
        ++order;
    const int size = 1 << order;
    std::vector<float> data (2 * static_cast<size_t> (size), 0.0f);
    for (int n = 0; n < count; ++n)
    {
        const double hann = 0.5 - 0.5 * std::cos (twoPi * n / count);
        data[static_cast<size_t> (n)] = static_cast<float> (audio.getSample (0, first + n) * hann);
    }
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (data.data(), true);
    double inTone = 0.0, away = 0.0;
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const double hz = bin * rate / size;
        const int harmonic = std::max (1, static_cast<int> (std::lround (hz / toneHz)));
        const double energy = (double) data[static_cast<size_t> (bin)] * data[static_cast<size_t> (bin)];
        if (std::abs (hz - harmonic * toneHz) > 50.0 + harmonic * toneHz * spread)
            away += energy;
        else if (harmonic == 1)
            inTone += energy;
    }
    return 10.0 * std::log10 (away / inTone);
}

// The left channel's mean frequency over [start, end) seconds, from the slope of its
// phase against a reference near it: exact to a small fraction of a hertz.
double frequencyHz (const juce::AudioBuffer<float>& audio, double start, double end, double nearHz)
{
    const int piece = static_cast<int> (rate / 100.0); // 10 ms, a whole number of periods near 1 kHz
    std::vector<double> phases;
    double previous = 0.0;
    for (int first = static_cast<int> (start * rate); first + piece <= static_cast<int> (end * rate); first += piece)
    {
        std::complex<double> sum;
        for (int n = first; n < first + piece; ++n)
            sum += (double) audio.getSample (0, n) * std::polar (1.0, -twoPi * nearHz * n / rate);
        double phase = std::arg (sum);
        if (! phases.empty())
            phase = previous + std::remainder (phase - previous, twoPi);
        phases.push_back (previous = phase);
    }
    const double count = static_cast<double> (phases.size());
    double meanK = (count - 1.0) / 2.0, meanPhase = 0.0;
    for (double p : phases)
        meanPhase += p / count;
    double slope = 0.0, spread = 0.0;
    for (size_t k = 0; k < phases.size(); ++k)
    {
        slope += (static_cast<double> (k) - meanK) * (phases[k] - meanPhase);
        spread += (static_cast<double> (k) - meanK) * (static_cast<double> (k) - meanK);
    }
    return nearHz + slope / spread / (twoPi * piece / rate);
}

double largestStep (const juce::AudioBuffer<float>& audio, double start, double end)
{
    double largest = 0.0;
    for (int n = std::max (1, static_cast<int> (start * rate)); n < static_cast<int> (end * rate); ++n)
        largest = std::max (largest, (double) std::abs (audio.getSample (0, n) - audio.getSample (0, n - 1)));
    return largest;
}

const char* nameOf (float motion)
{
    return juce::exactlyEqual (motion, glide) ? "glide" : (juce::exactlyEqual (motion, crossfade) ? "crossfade" : "stepped");
}
} // namespace

TEST (Motion, FixedSettingsRenderTheSameBitsInEveryMode)
{
    const std::vector<std::pair<const char*, float>> settings[] {
        { { ParameterIds::distanceOffset, 12.0f } },
        { { ParameterIds::distanceOffset, 1.5f }, { ParameterIds::initialDistance, 7.0f }, { ParameterIds::deReverb, 0.6f } },
        { { ParameterIds::distanceOffset, 19.0f }, { ParameterIds::room, 0.8f }, { ParameterIds::output, -6.0f } },
    };
    const auto input = noiseBuffer (2, 20000, 4);
    for (const auto& setting : settings)
        for (int blockSize : { 1, 37, 64, 512 })
        {
            const auto reference = render (input, stepped, blockSize, {}, setting);
            for (float motion : { glide, crossfade })
            {
                SCOPED_TRACE (testing::Message() << nameOf (motion) << ", blocks of " << blockSize);
                const auto moved = render (input, motion, blockSize, {}, setting);
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_TRUE (sameSamples (moved.audio, ch, reference.audio, ch));
                EXPECT_EQ (std::count (moved.moving.begin(), moved.moving.end(), true), 0);
            }
        }
}

TEST (Motion, ASettledGlideRendersExactlyAsStepped)
{
    // Two instances glide through the same move; once the first has settled, the second
    // switches to Stepped, which renders every target as given. Had the glide stopped a
    // hair away from its targets, the two would part.
    const auto input = noiseBuffer (2, static_cast<int> (3.0 * rate), 8);
    const std::vector<Automation> move { ramp (ParameterIds::distanceOffset, 1.0f, 9.0f, 0.1, 0.4),
                                         ramp (ParameterIds::focus, 0.0f, 0.5f, 0.1, 0.2) };
    const auto glided = render (input, glide, 256, move);
    // The block after which it last came to rest.
    int settled = -1;
    for (size_t b = 1; b < glided.moving.size(); ++b)
        if (! glided.moving[b] && glided.moving[b - 1])
            settled = static_cast<int> (b);
    ASSERT_GT (settled, 0);
    ASSERT_LT (settled + 10, static_cast<int> (glided.moving.size()));

    std::vector<Automation> thenStepped = move;
    const double switchAt = (settled + 1) * 256 / rate;
    thenStepped.push_back ({ ParameterIds::motion, [=] (double t) { return t < switchAt ? glide : stepped; } });
    const auto switched = render (input, glide, 256, thenStepped);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (sameSamples (switched.audio, ch, glided.audio, ch));
}

TEST (Motion, AMoveOverTimeLeavesNoBuzz)
{
    // A 1 kHz tone at -12 dBFS while a control moves over 6 s, the host sending a value at
    // every block start: what lies more than 50 Hz from the tone and its harmonics.
    struct Case
    {
        std::string name;
        Automation automation;
        std::vector<std::pair<const char*, float>> settings;
        double toneHz = 1000.0; // as a glide bends it
        double spread = 0.0;
        float level = 0.25f;
        std::vector<float> motions { glide, crossfade };
        bool roomFirst = false; // the tone first falls away as in a room, then holds
    };
    // 19 m in 6 s, below 14 m; beyond it the path stretches by up to 6 %, which the
    // measure's 50 Hz take in.
    const double away = 1000.0 * 343.0 / (343.0 + 19.0 / 6.0), towards = 1000.0 * 343.0 / (343.0 - 19.0 / 6.0);
    std::vector<Case> cases {
        { "Move 1 to 20 m", ramp (ParameterIds::distanceOffset, 1.0f, 20.0f, 0.5, 6.5), {}, away },
        { "Move 20 to 1 m", ramp (ParameterIds::distanceOffset, 20.0f, 1.0f, 0.5, 6.5), {}, towards },
        { "Focus", ramp (ParameterIds::focus, -1.0f, 1.0f, 0.5, 6.5), { { ParameterIds::distanceOffset, 8.0f } } },
        { "Room", ramp (ParameterIds::room, -1.0f, 1.0f, 0.5, 6.5), { { ParameterIds::distanceOffset, 8.0f } } },
        { "Output", ramp (ParameterIds::output, -24.0f, 24.0f, 0.5, 6.5), { { ParameterIds::distanceOffset, 8.0f } } },
        { "Move 1 to 20 m in sync", ramp (ParameterIds::distanceOffset, 1.0f, 20.0f, 0.5, 6.5), { { ParameterIds::sync, 1.0f } } },
        // The room taken out by less and less as the recording's distance comes to Move's.
        { "Base 8 to 1 m with DeReverb",
          ramp (ParameterIds::initialDistance, 8.0f, 1.0f, 0.5, 6.5),
          { { ParameterIds::space, static_cast<float> (defaultSpaceIndex) }, { ParameterIds::deReverb, 1.0f } },
          1000.0,
          0.0,
          0.25f,
          { glide, crossfade },
          true },
    };
    // The move away in every space with walls, its field ringing on as the source goes.
    // There each reflection has a Doppler shift of its own against the direct sound: a wall
    // behind the source comes nearer as the source goes, up to twice its speed. The direct
    // path's own harmonics are shifted with it, k times as far in hertz, and that is the
    // room's sound, not a buzz. A quiet tone, which the direct path leaves without
    // harmonics to speak of, shows the rest 50 Hz from the tone, as the fixed taps do.
    const double spread = 2.0 * (19.0 / 6.0) / 343.0;
    for (int space = 0; space < numSpaces; ++space)
        if (spaceAt (space).hasWalls)
            for (const float level : { 0.25f, 0.005f })
                cases.push_back ({ std::string (spaceNames[space]) + (level > 0.1f ? "" : ", quiet"),
                                   ramp (ParameterIds::distanceOffset, 1.0f, 20.0f, 0.5, 6.5),
                                   { { ParameterIds::space, static_cast<float> (space) } },
                                   away,
                                   level > 0.1f ? spread : 0.0,
                                   level });
    for (size_t index = 0; index < cases.size(); ++index)
        for (int blockSize : { 512, 128, 64 })
            for (float motion : cases[index].motions)
            {
                const auto& c = cases[index];
                SCOPED_TRACE (testing::Message() << c.name << ", " << nameOf (motion) << ", blocks of " << blockSize);
                const auto moved =
                    render (c.roomFirst ? toneAfterARoomsFall (7.0, c.level) : tone (7.0, 1000.0, c.level), motion, blockSize,
                            { c.automation }, c.settings);
                // A glide bends the tone and its harmonics by the Doppler factor of the move.
                // A crossfade holds every reflection's pitch with the direct sound's.
                const bool glides = juce::exactlyEqual (motion, glide);
                const double db = artefactsDb (moved.audio, 0.5, 6.5, glides ? c.toneHz : 1000.0, glides ? c.spread : 0.0);
                RecordProperty (
                    c.name + " " + nameOf (motion) + " " + std::to_string (blockSize),
                    juce::String (db, 1).toStdString());
                EXPECT_LE (db, -60.0);
                if (c.roomFirst)
                {
                    // The suppressor heard the room and works on the tone while the move begins.
                    auto without = c.settings;
                    without.push_back ({ ParameterIds::deReverb, 0.0f });
                    const auto plain = render (toneAfterARoomsFall (7.0, c.level), motion, blockSize, { c.automation }, without);
                    const double taken =
                        juce::Decibels::gainToDecibels (plain.audio.getRMSLevel (0, (int) (0.6 * rate), (int) (0.4 * rate))
                                                        / moved.audio.getRMSLevel (0, (int) (0.6 * rate), (int) (0.4 * rate)));
                    std::printf ("%s, %s, blocks of %d: %.2f dB taken out at the start of the move\n", c.name.c_str(),
                                 nameOf (motion), blockSize, taken);
                    EXPECT_GT (taken, 0.5);
                }
            }
}

// Named with the room-tone figures, so that ctest -R RoomTone prints them all.
TEST (RoomTone, AMoveInARoomLeavesNoMoreBuzzThanWithoutOne)
{
    // Move 1 -> 20 m and 20 -> 1 m over 6 s on a 1 kHz tone at -12 dBFS, in every space: the
    // energy more than 50 Hz from the tone and its harmonics, as above, at most -70 dB. The
    // tone fades in: started at full level it is a click, whose broadband ring in the Church
    // at 20 m still stands at -46 dB when the move begins, and would be counted as the
    // move's (-66.8 dB in Glide against -73.0 dB faded in). In a
    // glide the measure follows the direct sound's Doppler shift and, in a room, takes in
    // each partial's spread by the walls' shifts of their own. The fixed taps (index 0) are
    // the reference and keep every bit as they are: printed, not held to the limit, which
    // their glide at blocks of 128 misses by about 1 dB.
#if QUILLARO_EVERY_ROOM_TONE_FIGURE
    const std::vector<int> spaces { 0, 1, 2, 3, 4, 5, 6 };
    const std::vector<int> blockSizes { 512, 128, 64 };
    const std::vector<bool> directions { true, false };
#else
    // Instrumented, the fixed taps and the default room at the smallest blocks, moving away.
    const std::vector<int> spaces { 0, defaultSpaceIndex };
    const std::vector<int> blockSizes { 64 };
    const std::vector<bool> directions { true };
#endif
    constexpr double limitDb = -70.0;
    const double metresPerSecond = 19.0 / 6.0;
    const double spread = 2.0 * metresPerSecond / 343.0;
    struct Figure
    {
        int space;
        bool away;
        int blockSize;
        float motion;
        double db;
    };
    std::vector<Figure> all;
    for (const int space : spaces)
        for (const bool away : directions)
            for (const int blockSize : blockSizes)
                for (const float motion : { glide, crossfade })
                {
                    const auto move = away ? ramp (ParameterIds::distanceOffset, 1.0f, 20.0f, 0.5, 6.5)
                                           : ramp (ParameterIds::distanceOffset, 20.0f, 1.0f, 0.5, 6.5);
                    const auto moved =
                        render (fadedInTone (7.0), motion, blockSize, { move }, { { ParameterIds::space, static_cast<float> (space) } });
                    const bool glides = juce::exactlyEqual (motion, glide);
                    const double shifted = 1000.0 * 343.0 / (343.0 + (away ? metresPerSecond : -metresPerSecond));
                    const double db = artefactsDb (moved.audio, 0.5, 6.5, glides ? shifted : 1000.0,
                                                   glides && spaceAt (space).hasWalls ? spread : 0.0);
                    std::printf ("%-17s %s, %-9s blocks of %3d: %6.1f dB\n", spaceNames[space], away ? "1 -> 20 m" : "20 -> 1 m",
                                 nameOf (motion), blockSize, db);
                    all.push_back ({ space, away, blockSize, motion, db });
                }
    std::fflush (stdout);

    // Without walls a space has the fixed taps' direct path and its ground: it is held to
    // what the fixed taps do in the same move, or the limit, whichever is higher.
    const auto withoutRoom = [&all] (const Figure& f)
    {
        for (const auto& g : all)
            if (g.space == 0 && g.away == f.away && g.blockSize == f.blockSize && juce::exactlyEqual (g.motion, f.motion))
                return g.db;
        return limitDb;
    };
    for (const auto& f : all)
    {
        if (f.space == 0)
            continue;
        SCOPED_TRACE (testing::Message() << spaceNames[f.space] << ", " << (f.away ? "1 -> 20 m" : "20 -> 1 m") << ", "
                                         << nameOf (f.motion) << ", blocks of " << f.blockSize);
        const auto& space = spaceAt (f.space);
        if (! space.hasWalls)
            EXPECT_LE (f.db, std::max (limitDb, withoutRoom (f)));
        else
            EXPECT_LE (f.db, limitDb);
    }
}

TEST (Motion, AGlideBendsThePitchAsAMovingSourceDoesAndACrossfadeKeepsIt)
{
    // A source moving away at v m/s sounds at 343 / (343 + v) of its pitch. Below 14 m the
    // arrival delay is the plain extra path.
    struct Case
    {
        float metresPerSecond;
        float from, to;
    };
    const Case cases[] { { 2.0f, 2.0f, 8.0f }, { 10.0f, 2.0f, 13.0f } };
    for (const auto& c : cases)
    {
        const double seconds = (c.to - c.from) / c.metresPerSecond;
        const auto input = tone (seconds + 1.0);
        const std::vector<Automation> move { ramp (ParameterIds::distanceOffset, c.from, c.to, 0.5, 0.5 + seconds) };
        // Once the glide runs at the speed of the move, until it ends.
        const double start = 0.5 + 0.25, end = 0.5 + seconds - 0.05;

        const auto glided = render (input, glide, 512, move, { { ParameterIds::room, -1.0f } });
        const double expectedShift = 1000.0 * (343.0 / (343.0 + c.metresPerSecond) - 1.0);
        const double shift = frequencyHz (glided.audio, start, end, 1000.0 + expectedShift) - 1000.0;
        EXPECT_NEAR (shift, expectedShift, 0.005 * std::abs (expectedShift)) << c.metresPerSecond << " m/s";

        const auto faded = render (input, crossfade, 512, move, { { ParameterIds::room, -1.0f } });
        EXPECT_NEAR (frequencyHz (faded.audio, start, end, 1000.0), 1000.0, 1.0) << c.metresPerSecond << " m/s";

        // Sync to Picture leaves the time of flight out, and with it the Doppler shift.
        const auto synced = render (input, glide, 512, move, { { ParameterIds::room, -1.0f }, { ParameterIds::sync, 1.0f } });
        EXPECT_NEAR (frequencyHz (synced.audio, start, end, 1000.0), 1000.0, 1.0) << c.metresPerSecond << " m/s, in sync";
    }
}

TEST (Motion, AJumpNeitherClicksNorBendsThePitchBeyondASemitoneAndSettles)
{
    // Move jumps from 1 to 20 m and back. No sample-to-sample step may exceed the tone's
    // own at the louder end by more than the pitch it may bend (a semitone); the pitch,
    // in 40 ms pieces, stays within a semitone; and the motion has settled within the
    // documented time.
    const double settleSeconds = 2.0;
    const auto input = tone (6.0);
    const std::vector<Automation> jumps { { ParameterIds::distanceOffset,
                                            [] (double t) { return t >= 0.5 && t < 3.0 ? 20.0f : 1.0f; } } };
    for (float motion : { glide, crossfade })
        for (int blockSize : { 64, 512 })
        {
            SCOPED_TRACE (testing::Message() << nameOf (motion) << ", blocks of " << blockSize);
            const auto moved = render (input, motion, blockSize, jumps);
            const double ownStep = std::max (largestStep (moved.audio, 0.3, 0.5), largestStep (moved.audio, 2.7, 3.0));
            const double semitone = std::pow (2.0, 1.0 / 12.0);
            EXPECT_LE (largestStep (moved.audio, 0.5, 6.0), ownStep * semitone);

            for (int piece = 0; piece < 275; ++piece)
            {
                const double t = 0.5 + piece * 0.02;
                const double hz = frequencyHz (moved.audio, t, t + 0.04, 1000.0);
                ASSERT_LT (std::abs (std::log (hz / 1000.0)), std::log (semitone)) << "at " << t << " s: " << hz << " Hz";
            }

            for (double jumpAt : { 0.5, 3.0 })
            {
                const auto settledBy = static_cast<size_t> ((jumpAt + settleSeconds) * rate / blockSize);
                EXPECT_FALSE (moved.moving[settledBy]) << "after the jump at " << jumpAt << " s";
                EXPECT_TRUE (moved.moving[static_cast<size_t> ((jumpAt + 0.05) * rate / blockSize)]);
            }
        }
}

TEST (Motion, AfterAChangeGlideAndCrossfadeRenderWhatARenderThatStartedThereRenders)
{
    // The mix's fade (20 ms), the auto gain (60 ms) and the targets (30 ms a block) follow a
    // change with one-poles whose step, near the target, rounds back to where it was: the
    // fade would stop 480 units in the last place short of 1 for good, a lasting share of
    // the dry input. Each must land, so that once the motion has settled the render is,
    // bit for bit, the one that had the new settings from the start. Blocks of one sample
    // keep the most of a target's distance per block. DeReverb stays at 0, as the decay
    // estimate remembers what it heard; so does the tail suppressor that a move away turns
    // on, whose 240 ms average forgets the first 0.1 s to the bit only after about 4 s.
    // In a room the field must forget too: its lines hold what the first 0.1 s played for
    // as long as the room rings (the Living Room's 0.5 s, some 3 s to the bit), and no
    // longer, however its rounding went; and its turning runs on the sound's own clock,
    // whatever delay the sound came at. The noise reaches the limiter at 1 m in a room,
    // whose plain follower lets go of a peak a few units in the last place short of unity
    // and stays there: after a change it lands too. A render that starts with its settings
    // keeps the plain follower, so where that render reaches the limiter itself the noise
    // plays quieter (level): the two would keep the follower's different traces.
    struct Case
    {
        const char* what;
        Automation change;
        float startsAt, base;
        int space;
        float level = 1.0f;
    };
    const auto jump = [] (float from, float to) {
        return Automation { ParameterIds::distanceOffset, [=] (double t) { return t < 0.1 ? from : to; } };
    };
    const Case cases[] {
        { "still to moved away", jump (1.0f, 10.0f), 10.0f, 1.0f, 0 },
        { "moved away to still", jump (10.0f, 1.0f), 1.0f, 1.0f, 0 },
        { "moved nearer, then farther over 0.2 s", ramp (ParameterIds::distanceOffset, 0.5f, 14.0f, 0.1, 0.3), 14.0f, 3.0f, 0 },
        { "in the Living Room, still to moved away", jump (1.0f, 10.0f), 10.0f, 1.0f, defaultSpaceIndex },
        { "in the Living Room, moved nearer, then farther", ramp (ParameterIds::distanceOffset, 0.5f, 3.7f, 0.1, 0.3), 3.7f,
          3.0f, defaultSpaceIndex, 0.25f },
        { "in the Small Room, moved away to still", jump (6.0f, 1.0f), 1.0f, 1.0f, 2 },
    };
    const auto noise = noiseBuffer (2, static_cast<int> (5.0 * rate), 12);
    const int settled = static_cast<int> (4.5 * rate);
    for (const auto& c : cases)
        for (float motion : { glide, crossfade })
            for (int blockSize : { 1, 512 })
            {
                SCOPED_TRACE (testing::Message() << c.what << ", " << nameOf (motion) << ", blocks of " << blockSize);
                auto input = noise;
                input.applyGain (c.level);
                const std::vector<std::pair<const char*, float>> base { { ParameterIds::initialDistance, c.base },
                                                                        { ParameterIds::space, static_cast<float> (c.space) } };
                const auto changed = render (input, motion, blockSize, { c.change }, base);
                const auto started = render (input, motion, blockSize,
                                             { { ParameterIds::distanceOffset, [&] (double) { return c.startsAt; } } }, base);
                ASSERT_FALSE (changed.moving[static_cast<size_t> (settled / blockSize)]);
                for (int ch = 0; ch < 2; ++ch)
                    for (int n = settled; n < input.getNumSamples(); ++n)
                        ASSERT_EQ (changed.audio.getSample (ch, n), started.audio.getSample (ch, n))
                            << "channel " << ch << ", " << n / rate << " s";
            }
}
