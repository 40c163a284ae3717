/*
 * Sends a single impulse through the processor and draws the result beside the untouched impulse,
 * as level over time and as a spectrum. measure() makes two responses that both start at the
 * impulse and share its scale, and draw() reduces each to one dB value per pixel column, with
 * energyTimeDb() for the upper plot and magnitudeDb() for the lower. The small drawing helpers all
 * work from the plot's rectangle and put labels outside it. writePng() then stores the image by
 * way of a temporary file.
 */
#include "ImpulsePlot.h"

#include "ProcessorSession.h"
#include "dsp/Space.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace quillaro
{
namespace
{
// measure() divides the output by this again, so the curves read in dB relative to the impulse and
// not to full scale.
constexpr float impulseAmplitude = 0.5f;
constexpr double prerollSeconds = 0.5;
// Must cover the longest span drawn: 1 s is just the 1000 ms of etcRoomMilliseconds, and a longer
// span would run past the captured samples.
constexpr double captureSeconds = 1.0;
constexpr float etcMilliseconds = 150.0f, etcRoomMilliseconds = 1000.0f;
constexpr float etcLeadMilliseconds = 5.0f; // room left of the dry impulse so its spike is not hidden by the frame
constexpr float etcTopDb = 10.0f, etcBottomDb = -80.0f;
constexpr float lowestHz = 20.0f, highestHz = 20000.0f;

const auto dryColour = juce::Colour (0xff8a8f98);
const auto processedColour = juce::Colour (0xffd9631e);
const auto gridColour = juce::Colour (0xffe3e5e8);
const auto inkColour = juce::Colour (0xff24292f);

juce::Font font (float height, bool bold = false)
{
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
}

// Equal steps in proportion are equal musical intervals: 0 gives 20 Hz, 0.5 gives 20 * sqrt(1000),
// about 632 Hz, and 1 gives 20 kHz.
float frequencyAt (float proportion) { return lowestHz * std::pow (highestHz / lowestHz, proportion); }

// The inverse of frequencyAt(), which places the grid lines under the curve: 200 Hz gives log(10)
// / log(1000) = 1/3. If one changes, the other must too.
float proportionOf (float frequencyHz) { return std::log (frequencyHz / lowestHz) / std::log (highestHz / lowestHz); }

// The loudest sample in each pixel column, in dB against the impulse.
std::vector<float> energyTimeDb (const std::vector<float>& response, double sampleRate, int columns, float spanMilliseconds)
{
    // Columns without any signal keep the bottom value, which also spares them the logarithm of
    // zero.
    std::vector<float> db ((size_t) columns, etcBottomDb);
    const double span = etcLeadMilliseconds + spanMilliseconds;
    // Columns left of the impulse give negative samples, so this has to round down: a plain cast
    // would turn -0.3 into 0 and move the impulse into a column before its time. At 48 kHz, 155 ms
    // over 830 columns is about nine samples per column, and column 0 starts at sample -240.
    const auto sampleAt = [&] (int column)
    { return (long) std::floor (((double) column / columns * span - etcLeadMilliseconds) * 0.001 * sampleRate); };
    for (int x = 0; x < columns; ++x)
    {
        const auto first = sampleAt (x);
        // Each column looks at one sample or more, even when the sample rate is so low that two
        // neighbouring columns begin at the same one. Taking the peak rather than every ninth
        // sample keeps a single-sample spike in the picture.
        const auto last = juce::jmax (first + 1, sampleAt (x + 1));
        float peak = 0.0f;
        for (auto i = juce::jmax (0L, first); i < last && i < (long) response.size(); ++i)
            peak = juce::jmax (peak, std::abs (response[(size_t) i]));
        if (peak > 0.0f)
            db[(size_t) x] = juce::jlimit (etcBottomDb, etcTopDb, 20.0f * std::log10 (peak));
    }
    return db;
}

void drawCurve (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& db, float topDb, float bottomDb,
                juce::Colour colour, float thickness)
{
    juce::Path path;
    for (size_t x = 0; x < db.size(); ++x)
    {
        // The first value lies on the left edge and the last on the right. The divisor is kept at
        // 1 or more for a curve of one point; an empty curve never enters the loop.
        const float px = area.getX() + area.getWidth() * (float) x / (float) juce::jmax<size_t> (1, db.size() - 1);
        // jmap runs from topDb at the upper edge to bottomDb at the lower, as y grows downwards.
        // Values out of range are held at the edge, so the curve does not leave the frame.
        const float py = juce::jmap (juce::jlimit (bottomDb, topDb, db[x]), topDb, bottomDb, area.getY(), area.getBottom());
        if (x == 0)
            path.startNewSubPath (px, py);
        else
            path.lineTo (px, py);
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved));
}

void drawFrame (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, const juce::String& xLabel,
                const juce::String& yLabel)
{
    g.setColour (inkColour);
    g.setFont (font (17.0f, true));
    g.drawText (title, area.withY (area.getY() - 30.0f).withHeight (24.0f).toNearestInt(), juce::Justification::centredLeft);

    g.setFont (font (14.0f));
    g.drawText (xLabel, area.withY (area.getBottom() + 24.0f).withHeight (20.0f).toNearestInt(), juce::Justification::centred);

    // Limits the rotation to the label: the state is restored on return, and whatever the caller
    // draws next is upright again.
    juce::Graphics::ScopedSaveState state (g);
    g.addTransform (
        juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, area.getX() - 52.0f, area.getCentreY()));
    // The box is as wide as the plot is high and centred on the pivot, 52 pixels left of the plot.
    // Turned a quarter to the left, it runs upwards along the axis with the text in its middle.
    g.drawText (
        yLabel,
        juce::Rectangle<float> (area.getX() - 52.0f - area.getHeight() * 0.5f, area.getCentreY() - 10.0f, area.getHeight(), 20.0f)
            .toNearestInt(),
        juce::Justification::centred);
}

void drawLegend (juce::Graphics& g, juce::Rectangle<float> area)
{
    const struct
    {
        const char* text;
        juce::Colour colour;
    } entries[] { { "dry impulse", dryColour }, { "processed", processedColour } };

    // Two entries of 125 pixels each end at the right edge; a third would need an earlier start.
    float x = area.getRight() - 250.0f;
    g.setFont (font (14.0f));
    for (const auto& entry : entries)
    {
        g.setColour (entry.colour);
        g.fillRect (x, area.getY() - 18.0f, 22.0f, 3.0f);
        g.setColour (inkColour);
        g.drawText (entry.text, juce::Rectangle<float> (x + 28.0f, area.getY() - 28.0f, 100.0f, 20.0f).toNearestInt(),
                    juce::Justification::centredLeft);
        x += 125.0f;
    }
}

void drawYGrid (juce::Graphics& g, juce::Rectangle<float> area, float topDb, float bottomDb, float stepDb)
{
    g.setFont (font (13.0f));
    // Starts at the first multiple of the step inside the range, so 0 dB gets a line whenever it
    // is in view: from -78 in steps of 12 the first is ceil(-6.5) * 12 = -72. The 0.01 keeps
    // rounding from losing the line at the top.
    for (float db = std::ceil (bottomDb / stepDb) * stepDb; db <= topDb + 0.01f; db += stepDb)
    {
        const float y = juce::jmap (db, topDb, bottomDb, area.getY(), area.getBottom());
        g.setColour (gridColour);
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
        g.setColour (inkColour);
        g.drawText (juce::String ((int) db), juce::Rectangle<float> (area.getX() - 40.0f, y - 8.0f, 34.0f, 16.0f).toNearestInt(),
                    juce::Justification::centredRight);
    }
}
} // namespace

ImpulsePlot::Responses ImpulsePlot::measure (const ParameterSettings& settings, double sampleRate)
{
    const int preroll = (int) (prerollSeconds * sampleRate);
    const int capture = (int) (captureSeconds * sampleRate);
    juce::AudioBuffer<float> input (1, preroll + capture);
    input.clear();
    // At 48 kHz this is sample 24000 of 72000, with silence before and after it.
    input.setSample (0, preroll, impulseAmplitude);

    const auto output = ProcessorSession::render (settings, input, 1, sampleRate, 512, 0);

    Responses responses;
    responses.sampleRate = sampleRate;
    if (spaceAt (spaceIndexOf (settings.get ("space"))).hasWalls)
        responses.etcMilliseconds = etcRoomMilliseconds;
    responses.dry.assign ((size_t) capture, 0.0f);
    // The dry response is written down, not measured: an impulse of 1 at index 0, which is what
    // the input becomes after the same scaling.
    responses.dry[0] = 1.0f;
    responses.processed.resize ((size_t) capture);
    // Reading starts at the impulse's own position, so a delay in the processor shows as time to
    // the right of 0. The rendered buffer must hold at least as many samples as the input.
    for (int i = 0; i < capture; ++i)
        responses.processed[(size_t) i] = output.getSample (0, preroll + i) / impulseAmplitude;
    return responses;
}

std::vector<float> ImpulsePlot::magnitudeDb (const std::vector<float>& response, double sampleRate,
                                             const std::vector<float>& frequenciesHz)
{
    constexpr int order = 15;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    // The transform works in place and needs twice its size as room. A response longer than 32768
    // samples (0.68 s at 48 kHz) is cut there, a shorter one is filled up with zeros.
    std::vector<float> data ((size_t) size * 2, 0.0f);
    std::copy_n (response.begin(), juce::jmin ((size_t) size, response.size()), data.begin());
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    const double binHz = sampleRate / size;
    std::vector<float> db;
    db.reserve (frequenciesHz.size());
    for (const float f : frequenciesHz)
    {
        // The band reaches a twenty-fourth of an octave to either side and is widened to whole
        // bins. At 48 kHz a bin is 1.46 Hz wide, so 20 Hz spans 19.43 to 20.59 Hz and takes bins
        // 13 to 15.
        const auto lowBin = (int) std::floor (f * std::pow (2.0, -1.0 / 24.0) / binHz);
        const auto highBin = juce::jmax (lowBin, (int) std::ceil (f * std::pow (2.0, 1.0 / 24.0) / binHz));
        double power = 0.0;
        int count = 0;
        // Bin 0 is constant offset and is left out; bins above size / 2 are past the Nyquist
        // frequency. A frequency up there finds no bins and leaves count at 0.
        for (int bin = juce::jmax (1, lowBin); bin <= juce::jmin (size / 2, highBin); ++bin, ++count)
            power += (double) data[(size_t) bin] * data[(size_t) bin];
        // The mean is taken over power, not over dB. An impulse of 1 has magnitude 1 in each bin,
        // so the dry curve is flat at 0 dB. -200 stands for no signal or no bins, and draw()
        // leaves it out when it picks the scale.
        db.push_back (count > 0 && power > 0.0 ? (float) (10.0 * std::log10 (power / count)) : -200.0f);
    }
    return db;
}

juce::Image ImpulsePlot::draw (const Responses& responses, const juce::String& subtitle)
{
    constexpr int width = 960, height = 760;
    // A software image is drawn by JUCE's own renderer and needs no window.
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    g.setColour (inkColour);
    g.setFont (font (22.0f, true));
    g.drawText ("What Quillaro does to an impulse", 0, 14, width, 30, juce::Justification::centred);
    g.setFont (font (15.0f));
    g.drawText ("Settings: " + subtitle.replace ("->", juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92"))), 0, 44, width, 22,
                juce::Justification::centred);

    // Energy over time.
    const juce::Rectangle<float> etcArea (90.0f, 120.0f, (float) width - 130.0f, 220.0f);
    const int columns = (int) etcArea.getWidth();
    drawYGrid (g, etcArea, etcTopDb, etcBottomDb, 10.0f);
    g.setFont (font (13.0f));
    const float span = responses.etcMilliseconds;
    const int gridMs = span > etcMilliseconds ? 50 : 10, labelMs = span > etcMilliseconds ? 100 : 25;
    for (int ms = 0; ms <= (int) span; ms += gridMs)
    {
        // The same mapping as in energyTimeDb(), turned round; the two must stay in step or the
        // grid slips against the curve. With a span of 150 ms, 0 ms falls at 90 + 830 * 5 / 155,
        // about 117 pixels.
        const float x = etcArea.getX() + etcArea.getWidth() * ((float) ms + etcLeadMilliseconds) / (span + etcLeadMilliseconds);
        g.setColour (gridColour);
        g.drawVerticalLine ((int) x, etcArea.getY(), etcArea.getBottom());
        if (ms % labelMs == 0)
        {
            g.setColour (inkColour);
            g.drawText (juce::String (ms),
                        juce::Rectangle<float> (x - 20.0f, etcArea.getBottom() + 4.0f, 40.0f, 16.0f).toNearestInt(),
                        juce::Justification::centred);
        }
    }
    drawCurve (g, etcArea, energyTimeDb (responses.dry, responses.sampleRate, columns, span), etcTopDb, etcBottomDb, dryColour,
               1.5f);
    drawCurve (g, etcArea, energyTimeDb (responses.processed, responses.sampleRate, columns, span), etcTopDb, etcBottomDb,
               processedColour, 1.5f);
    g.setColour (inkColour);
    g.drawRect (etcArea, 1.0f);
    drawFrame (g, etcArea,
               juce::String (juce::CharPointer_UTF8 ("Energy\xe2\x80\x93time curve, first ")) + juce::String ((int) span) + " ms",
               "Time after the dry impulse (ms)", "Level (dB)");
    drawLegend (g, etcArea);

    // Spectra.
    const juce::Rectangle<float> spectrumArea (90.0f, 450.0f, (float) width - 130.0f, 240.0f);
    std::vector<float> frequencies;
    for (int x = 0; x < (int) spectrumArea.getWidth(); ++x)
        frequencies.push_back (frequencyAt ((float) x / (spectrumArea.getWidth() - 1.0f)));
    const auto dryDb = magnitudeDb (responses.dry, responses.sampleRate, frequencies);
    const auto processedDb = magnitudeDb (responses.processed, responses.sampleRate, frequencies);

    // Both start at 0, so the dry curve's 0 dB line is in view however loud or quiet the processed
    // one is.
    float lowest = 0.0f, highest = 0.0f;
    for (const float db : processedDb)
        if (db > -120.0f)
            lowest = juce::jmin (lowest, db), highest = juce::jmax (highest, db);
    // Leaves 3 dB of room and rounds outwards to a multiple of 6: a highest value of 4 dB gives
    // ceil(7 / 6) * 6 = 12, a lowest of -40 gives floor(-43 / 6) * 6 = -48. The bottom stays
    // between -96 and -24, so a deep notch cannot flatten the rest.
    const float topDb = juce::jmax (6.0f, std::ceil ((highest + 3.0f) / 6.0f) * 6.0f);
    const float bottomDb = juce::jlimit (-96.0f, -24.0f, std::floor ((lowest - 3.0f) / 6.0f) * 6.0f);

    drawYGrid (g, spectrumArea, topDb, bottomDb, topDb - bottomDb > 60.0f ? 12.0f : 6.0f);
    g.setFont (font (13.0f));
    for (const float f : { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f })
    {
        const float x = spectrumArea.getX() + spectrumArea.getWidth() * proportionOf (f);
        g.setColour (gridColour);
        // 20 kHz falls exactly on the right edge, one pixel past the plot, and is drawn just
        // inside instead.
        g.drawVerticalLine ((int) juce::jmin (x, spectrumArea.getRight() - 1.0f), spectrumArea.getY(), spectrumArea.getBottom());
        g.setColour (inkColour);
        const auto label = f >= 1000.0f ? juce::String ((int) (f / 1000.0f)) + "k" : juce::String ((int) f);
        g.drawText (label, juce::Rectangle<float> (x - 20.0f, spectrumArea.getBottom() + 4.0f, 40.0f, 16.0f).toNearestInt(),
                    juce::Justification::centred);
    }
    drawCurve (g, spectrumArea, dryDb, topDb, bottomDb, dryColour, 1.5f);
    drawCurve (g, spectrumArea, processedDb, topDb, bottomDb, processedColour, 2.0f);
    g.setColour (inkColour);
    g.drawRect (spectrumArea, 1.0f);
    drawFrame (g, spectrumArea, "Frequency response", "Frequency (Hz)", "Magnitude (dB)");
    drawLegend (g, spectrumArea);

    return image;
}

juce::String ImpulsePlot::writePng (const juce::Image& image, const juce::File& file)
{
    if (! file.hasFileExtension ("png"))
        return "the plot must be a .png file: " + file.getFullPathName();

    // An existing plot is replaced only by a complete one. The inner block closes the stream
    // before the file is moved, as an open file may not be movable or fully written; if anything
    // fails, the temporary file is deleted with this object.
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;
        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return "cannot write the plot " + file.getFullPathName();
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot write the plot " + file.getFullPathName();
    return {};
}
} // namespace quillaro
