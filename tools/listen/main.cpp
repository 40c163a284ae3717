// Makes one split of the training material in memory and writes what the estimator
// measures in each clip, one CSV row per clip:
//   quillaro-listen-corpus --split NAME --seed N --count N [--first N] [--sources LIST] [--out FILE]
//                          [--simulator image|stochastic] [--chain plain|varied]
// --first starts at that clip, so that a split can be made in parts side by side and the
// parts joined: each clip depends only on the seed and its own index.
// LIST names dry recordings, one "speech|instrument<TAB>path.wav" a line; the rest of
// the clips use synthetic sources. --simulator picks the rooms (RoomSimulator or
// StochasticRoomSimulator), --chain the microphone and what follows it (ClipMaker::Draw).
// No audio is written.
#include "ClipMaker.h"
#include "SyntheticSources.h"
#include "WavFile.h"
#include "listen/DistanceEstimator.h"
#include "listen/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using namespace quillaro::listen;

namespace
{
struct DrySource
{
    std::string category, name;
    std::vector<float> samples; // at the corpus rate
};

constexpr double corpusRate = DistanceFeatures::analysisRate;

std::vector<DrySource> loadSources (const std::string& list)
{
    std::vector<DrySource> sources;
    std::ifstream in (list);
    std::string line;
    while (std::getline (in, line))
    {
        const auto tab = line.find ('\t');
        if (line.empty() || tab == std::string::npos)
            continue;
        WavFile wav;
        const auto path = line.substr (tab + 1);
        if (const auto error = wav.read (path); ! error.empty())
        {
            std::cerr << "quillaro-listen-corpus: " << error << "\n";
            std::exit (1);
        }
        auto samples = Resampler::resample (wav.mono(), wav.sampleRate, corpusRate);
        float peak = 0.0f;
        for (float x : samples)
            peak = std::max (peak, std::abs (x));
        if (peak <= 0.0f)
            continue;
        for (auto& x : samples)
            x /= peak;
        sources.push_back ({ line.substr (0, tab), path.substr (path.find_last_of ('/') + 1), std::move (samples) });
    }
    return sources;
}

// An excerpt of up to `seconds`, starting anywhere, skipping a silent start.
std::vector<float> excerpt (const std::vector<float>& s, double seconds, Random& random)
{
    const auto length = std::min (s.size(), (size_t) (seconds * corpusRate));
    size_t first = 0;
    while (first < s.size() && std::abs (s[first]) < 1e-3f)
        ++first;
    const size_t room = s.size() - std::min (s.size(), first + length);
    const size_t start = std::min (first + (size_t) (random.uniform() * (double) room), s.size() - length);
    return { s.begin() + (long) start, s.begin() + (long) (start + length) };
}
} // namespace

int main (int argc, char** argv)
{
    std::string split = "train", list, outPath;
    ClipMaker::Draw draw;
    long seed = 1, count = 100, first = 0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--split")
            split = value;
        else if (name == "--seed")
            seed = std::stol (value);
        else if (name == "--count")
            count = std::stol (value);
        else if (name == "--first")
            first = std::stol (value);
        else if (name == "--sources")
            list = value;
        else if (name == "--out")
            outPath = value;
        else if (name == "--simulator" && (value == "image" || value == "stochastic"))
            draw.simulator = value == "image" ? ClipMaker::Simulator::image : ClipMaker::Simulator::stochastic;
        else if (name == "--chain" && (value == "plain" || value == "varied"))
            draw.variedChain = value == "varied";
        else
        {
            std::cerr << "quillaro-listen-corpus: unknown option or value " << name << " " << value << "\n";
            return 2;
        }
    }

    const auto sources = list.empty() ? std::vector<DrySource>() : loadSources (list);
    std::vector<const DrySource*> speech, instruments;
    for (const auto& s : sources)
        (s.category == "speech" ? speech : instruments).push_back (&s);

    std::ofstream file;
    if (! outPath.empty())
        file.open (outPath);
    std::ostream& out = outPath.empty() ? std::cout : file;
    out << "split,index,category,source,distance,rt60,noise_db,gain_db,active_seconds,verdict";
    for (const auto& n : DistanceFeatures::names())
        out << "," << n;
    // What the built-in model makes of the clip, so that the trainer can check that
    // the C++ tables predict exactly what it trained; then what the room and microphone
    // were, for measuring what the material allows.
    out << ",estimate_metres,drr_db,pressure_share\n";

    for (long index = first; index < first + count; ++index)
    {
        Random random ((std::uint64_t) seed * 1000003ull + (std::uint64_t) index);
        // Speech four parts in ten, instruments three, synthetic the rest, as far as
        // the split has recordings.
        const double pick = random.uniform();
        std::string category, sourceName;
        std::vector<float> dry;
        const double seconds = random.uniform (2.5, 5.0);
        if (pick < 0.4 && ! speech.empty())
        {
            const auto* s = speech[(size_t) random.index ((int) speech.size())];
            category = "speech", sourceName = s->name, dry = excerpt (s->samples, seconds, random);
        }
        else if (pick < 0.7 && ! instruments.empty())
        {
            const auto* s = instruments[(size_t) random.index ((int) instruments.size())];
            category = "instrument", sourceName = s->name, dry = excerpt (s->samples, seconds, random);
        }
        else
        {
            const int kinds = draw.variedChain ? SyntheticSources::numKinds : SyntheticSources::numPlainChainKinds;
            const auto kind = (SyntheticSources::Kind) random.index (kinds);
            category = "synthetic", sourceName = SyntheticSources::name (kind);
            dry = SyntheticSources::make (kind, seconds, corpusRate, random);
        }

        const auto clip = ClipMaker::make (dry, corpusRate, draw, random);
        const float* channels[] { clip.samples.data() };
        const auto measurement = DistanceEstimator::measure (channels, 1, (int) clip.samples.size(), corpusRate);
        const auto judged = DistanceEstimator::judge (measurement);
        const auto verdict = judged.verdict;

        char head[512];
        std::snprintf (head, sizeof (head), "%s,%ld,%s,%s,%.6f,%.6f,%.3f,%.3f,%.4f,%d", split.c_str(), index, category.c_str(),
                       sourceName.c_str(), clip.distanceMetres, clip.rt60Seconds, clip.noiseDb, clip.gainDb,
                       measurement.activeSeconds, (int) verdict);
        out << head;
        for (float v : measurement.values)
        {
            char number[32];
            std::snprintf (number, sizeof (number), ",%.9g", (double) v);
            out << number;
        }
        char estimate[64];
        std::snprintf (estimate, sizeof (estimate), ",%.9g,%.3f,%.3f\n", (double) judged.metres, clip.directToReverberantDb,
                       clip.pressureShare);
        out << estimate;
    }
    return 0;
}
