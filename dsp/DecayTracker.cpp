#include "dsp/DecayTracker.h"

#include "dsp/Clamp.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quillaro
{
DecayTracker::Settings DecayTracker::Settings::forHop (float hopSeconds) noexcept
{
    const auto hops = [hopSeconds] (float seconds)
    { return std::max (1, static_cast<int> (std::lround (seconds / hopSeconds))); };
    Settings s;
    s.hopSeconds = hopSeconds;
    s.energyShare = 1.0f - std::exp (-hopSeconds / energySeconds);
    s.skipHops = hops (0.05f);
    s.shortestFit = std::max (4, hops (0.1f));
    s.longFit = hops (0.2f);
    s.quickestFloorHops = hops (0.3f);
    s.floorPieceHops = hops (floorSeconds / static_cast<float> (floorPieces));
    return s;
}

void DecayTracker::reset() noexcept { *this = DecayTracker(); }

void DecayTracker::push (float energy, const Settings& settings) noexcept
{
    // Smoothed once more, so that a long room's slow fall stands out of the band's flutter.
    smoothedEnergy = lowPassStep (smoothedEnergy, energy, settings.energyShare);
    const float levelDb = 10.0f * std::log10 (smoothedEnergy + 1.0e-20f);
    // The floor: the lowest level of the last two seconds. Before anything quieter has been
    // heard, it is taken to lie well under the first sound.
    if (! floorKnown)
    {
        std::fill (std::begin (quietestDb), std::end (quietestDb), levelDb - unheardFloorDb);
        floorKnown = true;
    }
    // Heard once the level has gone below the guess, or the guess has aged out of the pieces.
    floorHeard = floorHeard || levelDb < quietestDb[quietestAt];
    quietestDb[quietestAt] = std::min (quietestDb[quietestAt], levelDb);
    const float floorDb = *std::min_element (std::begin (quietestDb), std::end (quietestDb));
    if (++quietestHops == settings.floorPieceHops)
    {
        quietestHops = 0;
        quietestAt = (quietestAt + 1) % floorPieces;
        quietestDb[quietestAt] = levelDb;
        floorHeard = floorHeard || quietestAt == 0;
    }

    const bool rising = levelDb > fallPeakDb || levelDb > fallLowestDb + riseToleranceDb;
    const bool reachedFloor = levelDb <= floorDb + aboveFloorDb;
    if (fallHops > 0 && ! rising && ! reachedFloor && fitted < longestFit)
    {
        ++fallHops;
        fallLowestDb = std::min (fallLowestDb, levelDb);
        if (hopsSinceLeaving > 0 || levelDb < fallPeakDb - leftPeakDb)
            ++hopsSinceLeaving;
        if (hopsSinceLeaving > settings.skipHops)
            fittedDb[fitted++] = levelDb;
        // Nothing heard yet: the first fall's line so far is better than a dead room.
        if (numFalls == 0 && fitted >= settings.shortestFit)
            if (const float t60 = fittedDecaySeconds (settings); t60 > shortestSeconds)
                estimateSeconds = t60;
        return;
    }

    const float dropDb = fallPeakDb - levelDb;
    if (floorHeard && reachedFloor && ! rising && fallHops >= settings.skipHops && fallHops <= settings.quickestFloorHops
        && dropDb >= floorFallDb)
    {
        // A room that let the sound fall this fast decays at least as fast.
        addFall (clamp (60.0f * static_cast<float> (fallHops) * settings.hopSeconds / dropDb, shortestSeconds, longestSeconds),
                 false);
        fitted = 0;
    }
    endFall (settings);
    // Every hop may be the peak a fall begins at.
    fallHops = 1;
    hopsSinceLeaving = 0;
    fallPeakDb = levelDb;
    fallLowestDb = levelDb;
}

float DecayTracker::fittedDecaySeconds (const Settings& settings) const noexcept
{
    const int n = fitted;
    if (n < settings.shortestFit || fittedDb[0] - fittedDb[n - 1] < shortestDropDb)
        return 0.0f;

    // Least squares in two passes: slope = sum (t - tm)(L - Lm) / sum (t - tm)^2, per hop.
    const float meanT = 0.5f * static_cast<float> (n - 1);
    float meanL = 0.0f;
    for (int i = 0; i < n; ++i)
        meanL += fittedDb[i];
    meanL /= static_cast<float> (n);
    float covariance = 0.0f, spread = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float dt = static_cast<float> (i) - meanT;
        covariance += dt * (fittedDb[i] - meanL);
        spread += dt * dt;
    }
    const float slopePerHop = covariance / spread;
    float squares = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float residual = fittedDb[i] - meanL - slopePerHop * (static_cast<float> (i) - meanT);
        squares += residual * residual;
    }
    if (squares > roughestFitDb * roughestFitDb * static_cast<float> (n))
        return shortestSeconds;
    if (slopePerHop >= 0.0f)
        return 0.0f;
    return clamp (-60.0f * settings.hopSeconds / slopePerHop, shortestSeconds, longestSeconds);
}

void DecayTracker::endFall (const Settings& settings) noexcept
{
    const float t60 = fittedDecaySeconds (settings);
    const bool clean = t60 > shortestSeconds && fitted >= settings.longFit;
    fitted = 0;
    fallHops = 0;
    // A first fall's line stood in only while it lasted.
    estimateSeconds = heardSeconds;
    if (t60 > 0.0f)
        addFall (t60, clean);
}

void DecayTracker::addFall (float t60, bool takeAtOnce) noexcept
{
    falls[nextFall] = t60;
    nextFall = (nextFall + 1) % kept;
    numFalls = std::min (numFalls + 1, kept);

    float sorted[kept];
    std::copy (falls, falls + numFalls, sorted);
    std::sort (sorted, sorted + numFalls);
    const float lowerThird = sorted[(numFalls - 1) / 3];
    if (numFalls == 1 && takeAtOnce)
        heardSeconds = lowerThird;
    else
        heardSeconds += (lowerThird - heardSeconds) * followShare;
    estimateSeconds = heardSeconds;
}
} // namespace quillaro
