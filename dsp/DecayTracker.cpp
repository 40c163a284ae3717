#include "dsp/DecayTracker.h"

#include "dsp/Clamp.h"
#include "dsp/Smoothing.h"

#include <algorithm>
#include <cmath>

namespace quillaro
{
DecayTracker::Settings DecayTracker::Settings::forHop (float hopSeconds) noexcept
{
    Settings s;
    s.hopSeconds = hopSeconds;
    s.skipHops = std::max (1, static_cast<int> (std::lround (0.05f / hopSeconds)));
    s.shortestFit = std::max (4, static_cast<int> (std::lround (0.1f / hopSeconds)));
    s.energyShare = 1.0f - std::exp (-hopSeconds / energySeconds);
    return s;
}

void DecayTracker::reset() noexcept
{
    *this = DecayTracker();
}

void DecayTracker::push (float energy, const Settings& settings) noexcept
{
    // Smoothed once more, so that a long room's slow fall stands out of the band's own flutter.
    smoothedEnergy = lowPassStep (smoothedEnergy, energy, settings.energyShare);
    const float levelDb = 10.0f * std::log10 (smoothedEnergy + 1.0e-20f);
    // The floor: the lowest level lately, climbing back slowly where the level stays above it.
    floorDb = floorKnown ? std::min (floorDb + floorRiseDb, levelDb) : levelDb;
    floorKnown = true;

    // Above where the fall began, or back up from where it got to: a fall begins again here.
    const bool rising = levelDb > fallLowestDb + riseToleranceDb || levelDb > fallStartDb;
    const bool reachedFloor = levelDb <= floorDb + aboveFloorDb;
    if (fallHops == 0 || rising || reachedFloor || fitted == longestFit)
    {
        // A fall that reached the floor fast says the room decays at least that fast: a
        // dry source's offsets, or a piano's dampers, tell a room that lets them fall.
        const float dropDb = fallStartDb - levelDb;
        if (fallHops >= settings.skipHops && ! rising && reachedFloor && dropDb >= floorFallDb)
        {
            addFall (clamp (60.0f * static_cast<float> (fallHops) * settings.hopSeconds / dropDb, shortestSeconds, longestSeconds));
            fitted = 0;
        }
        endFall (settings);
        // Every hop may be where a fall begins.
        fallHops = 1;
        hopsSinceLeaving = 0;
        fallLowestDb = levelDb;
        fallStartDb = levelDb;
        return;
    }
    ++fallHops;
    fallLowestDb = std::min (fallLowestDb, levelDb);
    // The clock of the fall starts once the level has left its peak, so a plateau's noise
    // before it is not taken for the fall.
    if (hopsSinceLeaving > 0 || levelDb < fallStartDb - leftPeakDb)
        ++hopsSinceLeaving;
    if (hopsSinceLeaving > settings.skipHops)
        fittedDb[fitted++] = levelDb;
}

void DecayTracker::endFall (const Settings& settings) noexcept
{
    const int n = fitted;
    fitted = 0;
    fallHops = 0;
    if (n < settings.shortestFit || fittedDb[0] - fittedDb[n - 1] < shortestDropDb)
        return;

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
    const float slopeDbPerSecond = covariance / spread / settings.hopSeconds;
    if (slopeDbPerSecond < 0.0f)
        addFall (clamp (-60.0f / slopeDbPerSecond, shortestSeconds, longestSeconds));
}

void DecayTracker::addFall (float t60) noexcept
{
    falls[nextFall] = t60;
    nextFall = (nextFall + 1) % kept;
    numFalls = std::min (numFalls + 1, kept);

    float sorted[kept];
    std::copy (falls, falls + numFalls, sorted);
    std::sort (sorted, sorted + numFalls);
    const float lowerThird = sorted[(numFalls - 1) / 3];
    estimateSeconds += (lowerThird - estimateSeconds) * followShare;
}
} // namespace quillaro
