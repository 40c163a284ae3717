/*
 * Simulates the impulse response of a box-shaped room. makeRoom finds a size and absorptions that
 * give the wanted reverberation time, place puts microphone and source inside it, and
 * impulseResponse builds one response per frequency band: mirror images of the source for the
 * early part, decaying noise for the rest. sumBands then keeps from each response only its own
 * band's frequencies and adds them up. The result is not normalised, so its level falls with
 * distance. All draws share one Random, so the order of calls and draws decides the outcome.
 */
#include "RoomSimulator.h"

#include "listen/Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace quillaro::listen
{
namespace
{
constexpr double speedOfSound = RoomSimulator::speedOfSound;
constexpr double pi = 3.14159265358979323846;
constexpr auto& bandCentresHz = RoomSimulator::bandCentresHz;
// Air absorption in dB per metre at 20 degrees and 50 % humidity.
constexpr double airDbPerMetre[RoomSimulator::numBands] { 0.0004, 0.0011, 0.0020, 0.0040, 0.0098, 0.0330, 0.1170 };
// Air's intensity attenuation constant m (1/m) for the Eyring formula.
double airConstant (int band) { return airDbPerMetre[band] / (10.0 * std::log10 (std::exp (1.0))); }

double volume (const RoomSimulator::Room& r) { return r.sizeMetres[0] * r.sizeMetres[1] * r.sizeMetres[2]; }
double surface (const RoomSimulator::Room& r)
{
    const auto& s = r.sizeMetres;
    return 2.0 * (s[0] * s[1] + s[0] * s[2] + s[1] * s[2]);
}

// Weight of band b at frequency f: raised cosines on a log-frequency axis that sum to 1.
double bandWeight (int band, double f)
{
    if (f <= 0.0)
        return band == 0 ? 1.0 : 0.0;
    const double position = std::log2 (f / bandCentresHz[0]); // 0 at the first centre, 1 per octave
    // Below the first centre and above the last there is no neighbour to share with, so the end
    // band takes the full weight and the sum stays 1.
    if (band == 0 && position <= 0.0)
        return 1.0;
    if (band == RoomSimulator::numBands - 1 && position >= band)
        return 1.0;
    // A frequency a quarter octave above band 2's centre gets 0.85 from band 2 and 0.15 from band
    // 3; bands an octave or more away give nothing.
    const double d = std::abs (position - band);
    return d >= 1.0 ? 0.0 : 0.5 + 0.5 * std::cos (pi * d);
}
} // namespace

double RoomSimulator::Placement::distanceMetres() const
{
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        s += (source[i] - microphone[i]) * (source[i] - microphone[i]);
    return std::sqrt (s);
}

double RoomSimulator::reverberationSeconds (const Room& room, int band)
{
    const double v = volume (room), s = surface (room);
    // The limits keep the logarithm below finite and away from zero. A room of 5 x 4 x 2.5 m has
    // 50 cubic metres and 85 square metres of surface; at an absorption of 0.2 and band 3's air
    // loss it rings for about 0.42 s.
    const double alpha = std::clamp (room.absorption[band], 0.01, 0.95);
    return 0.161 * v / (-s * std::log (1.0 - alpha) + 4.0 * airConstant (band) * v);
}

RoomSimulator::Room RoomSimulator::makeRoom (double rt60Seconds, double distanceMetres, Random& random)
{
    Room room;
    room.rt60Seconds = rt60Seconds;
    // Bigger rooms ring longer: the volume follows the reverberation time loosely.
    for (int attempt = 0;; ++attempt)
    {
        // The middle of the draw is 25 cubic metres at 0.2 s and about 115 at 0.4 s; the random
        // term spreads it by a factor of up to 2.2 either way.
        const double logVolume = std::log (25.0) + 2.2 * std::log (rt60Seconds / 0.2) + random.uniform (-0.8, 0.8);
        const double drawnVolume = std::clamp (std::exp (logVolume), 8.0, 30000.0);
        const double height = std::clamp (std::cbrt (drawnVolume) * random.uniform (0.45, 0.75), 2.1, 16.0);
        const double floorArea = drawnVolume / height;
        const double aspect = random.uniform (1.0, 1.8);
        // The aspect cancels out in the product, so length times width is still the floor area.
        room.sizeMetres = { std::sqrt (floorArea * aspect), std::sqrt (floorArea / aspect), height };
        // A long distance needs a long room, however dead it is.
        const double needed = distanceMetres + 3.0;
        if (room.sizeMetres[0] < needed)
        {
            // Narrowing offsets part of the added length, but never below 0.6 of the width: a
            // length of 6.5 m that must be 13 m gives a ratio of 0.5, so 0.6 is used. The width
            // has to change first, as the ratio needs the old length.
            room.sizeMetres[1] *= std::max (0.6, room.sizeMetres[0] / needed);
            room.sizeMetres[0] = needed;
        }
        // The volume is taken again from the final sides, because the clamped height and the
        // stretching above can move it away from the drawn one.
        const double v = room.sizeMetres[0] * room.sizeMetres[1] * room.sizeMetres[2];

        // Absorption at 1 kHz from the Eyring formula, then a colour across the bands.
        const double s = surface (room);
        // The Eyring formula solved for the walls' part, with the air's part taken off. In a large
        // room the air alone can use up the whole amount, so the next line holds the walls to at
        // least about 0.01.
        const double target = 0.161 * v / rt60Seconds - 4.0 * airConstant (3) * v;
        const double alpha1k = 1.0 - std::exp (-std::max (target, 0.01 * s) / s);
        const double tilt = random.uniform (-0.25, 0.35); // per octave, in log absorption: soft rooms absorb the highs
        const double bassBump = random.uniform (-0.3, 0.3);
        for (int b = 0; b < numBands; ++b)
        {
            const double octave = b - 3;
            double a = alpha1k * std::exp (tilt * octave + (b <= 1 ? bassBump : 0.0) + random.uniform (-0.1, 0.1));
            room.absorption[b] = std::clamp (a, 0.02, 0.95);
        }
        // Band 3 is the reference, so the random variation it got in the loop is replaced by the
        // exact value.
        room.absorption[3] = std::clamp (alpha1k, 0.02, 0.95);
        // An absorption this near 1 means the room is too large to die away so quickly, so another
        // is drawn. After 22 tries the last room is taken as it is, with its absorption limited to
        // 0.95, and may ring longer than asked.
        if (alpha1k < 0.94 || attempt > 20)
            return room;
    }
}

RoomSimulator::Placement RoomSimulator::place (const Room& room, double distanceMetres, Random& random)
{
    const auto& size = room.sizeMetres;
    Placement best;
    // The first draw with the source inside the room is returned at once. If none of the 200 fits,
    // the result is the one whose clamped source came closest to the wanted distance, so callers
    // should read the distance from the placement.
    double bestError = 1e9;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        Placement p;
        // The microphone at a height of 1 to 2 m, at least 0.5 m from every wall.
        for (int i = 0; i < 3; ++i)
            p.microphone[i] = i == 2 ? std::min (random.uniform (1.0, 2.0), size[2] - 0.5) : random.uniform (0.5, size[i] - 0.5);
        // The source in a random direction, mostly level with the microphone.
        const double azimuth = random.uniform (0.0, 2.0 * pi);
        const double elevation = random.uniform (-0.3, 0.3);
        const double direction[3] { std::cos (elevation) * std::cos (azimuth), std::cos (elevation) * std::sin (azimuth),
                                    std::sin (elevation) };
        bool inside = true;
        for (int i = 0; i < 3; ++i)
        {
            p.source[i] = p.microphone[i] + direction[i] * distanceMetres;
            const double margin = std::min (0.3, size[i] / 4.0);
            if (p.source[i] < margin || p.source[i] > size[i] - margin)
                inside = false;
            // Clamped even when the draw has failed, so that the fallback placement also lies
            // inside the room.
            p.source[i] = std::clamp (p.source[i], margin, size[i] - margin);
        }
        const double error = std::abs (p.distanceMetres() - distanceMetres);
        if (inside)
            return p;
        if (error < bestError)
        {
            bestError = error;
            best = p;
        }
    }
    return best;
}

std::vector<float> RoomSimulator::impulseResponse (const Room& room, const Placement& placement, double sampleRate, Random& random,
                                                   const Microphone& microphone)
{
    const auto& size = room.sizeMetres;
    const double direct = placement.distanceMetres();
    const double earlyEnd = direct / speedOfSound + 0.06; // image sources until then, the diffuse tail after
    double longestRt = 0.0;
    double rt[numBands];
    for (int b = 0; b < numBands; ++b)
    {
        rt[b] = reverberationSeconds (room, b);
        longestRt = std::max (longestRt, rt[b]);
    }
    // Reverberation beyond 3 s is cut short to bound the length. With the direct sound at 0.01 s
    // and a longest time of 0.5 s this is 0.07 + 0.55 + 0.05 = 0.67 s.
    const int length = (int) std::ceil ((earlyEnd + std::min (longestRt, 3.0) * 1.1 + 0.05) * sampleRate);

    // Each band's own response: image impulses, then noise decaying at the band's rate.
    std::vector<std::vector<double>> bandResponse (numBands, std::vector<double> ((size_t) length, 0.0));
    const double maxPath = earlyEnd * speedOfSound;
    // Images repeat every two room lengths along an axis, so this many steps each way reach beyond
    // maxPath; the path test in the loop drops the surplus.
    int order[3];
    for (int i = 0; i < 3; ++i)
        order[i] = (int) std::ceil (maxPath / size[i]) + 1;
    double reflection[numBands];
    // Absorption is a share of energy, so the amplitude factor is a square root: 0.36 absorbed
    // leaves 0.8.
    for (int b = 0; b < numBands; ++b)
        reflection[b] = std::sqrt (1.0 - room.absorption[b]);
    // Powers of the reflection factors, up to the most bounces any image can take.
    const int mostBounces = 2 * (order[0] + order[1] + order[2]) + 3;
    // One axis adds at most order + 1 and order bounces, which summed over three axes is
    // mostBounces. The extra entry is for zero bounces, with a factor of 1.
    std::vector<std::vector<double>> reflectionPower (numBands, std::vector<double> ((size_t) mostBounces + 1, 1.0));
    for (int b = 0; b < numBands; ++b)
        for (int n = 1; n <= mostBounces; ++n)
            reflectionPower[(size_t) b][(size_t) n] = reflectionPower[(size_t) b][(size_t) (n - 1)] * reflection[b];

    // The microphone's axis: towards the source, off by up to 0.5 rad.
    double axis[3] {};
    for (int i = 0; i < 3; ++i)
        axis[i] = (placement.source[i] - placement.microphone[i]) / std::max (direct, 1e-6);
    if (! microphone.isOmni())
    {
        double norm = 0.0;
        for (auto& a : axis)
        {
            a += random.uniform (-0.25, 0.25);
            norm += a * a;
        }
        // The offsets changed the axis's length; without this the cosines below could exceed 1.
        for (auto& a : axis)
            a /= std::sqrt (norm);
    }

    for (int nx = -order[0]; nx <= order[0]; ++nx)
        for (int ny = -order[1]; ny <= order[1]; ++ny)
            for (int nz = -order[2]; nz <= order[2]; ++nz)
                for (int mirror = 0; mirror < 8; ++mirror)
                {
                    const int n[3] { nx, ny, nz };
                    double path2 = 0.0;
                    int bounces = 0;
                    for (int i = 0; i < 3; ++i)
                    {
                        const int q = (mirror >> i) & 1;
                        // Along an axis of 5 m with the source at 2 m, the mirrored image for n =
                        // 0 is at -2 m and for n = 1 at 8 m, one bounce each; the unmirrored one
                        // for n = 1 is at 12 m after two.
                        const double image = (q ? -placement.source[i] : placement.source[i]) + 2.0 * n[i] * size[i];
                        path2 += (image - placement.microphone[i]) * (image - placement.microphone[i]);
                        bounces += std::abs (n[i] - q) + std::abs (n[i]);
                    }
                    const double path = std::sqrt (path2);
                    if (path > maxPath)
                        continue;
                    double pattern = 1.0;
                    const bool isDirect = nx == 0 && ny == 0 && nz == 0 && mirror == 0;
                    if (! microphone.isOmni())
                    {
                        double cosine = 0.0;
                        for (int i = 0; i < 3; ++i)
                        {
                            const int q = (mirror >> i) & 1;
                            const double image = (q ? -placement.source[i] : placement.source[i]) + 2.0 * n[i] * size[i];
                            cosine += (image - placement.microphone[i]) * axis[i];
                        }
                        // The sum is the image's offset projected on the axis, so dividing by the
                        // path gives the cosine of the arrival angle.
                        pattern = microphone.gain (cosine / std::max (path, 1e-6));
                    }
                    const double delay = path / speedOfSound * sampleRate;
                    const auto at = (size_t) delay;
                    // An arrival between two samples is shared by both: a delay of 100.25 puts
                    // 0.75 on sample 100 and 0.25 on 101.
                    const double fraction = delay - (double) at;
                    if (at + 1 >= (size_t) length)
                        continue;
                    for (int b = 0; b < numBands; ++b)
                    {
                        const double proximity = isDirect && ! microphone.isOmni() ? microphone.proximityGain (bandCentresHz[b], path) : 1.0;
                        // Wall losses, pattern and air loss multiply the 1 / path spreading; the
                        // floor of 5 cm keeps a very close source finite.
                        const double gain = reflectionPower[(size_t) b][(size_t) bounces] * pattern * proximity
                                          * std::exp (-airDbPerMetre[b] * path * (std::log (10.0) / 20.0)) / std::max (path, 0.05);
                        bandResponse[(size_t) b][at] += gain * (1.0 - fraction);
                        bandResponse[(size_t) b][at + 1] += gain * fraction;
                    }
                }

    // The diffuse field: its total energy, relative to the direct sound at 1 m, is
    // 16 pi / R with the room constant R = S a / (1 - a), decaying as the band's RT60.
    const double s = surface (room);
    const auto tailStart = (size_t) (earlyEnd * sampleRate);
    for (int b = 0; b < numBands; ++b)
    {
        // The same limits as in reverberationSeconds; they keep the room constant positive and
        // finite.
        const double a = std::clamp (room.absorption[b], 0.01, 0.95);
        const double roomConstant = s * a / (1.0 - a);
        const double totalEnergy = 16.0 * pi / roomConstant * microphone.diffusePowerGain();
        const double decayPerSecond = 6.0 * std::log (10.0) / rt[b]; // energy: 60 dB per RT60
        const double firstArrival = direct / speedOfSound;
        // Energy per sample at time t after the first arrival: E * k * exp(-k t) / rate.
        const double fadeSamples = 0.005 * sampleRate;
        for (size_t i = tailStart; i < (size_t) length; ++i)
        {
            // Time runs from the direct sound and not from the tail's start, so the noise sets in
            // already decayed by the early part's 60 ms.
            const double t = std::max ((double) i / sampleRate - firstArrival, 0.0);
            const double energy = totalEnergy * decayPerSecond * std::exp (-decayPerSecond * t) / sampleRate;
            // Fades the noise in over 5 ms, 80 samples at 16 kHz, so that it does not start with a
            // step.
            const double fade = std::min (1.0, (double) (i - tailStart) / fadeSamples);
            bandResponse[(size_t) b][i] += std::sqrt (energy) * fade * random.gaussian();
        }
    }

    return sumBands (bandResponse, sampleRate);
}

std::vector<float> RoomSimulator::sumBands (const std::vector<std::vector<double>>& bandResponse, double sampleRate)
{
    const int length = bandResponse.empty() ? 0 : (int) bandResponse[0].size();
    const int fftSize = Fft::sizeFor (length + 1);
    // Split into bands in the frequency domain and sum.
    Fft fft (fftSize);
    std::vector<std::complex<float>> sum ((size_t) fftSize), spectrum ((size_t) fftSize);
    for (int b = 0; b < numBands; ++b)
    {
        // The transform works in place, so the previous band's spectrum has to be cleared,
        // including the padding past length.
        std::fill (spectrum.begin(), spectrum.end(), std::complex<float> {});
        for (int i = 0; i < length; ++i)
            spectrum[(size_t) i] = { (float) bandResponse[(size_t) b][(size_t) i], 0.0f };
        fft.forward (spectrum);
        for (int k = 0; k < fftSize; ++k)
        {
            // The upper half holds the negative frequencies: with 8 bins, bin 6 is weighted as bin
            // 2. Equal weights on both halves keep the summed response real.
            const int bin = k <= fftSize / 2 ? k : fftSize - k;
            const double f = bin * sampleRate / fftSize;
            // The weights are real and add up to 1 over the bands, so an arrival that is equal in
            // all bands comes out unchanged and in its place.
            sum[(size_t) k] += spectrum[(size_t) k] * (float) bandWeight (b, f);
        }
    }
    fft.inverse (sum);
    std::vector<float> response ((size_t) length);
    for (int i = 0; i < length; ++i)
        response[(size_t) i] = sum[(size_t) i].real();
    return response;
}
} // namespace quillaro::listen
