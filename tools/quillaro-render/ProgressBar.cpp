/*
 * Draws and erases a single status line on a terminal. start and update produce it through draw,
 * and lineShown records whether it is on screen, so that clearLine erases it once and leaves other
 * output alone. The print methods clear it first, and the next redraw brings it back below their
 * text. Speed and time left come from the audio done and the clock since start.
 */
#include "ProgressBar.h"

#include <cmath>
#include <unistd.h>

namespace quillaro
{
ProgressBar::ProgressBar (bool isEnabled, std::FILE* outputStream) : enabled (isEnabled), stream (outputStream)
{
    startTime = juce::Time::getMillisecondCounterHiRes();
}

ProgressBar::~ProgressBar() { clearLine(); }

bool ProgressBar::shouldShow (bool quiet) { return ! quiet && isatty (STDERR_FILENO) == 1; }

void ProgressBar::start (const juce::String& newLabel, double totalAudioSeconds)
{
    label = newLabel;
    totalSeconds = totalAudioSeconds;
    startTime = juce::Time::getMillisecondCounterHiRes();
    // draw does not touch this, so the first update redraws without waiting out the 100 ms.
    lastDrawTime = 0;
    draw (0);
}

void ProgressBar::update (double doneAudioSeconds)
{
    if (! enabled)
        return;
    // A redraw costs a write to the terminal; ten a second is smooth enough.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (now - lastDrawTime < 100.0)
        return;
    lastDrawTime = now;
    draw (doneAudioSeconds);
}

void ProgressBar::finish() { clearLine(); }

void ProgressBar::print (const juce::String& line)
{
    if (! enabled)
        return;
    clearLine();
    std::fprintf (stream, "%s\n", line.toRawUTF8());
    std::fflush (stream);
}

void ProgressBar::printAlways (const juce::String& line)
{
    clearLine();
    std::fprintf (stream, "%s\n", line.toRawUTF8());
    std::fflush (stream);
}

double ProgressBar::getElapsedSeconds() const { return (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001; }

void ProgressBar::draw (double doneAudioSeconds)
{
    if (! enabled)
        return;
    const double elapsed = getElapsedSeconds();
    const double fraction = totalSeconds > 0 ? juce::jlimit (0.0, 1.0, doneAudioSeconds / totalSeconds) : 0.0;
    const double speed = elapsed > 0 ? doneAudioSeconds / elapsed : 0.0;
    // With 15 of 60 s done after 0.5 s, speed is 30 and 1.5 s are left. A negative value, before
    // anything is done or past the total, makes formatLine leave the time out.
    const double left = speed > 0 ? (totalSeconds - doneAudioSeconds) / speed : -1.0;
    std::fprintf (stream, "\r%s", formatLine (label, fraction, speed, left, 30).toRawUTF8());
    std::fflush (stream);
    lineShown = true;
}

void ProgressBar::clearLine()
{
    if (! enabled || ! lineShown)
        return;
    std::fprintf (stream, "\r\033[K");
    std::fflush (stream);
    lineShown = false;
}

juce::String ProgressBar::formatLine (const juce::String& lineLabel, double fraction, double realTimeFactor, double secondsLeft,
                                      int barWidth)
{
    // Rounded down like the percentage, so neither looks complete early: 0.999 gives 29 of 30
    // marks and 99%.
    const int filled = juce::jlimit (0, barWidth, (int) std::floor (fraction * barWidth));
    juce::String line;
    line << lineLabel << " [" << juce::String::repeatedString ("#", filled)
         << juce::String::repeatedString (" ", barWidth - filled) << "] "
         << juce::String ((int) std::floor (fraction * 100.0)).paddedLeft (' ', 3) << "%";
    if (realTimeFactor > 0)
        line << "  " << juce::String (realTimeFactor, 1) << "x real time";
    if (secondsLeft >= 0)
        line << "  " << formatDuration (secondsLeft) << " left";
    return line;
}

juce::String ProgressBar::formatDuration (double seconds)
{
    // Rounded up before splitting, so 59.2 s reads 1:00 and not 0:60. There is no hours field:
    // 3600 s reads 60:00.
    const auto total = (int) std::ceil (juce::jmax (0.0, seconds));
    return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
}
} // namespace quillaro
