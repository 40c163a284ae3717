// Writes the editor as a user sees it on first opening, in both views:
//   QuillaroEditorSnapshot <output directory> [width height]
// giving editor-simple.png and editor-advanced.png, and editor-advanced-small.png, the
// advanced view at the smallest window size, where the texts are tightest, and
// editor-listen.png, the simple view offering the distance it heard in a synthetic
// recording. Needs no display.

#include "editor/QuillaroAudioProcessorEditor.h"
#include "processor/QuillaroAudioProcessor.h"
#include "update/UpdateCheckJobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>
#include <random>

namespace juce::detail
{
// The framework's own step of its message loop; the public loop functions are
// compiled out in plug-in builds.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

using namespace quillaro;

namespace
{
juce::ToggleButton* findToggle (juce::Component& editor, const juce::String& text)
{
    for (auto* child : editor.getChildren())
        if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
            if (toggle->getButtonText() == text)
                return toggle;
    return nullptr;
}

// Plays a few seconds of plucked notes with a reverberant tail into the processor after
// a click on Listen, and waits for the button's offer.
bool listenToNotes (QuillaroAudioProcessor& processor, juce::Component& editor)
{
    ListenButton* button = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* found = dynamic_cast<ListenButton*> (child))
            button = found;
    if (button == nullptr)
        return false;

    const double rate = 48000.0;
    processor.prepareToPlay (rate, 512);
    button->triggerClick();
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }

    std::mt19937 random (7);
    std::normal_distribution<float> gauss (0.0f, 1.0f);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    const auto notePeriod = (int) (0.37 * rate);
    auto& listener = processor.getInputListener();
    for (int n = 0; n < (int) (6.0 * rate); n += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto t = (double) ((n + i) % notePeriod) / rate;
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, (float) (0.5 * std::exp (-t / 0.02) * gauss (random) + 0.15 * std::exp (-t / 0.12) * gauss (random)
                                                 + 3.0e-4 * gauss (random)));
        }
        while (listener.getPendingSamples() > InputListener::fifoSamples / 2)
            juce::Thread::sleep (1);
        processor.processBlock (block, midi);
    }

    for (int waited = 0; waited < 20000; waited += 5)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        if (button->getButtonText().startsWith ("Use "))
            return true;
        juce::Thread::sleep (5);
    }
    return false;
}

bool writePng (juce::Component& editor, const juce::File& file)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 4)
    {
        std::cerr << "usage: QuillaroEditorSnapshot <output directory> [width height]\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File directory (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    directory.createDirectory();

    // Pictures are made offline: the editor asks no site for a version.
    QuillaroAudioProcessor processor;
    QuillaroAudioProcessorEditor editor (processor, nullptr);
    if (argc == 4)
        editor.setSize (juce::String (argv[2]).getIntValue(), juce::String (argv[3]).getIntValue());
    editor.timerCallback(); // the readout is otherwise empty until the first tick
    const auto chosenSize = editor.getLocalBounds();

    auto* advanced = findToggle (editor, "Advanced");
    if (advanced == nullptr)
        return 1;

    bool ok = writePng (editor, directory.getChildFile ("editor-simple.png"));
    advanced->setToggleState (true, juce::sendNotificationSync);
    ok = writePng (editor, directory.getChildFile ("editor-advanced.png")) && ok;

    if (auto* limits = editor.getConstrainer())
    {
        editor.setSize (limits->getMinimumWidth(), limits->getMinimumHeight());
        ok = writePng (editor, directory.getChildFile ("editor-advanced-small.png")) && ok;
    }

    // The offer, in the simple view at the size chosen.
    advanced->setToggleState (false, juce::sendNotificationSync);
    editor.setSize (chosenSize.getWidth(), chosenSize.getHeight());
    editor.timerCallback();
    ok = listenToNotes (processor, editor) && writePng (editor, directory.getChildFile ("editor-listen.png")) && ok;

    if (! ok)
        std::cerr << "could not write the pictures into " << directory.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
