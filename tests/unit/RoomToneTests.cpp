#include "ClickResponse.h"
#include "RoomToneMeasures.h"
#include "dsp/SpaceField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

using namespace quillaro;

// How the rooms' late fields sound, measured on the response to a click (RoomToneMeasures
// defines each figure). Every figure is printed before any is asserted, so that
//   ctest --test-dir build/release -R RoomTone --output-on-failure
// shows them all for any build, passing or not.
namespace
{
// A sanitizer build runs one rate and one distance of each table: the measures' memory
// and arithmetic are the same at every case.
#if QUILLARO_EVERY_ROOM_TONE_FIGURE
constexpr double rates[] { 44100.0, 48000.0, 96000.0 };
constexpr float tailMoves[] { 2.0f, 8.0f };
constexpr float directMoves[] { 2.0f, 4.0f, 8.0f, 16.0f };
#else
constexpr double rates[] { 48000.0 };
constexpr float tailMoves[] { 8.0f };
constexpr float directMoves[] { 16.0f };
#endif

constexpr double colourationLimitDb = 6.2;
constexpr double ringingLimitDb = 12.0; // no peak this far above its third-octave mean
constexpr double ringingFromHz = 50.0, ringingToHz = 12000.0;
constexpr double spacingLimit = 1.5;     // times Schroeder's 3.9 / T60
constexpr double schroederSpacing = 3.9; // Hz · s
constexpr double octaveEdgesHz[] { 50.0, 100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0 };
constexpr double periodicityLimit = 0.10;
constexpr double tooShortTailSeconds = 0.2;
constexpr float clickLevel = 0.05f; // well inside the output stage's linear range

// The space's T60 for the octave [lowHz, highHz): its table's band nearest the octave's
// centre, on a log scale, at the default Room Character.
double octaveRt60Seconds (const Space& space, double lowHz, double highHz)
{
    const double centre = std::sqrt (lowHz * highHz);
    int nearest = 0;
    for (int band = 1; band < Space::numBands; ++band)
        if (std::abs (std::log (Space::bandCentresHz[band] / centre))
            < std::abs (std::log (Space::bandCentresHz[nearest] / centre)))
            nearest = band;
    return space.rt60Seconds[nearest] * Space::decayScaleFor (0.0f);
}

ClickResponse responseWithoutAutoGain (int space, float moveMetres, double rate)
{
    return clickResponse (space, moveMetres, rate, clickLevel, { { ParameterIds::autoGain, 0.0f } });
}
} // namespace

TEST (RoomTone, TheLateFieldIsNeitherColouredRingingSparseNorPeriodic)
{
    struct Figures
    {
        const char* space;
        float metres;
        double rate;
        double tailSeconds, colourationDb;
        RoomToneMeasures::Peaks peaks;
        double sparsest, sparsestOctaveHz; // the largest spacing of maxima against 3.9 / T60, and its octave
        RoomToneMeasures::Periodicity periodicity;
    };
    std::vector<Figures> all;
    std::printf ("space          Move   rate   tail s  colour dB  peak dB (Hz, >=12 dB)   sparsest octave  periodicity (ms)\n");
    for (const double rate : rates)
        for (int index = 0; index < numSpaces; ++index)
        {
            const auto& space = spaceAt (index);
            if (! space.hasWalls)
                continue;
            for (const float metres : tailMoves)
            {
                const auto r = responseWithoutAutoGain (index, metres, rate);
                const int length = static_cast<int> (r.left.size());
                const auto tail = RoomToneMeasures::tailOf (r.left.data(), length, rate, r.directAt);
                Figures f { space.name, metres, rate, tail.length() / rate, 0.0, {}, 0.0, 0.0, {} };
                f.colourationDb = RoomToneMeasures::colourationDb (r.left.data(), length, rate, tail);
                const auto spectrum = RoomToneMeasures::tailSpectrum (r.left.data(), tail, rate);
                f.peaks = RoomToneMeasures::peaksAboveMean (spectrum, ringingFromHz, ringingToHz, ringingLimitDb);
                for (size_t b = 0; b + 1 < std::size (octaveEdgesHz); ++b)
                {
                    const double low = octaveEdgesHz[b], high = octaveEdgesHz[b + 1];
                    const double ratio = RoomToneMeasures::maximaSpacingHz (spectrum, low, high)
                        / (schroederSpacing / octaveRt60Seconds (space, low, high));
                    if (ratio > f.sparsest)
                    {
                        f.sparsest = ratio;
                        f.sparsestOctaveHz = low;
                    }
                }
                f.periodicity = RoomToneMeasures::periodicity (r.left.data(), tail, rate);
                std::printf ("%-13s %4.0f m %6.1fk  %6.2f  %9.2f  %6.1f (%6.0f, %3d)  %5.2fx (%4.0f Hz)  %.3f (%.2f)\n", f.space,
                             f.metres, f.rate / 1000.0, f.tailSeconds, f.colourationDb, f.peaks.largestDb, f.peaks.atHz,
                             f.peaks.atOrAboveThreshold, f.sparsest, f.sparsestOctaveHz, f.periodicity.value,
                             f.periodicity.lagSeconds * 1000.0);
                all.push_back (f);
            }
        }
    std::fflush (stdout);

    for (const auto& f : all)
    {
        SCOPED_TRACE (testing::Message() << f.space << ", Move " << f.metres << " m, " << f.rate << " Hz");
        EXPECT_LE (f.colourationDb, colourationLimitDb);
        EXPECT_LT (f.peaks.largestDb, ringingLimitDb)
            << f.peaks.atOrAboveThreshold << " peaks, the largest at " << f.peaks.atHz << " Hz";
        // A tail shorter than the colouration's window (the Small Room's, about 0.1 s)
        // resolves its spectrum more coarsely than Schroeder's spacing there and holds
        // fewer than two of the longest lags: its maxima and periodicity say nothing.
        if (f.tailSeconds < tooShortTailSeconds)
            continue;
        EXPECT_LE (f.sparsest, spacingLimit) << "in the octave from " << f.sparsestOctaveHz << " Hz";
        EXPECT_LE (f.periodicity.value, periodicityLimit) << "at " << f.periodicity.lagSeconds * 1000.0 << " ms";
    }
}

TEST (RoomTone, TheDirectSoundIsTheLoudestArrivalWhereTheRoomHoldsTheSource)
{
    // No sample later than 2.5 ms after the direct peak (a floor reflection within that is
    // part of the direct sound) is louder than the peak, in either channel, wherever the
    // room reaches as far as the source. Beyond the reach the source rests at the far wall
    // while the level law goes on: there the figures are printed, not judged.
    struct Figures
    {
        const char* space;
        float metres;
        double rate;
        double leftDb, rightDb;
        bool beyondReach;
    };
    std::vector<Figures> all;
    std::printf ("space          Move   rate   largest later arrival against the direct peak, dB (left, right)\n");
    for (const double rate : rates)
        for (int index = 0; index < numSpaces; ++index)
        {
            if (! spaceAt (index).hasWalls)
                continue;
            for (const float metres : directMoves)
            {
                const auto r = responseWithoutAutoGain (index, metres, rate);
                const int length = static_cast<int> (r.left.size());
                const Figures f { spaceNames[index], metres, rate,
                                  RoomToneMeasures::laterArrivalDb (r.left.data(), length, rate, r.directAt),
                                  RoomToneMeasures::laterArrivalDb (r.right.data(), length, rate, r.directAtRight),
                                  metres > SpaceField::reachMetres (spaceAt (index)) };
                std::printf ("%-13s %4.0f m %6.1fk  %+6.1f %+6.1f%s\n", f.space, f.metres, f.rate / 1000.0, f.leftDb, f.rightDb,
                     f.beyondReach ? "  (beyond the reach)" : "");
                all.push_back (f);
            }
        }
    std::fflush (stdout);

    for (const auto& f : all)
    {
        if (f.beyondReach)
            continue;
        SCOPED_TRACE (testing::Message() << f.space << ", Move " << f.metres << " m, " << f.rate << " Hz");
        EXPECT_LE (f.leftDb, 0.0) << "left";
        EXPECT_LE (f.rightDb, 0.0) << "right";
    }
}
