/*
 * Ties one parameter to one slider, button or combo box, in both directions. A change of the
 * parameter reaches the control through show, at once when it arrives on the message thread, else
 * at the next timer poll. A change made at the control comes in through its listener callback and
 * goes to the parameter through setIfChanged. While show writes to the control, ignoreCallbacks
 * keeps that write from going back to the parameter as an edit.
 */
#include "editor/MessageThreadAttachment.h"

namespace quillaro
{
namespace
{
// The parameter's range with other ends, as a knob asks for when its own ends move.
juce::NormalisableRange<float> withEnds (juce::NormalisableRange<float> range, double start, double end)
{
    // Works on a copy, so the parameter's own range stays as it is; skew, interval and any mapping
    // functions carry over.
    range.start = (float) start;
    range.end = (float) end;
    return range;
}
} // namespace

MessageThreadAttachment::MessageThreadAttachment (juce::RangedAudioParameter& p, juce::UndoManager* um)
    : parameter (p), undoManager (um)
{
}

MessageThreadAttachment::MessageThreadAttachment (juce::RangedAudioParameter& p, juce::Slider& s, juce::UndoManager* um)
    : MessageThreadAttachment (p, um)
{
    slider = &s;
    // These functions hold the parameter by reference, so it must outlive the slider's use of
    // them.
    s.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    s.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    s.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The knob maps and snaps its values as the parameter does, in single precision.
    const auto range = p.getNormalisableRange();
    juce::NormalisableRange<double> knobRange {
        (double) range.start, (double) range.end,
        [range] (double start, double end, double normalised)
        { return (double) withEnds (range, start, end).convertFrom0to1 ((float) normalised); },
        [range] (double start, double end, double value) { return (double) withEnds (range, start, end).convertTo0to1 ((float) value); },
        [range] (double start, double end, double value)
        { return (double) withEnds (range, start, end).snapToLegalValue ((float) value); }
    };
    // The functions above do the mapping; that constructor leaves these three at their defaults,
    // so they are copied for whatever reads them from the range.
    knobRange.interval = range.interval;
    knobRange.skew = range.skew;
    knobRange.symmetricSkew = range.symmetricSkew;
    s.setNormalisableRange (knobRange);

    // Needs the range set first, or the slider would clamp the value to its former ends.
    start();
    // setValue notifies nobody when the slider already stands at the value, so the slider's own
    // hook is run here in any case.
    s.valueChanged();
    s.addListener (this);
}

MessageThreadAttachment::MessageThreadAttachment (juce::RangedAudioParameter& p, juce::Button& b, juce::UndoManager* um)
    : MessageThreadAttachment (p, um)
{
    button = &b;
    start();
    b.addListener (this);
}

MessageThreadAttachment::MessageThreadAttachment (juce::RangedAudioParameter& p, juce::ComboBox& c, juce::UndoManager* um)
    : MessageThreadAttachment (p, um)
{
    comboBox = &c;
    start();
    c.addListener (this);
}

void MessageThreadAttachment::start()
{
    // Shown before listening: a change that slips in between differs from shown, and the first
    // poll picks it up.
    show (parameter.getValue());
    parameter.addListener (this);
    startTimerHz (pollsPerSecond);
}

MessageThreadAttachment::~MessageThreadAttachment()
{
    // After this no thread calls in: the parameter calls its listeners under the lock
    // that removing one takes.
    parameter.removeListener (this);
    stopTimer();
    if (slider != nullptr)
        slider->removeListener (this);
    if (button != nullptr)
        button->removeListener (this);
    if (comboBox != nullptr)
        comboBox->removeListener (this);
}

void MessageThreadAttachment::parameterValueChanged (int, float newValue)
{
    // On the audio thread (or any other) only this comparison: the timer shows the change.
    if (juce::Thread::getCurrentThreadId() != messageThread)
        return;
    show (newValue);
}

void MessageThreadAttachment::timerCallback()
{
    const auto value = parameter.getValue();
    if (! juce::exactlyEqual (value, shown))
        show (value);
}

void MessageThreadAttachment::show (float normalised)
{
    // Kept as the parameter gave it, not as converted below, so that the timer's exact comparison
    // comes to rest.
    shown = normalised;
    const auto plain = parameter.convertFrom0to1 (normalised);
    // The notifications below must be synchronous: a later one would arrive with the flag restored
    // and pass for the user's edit.
    const juce::ScopedValueSetter<bool> showing (ignoreCallbacks, true);

    if (slider != nullptr)
        slider->setValue (plain, juce::sendNotificationSync);
    if (button != nullptr)
        button->setToggleState (plain >= 0.5f, juce::sendNotificationSync);
    if (comboBox != nullptr)
    {
        // Item i is the choice whose index is i, spread evenly over the normalised range.
        const auto index = juce::roundToInt (parameter.convertTo0to1 (plain) * (float) (comboBox->getNumItems() - 1));
        // With five items, a normalised 0.75 gives 0.75 * 4 = index 3.
        if (index != comboBox->getSelectedItemIndex())
            comboBox->setSelectedItemIndex (index, juce::sendNotificationSync);
    }
}

void MessageThreadAttachment::beginGesture()
{
    // A new transaction keeps this gesture's undo step apart from the one before.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    parameter.beginChangeGesture();
}

void MessageThreadAttachment::setIfChanged (float plain, bool completeGesture)
{
    // Compared in normalised form and only approximately, so that rounding in the conversions
    // doesn't send a change or open an empty gesture.
    const auto normalised = parameter.convertTo0to1 (plain);
    if (juce::approximatelyEqual (parameter.getValue(), normalised))
        return;
    if (completeGesture)
        beginGesture();
    parameter.setValueNotifyingHost (normalised);
    if (completeGesture)
        parameter.endChangeGesture();
}

void MessageThreadAttachment::sliderValueChanged (juce::Slider*)
{
    // A drag sends many values, so no gesture is opened and closed around each one.
    if (! ignoreCallbacks)
        setIfChanged ((float) slider->getValue(), false);
}

void MessageThreadAttachment::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        setIfChanged (button->getToggleState() ? 1.0f : 0.0f, true);
}

void MessageThreadAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const auto items = comboBox->getNumItems();
    // The inverse of the mapping in show: index 3 of five items gives 3 / 4 = 0.75. A single item
    // would divide by zero, so it gives 0.
    const auto normalised = items > 1 ? (float) comboBox->getSelectedItemIndex() / (float) (items - 1) : 0.0f;
    setIfChanged (parameter.convertFrom0to1 (normalised), true);
}
} // namespace quillaro
