#pragma once

#include "RenderProgress.h"

#include <cstdio>

namespace quillaro
{
// The terminal's view of a render: a bar with percent, speed as a real-time
// factor and the time left, redrawn in place a few times a second. A disabled
// bar prints nothing at all, so scripts and logs see only errors.
class ProgressBar final : public RenderProgress
{
public:
    ProgressBar (bool enabled, std::FILE* stream = stderr);
    ~ProgressBar() override;

    // Enabled when not quiet and standard error is a terminal.
    static bool shouldShow (bool quiet);

    bool isEnabled() const { return enabled; }

    void start (const juce::String& label, double totalAudioSeconds) override;
    void update (double doneAudioSeconds) override;
    void finish() override;

    // Shown from the next redraw on.
    void setLabel (const juce::String& newLabel) { label = newLabel; }

    // A line of its own (notes, the summary); nothing when disabled.
    void print (const juce::String& line);
    // An error or warning: always printed, on a line of its own below the bar.
    void printAlways (const juce::String& line);

    double getElapsedSeconds() const;

    static juce::String formatLine (const juce::String& label, double fraction, double realTimeFactor, double secondsLeft,
                                    int barWidth);
    static juce::String formatDuration (double seconds);

private:
    void draw (double doneAudioSeconds);
    void clearLine();

    bool enabled;
    std::FILE* stream;
    juce::String label;
    double totalSeconds = 0, startTime = 0, lastDrawTime = 0;
    bool lineShown = false;
};
} // namespace quillaro
