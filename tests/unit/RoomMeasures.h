#pragma once

#include <vector>

namespace quillaro
{
// Room-acoustics measures of an impulse response, for tests that judge a rendered
// reverberant field against what a real room would give. Everything is computed in
// double whatever the samples' precision; times are in seconds from the first sample.
class RoomMeasures
{
public:
    // 10·log10 (direct / reverberant energy), the direct sound being everything within
    // ±2.5 ms of the largest |sample|. 300 when nothing lies outside that window, NaN
    // for silence.
    static double directToReverberantDb (const float* ir, int length, double sampleRate);
    static double directToReverberantDb (const std::vector<float>& ir, double sampleRate);
    // The same about a direct sound known to peak at sample peak: far from a room, the
    // loudest sample may be one of its reflections.
    static double directToReverberantDbAround (const float* ir, int length, double sampleRate, int peak);

    // Reverberation time in seconds from the energy decay curve of one octave band,
    // fitted between -5 and -35 dB and extrapolated to 60 dB. NaN when the band does not
    // decay 35 dB clear of its noise floor. One noise-like decay scatters it by a few
    // per cent in a narrow band: about 4 % at 500 Hz for 0.3 s, 2 % for 2.5 s.
    static double t30Seconds (const float* ir, int length, double sampleRate, double octaveCentreHz);
    static double t30Seconds (const std::vector<float>& ir, double sampleRate, double octaveCentreHz);

    // Abel and Huang's normalized echo density: 1 for Gaussian noise, near 0 for a few
    // isolated reflections.
    struct EchoDensity
    {
        double seconds; // the window's centre
        double density;
    };

    // The density of a windowMs Hann window centred on every hopSamples-th sample.
    static std::vector<EchoDensity> echoDensityProfile (const float* ir, int length, double sampleRate, double windowMs = 20.0,
                                                        int hopSamples = 1);
    static std::vector<EchoDensity> echoDensityProfile (const std::vector<float>& ir, double sampleRate, double windowMs = 20.0,
                                                        int hopSamples = 1);

    // The time of the first sample at or after fromSample whose density reaches
    // threshold; +infinity if none does.
    static double secondsUntilEchoDensity (const float* ir, int length, double sampleRate, double threshold, int fromSample,
                                           double windowMs = 20.0);
    static double secondsUntilEchoDensity (const std::vector<float>& ir, double sampleRate, double threshold, int fromSample,
                                           double windowMs = 20.0);

    // The largest |normalized cross-correlation| of the two channels from fromSample to
    // the end, over lags of up to maxLagMs either way. NaN if either channel is silent.
    static double interchannelCorrelation (const float* left, const float* right, int length, double sampleRate, int fromSample,
                                           double maxLagMs = 1.0);
    static double interchannelCorrelation (const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                                           int fromSample, double maxLagMs = 1.0);

private:
    static std::vector<double> hannWindow (double sampleRate, double windowMs);
    static double echoDensityAt (const float* ir, int length, int centre, const std::vector<double>& window);
    static std::vector<double> octaveBandPadded (const float* ir, int length, double sampleRate, double centreHz, int& padding);
};
} // namespace quillaro
