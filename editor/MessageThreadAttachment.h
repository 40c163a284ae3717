#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace quillaro
{
// Connects one of the window's controls (a knob, a toggle or a choice box) to one
// parameter, as the framework's parameter attachments do, but does all its work on the
// message thread.
//
// A host's automation changes the parameters on its audio thread: the VST3 wrapper sets
// each one as it reads a block's parameter changes. The framework's attachment answers a
// change on any other thread than the message thread by posting a message, which locks
// the message queue, may grow it and writes to its pipe, all on the audio thread. This
// one, called there, compares two thread ids and returns; a timer on the message thread
// then reads the parameter's value (an atomic) and shows what changed. A change made on
// the message thread (a restored state, the host's own edit) shows at once, as before.
//
// The user's side is the framework's: a knob's drag is one gesture, a click on a toggle
// or a choice is a complete one, each a new undo transaction when an undo manager is given.
class MessageThreadAttachment final : private juce::AudioProcessorParameter::Listener,
                                      private juce::Timer,
                                      private juce::Slider::Listener,
                                      private juce::Button::Listener,
                                      private juce::ComboBox::Listener
{
public:
    MessageThreadAttachment (juce::RangedAudioParameter&, juce::Slider&, juce::UndoManager* = nullptr);
    MessageThreadAttachment (juce::RangedAudioParameter&, juce::Button&, juce::UndoManager* = nullptr);
    MessageThreadAttachment (juce::RangedAudioParameter&, juce::ComboBox&, juce::UndoManager* = nullptr);
    ~MessageThreadAttachment() override;

    // How often the timer looks for changes made on other threads: a knob follows an
    // automation lane as smoothly as a screen redraws it.
    static constexpr int pollsPerSecond = 30;

private:
    MessageThreadAttachment (juce::RangedAudioParameter&, juce::UndoManager*);
    // Shows the parameter's value and starts following it.
    void start();

    // Shows a normalised value on the control, without sending it back.
    void show (float normalised);

    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { parameter.endChangeGesture(); }
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

    void beginGesture();
    // Sets the parameter from a plain value, only if that changes it.
    void setIfChanged (float plain, bool completeGesture);

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* const undoManager;
    juce::Slider* slider = nullptr;
    juce::Button* button = nullptr;
    juce::ComboBox* comboBox = nullptr;

    // The thread that made the window; the only one on which this does anything.
    const juce::Thread::ThreadID messageThread = juce::Thread::getCurrentThreadId();
    float shown = 0.0f;           // the normalised value the control shows
    bool ignoreCallbacks = false; // while showing a value, so that it is not sent back

    JUCE_DECLARE_NON_COPYABLE (MessageThreadAttachment)
};
} // namespace quillaro
