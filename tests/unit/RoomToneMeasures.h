#pragma once

#include <vector>

namespace quillaro
{
// Measures of how a late field sounds: whether its spectrum is as rough as a diffuse
// field's and no rougher, whether single modes ring out of it, whether its modes are as
// dense as its decay asks, whether it repeats itself, and whether the direct sound stays
// its loudest arrival. An ideal diffuse field, Gaussian noise under an exponential decay,
// passes each; RoomToneMeasuresTests shows it and a fault that each one catches.
// Everything is computed in double (the transforms in float, as listen::Fft runs them);
// sample indices are into the response given.
class RoomToneMeasures
{
public:
    // Where the late field is judged: from 100 ms after the direct peak until the energy
    // decay curve (Schroeder's backward integral from the direct peak) has fallen 45 dB,
    // at most 2.5 s after the peak. [start, end) in samples; empty when nothing decays.
    struct Tail
    {
        int start, end;
        int length() const noexcept { return end - start; }
    };
    static Tail tailOf (const float* ir, int length, double sampleRate, int directAt);

    // Colouration in dB: in 200 ms Hann windows from the tail's start, 100 ms apart, the
    // standard deviation over 200 Hz - 8 kHz of the dB power spectrum about its
    // third-octave moving mean of dB values; the mean over the windows. A window that
    // starts in the tail reads on past its end, so a tail shorter than a window still has
    // one. Gaussian noise gives about 5.6 dB, the deviation of 10 log10 of an exponential
    // variable, a little less where the window's decay leaves few bins to a third octave.
    static double colourationDb (const float* ir, int length, double sampleRate, const Tail& tail);

    // The power spectrum of the whole tail in one transform: 2^22 points at 48 kHz, the
    // power of two nearest that at other rates (about 0.011 Hz per bin), the tail zero-padded.
    struct Spectrum
    {
        std::vector<double> power; // bins 0 .. size / 2
        double binHz;
    };
    static Spectrum tailSpectrum (const float* ir, const Tail& tail, double sampleRate);

    // The local maxima of the spectrum against its third-octave moving mean of linear
    // power, from fromHz to toHz: the largest in dB, where it lies, and how many stand
    // thresholdDb or more above it. Against the mean of power an ideal field's largest
    // over 50 Hz - 12 kHz reaches 10-11 dB; against the mean of dB values, 2.5 dB more
    // (the mean log of an exponential variable lies 2.5 dB under the log of its mean),
    // which an ideal field would cross at 12 dB.
    struct Peaks
    {
        double largestDb, atHz;
        int atOrAboveThreshold;
    };
    static Peaks peaksAboveMean (const Spectrum& spectrum, double fromHz, double toHz, double thresholdDb);

    // The band's width over its number of local maxima, in Hz: the mean spacing of the
    // maxima in [lowHz, highHz). Schroeder's spacing for a diffuse field is 3.9 / T60.
    static double maximaSpacingHz (const Spectrum& spectrum, double lowHz, double highHz);

    // Periodicity: the tail (at most 1.1 s of it) divided by its 10 ms centred moving RMS,
    // whitened by dividing its power spectrum by that spectrum's third-octave moving mean;
    // the largest |normalised autocorrelation| at lags of 1-60 ms, and its lag.
    struct Periodicity
    {
        double value, lagSeconds;
    };
    static Periodicity periodicity (const float* ir, const Tail& tail, double sampleRate);

    // The largest |sample| later than 2.5 ms after directAt against |ir[directAt]|, in dB:
    // above 0 where a reflection is louder than the direct sound.
    static double laterArrivalDb (const float* ir, int length, double sampleRate, int directAt);

    // The third-octave moving mean of bins 0 .. values.size() - 1 of a spectrum: for bin k,
    // the mean of bins k·2^(-1/6) .. k·2^(1/6), which is never less than bin k alone.
    static std::vector<double> thirdOctaveMean (const std::vector<double>& values);
};
} // namespace quillaro
