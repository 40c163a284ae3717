// Writes the editor as a user sees it on first opening, in both views:
//   QuillaroEditorSnapshot <output directory> [width height]
// giving editor-simple.png and editor-advanced.png, and editor-advanced-small.png, the
// advanced view at the smallest window size, where the texts are tightest. Needs no display.

#include "editor/QuillaroAudioProcessorEditor.h"
#include "processor/QuillaroAudioProcessor.h"
#include "update/UpdateCheckJobs.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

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

    if (! ok)
        std::cerr << "could not write the pictures into " << directory.getFullPathName() << "\n";
    return ok ? 0 : 1;
}
