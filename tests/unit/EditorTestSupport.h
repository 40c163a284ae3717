#pragma once

#include "editor/QuillaroAudioProcessorEditor.h"
#include "processor/QuillaroAudioProcessor.h"
#include "editor/ListenButton.h"
#include "editor/UpdateBadgeComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace quillaro
{
// Finds the editor's children the way a user sees them: knobs by their caption name,
// labels and buttons by their text. Fails the test when a child is missing.
namespace editor_test
{
template <typename ComponentType, typename Predicate>
ComponentType* findChild (juce::Component& parent, Predicate&& matches)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            if (matches (*typed))
                return typed;

    return nullptr;
}

template <typename ComponentType, typename Predicate>
ComponentType& requireChild (juce::Component& parent, Predicate&& matches, const juce::String& what)
{
    if (auto* found = findChild<ComponentType> (parent, matches))
        return *found;
    throw std::runtime_error (("no " + what).toStdString());
}

inline juce::Slider& knob (juce::Component& editor, const juce::String& caption)
{
    return requireChild<juce::Slider> (
        editor, [&] (juce::Slider& s) { return s.getName() == caption; }, "knob named " + caption);
}

inline juce::Label& label (juce::Component& editor, const juce::String& text)
{
    return requireChild<juce::Label> (
        editor, [&] (juce::Label& l) { return l.getText() == text; }, "label reading " + text);
}

inline juce::Label& labelStartingWith (juce::Component& editor, const juce::String& prefix)
{
    return requireChild<juce::Label> (
        editor, [&] (juce::Label& l) { return l.getText().startsWith (prefix); }, "label starting with " + prefix);
}

inline juce::ToggleButton& toggle (juce::Component& editor, const juce::String& text)
{
    return requireChild<juce::ToggleButton> (
        editor, [&] (juce::ToggleButton& b) { return b.getButtonText() == text; }, "toggle reading " + text);
}

inline juce::ComboBox& comboBox (juce::Component& editor, const juce::String& name)
{
    return requireChild<juce::ComboBox> (
        editor, [&] (juce::ComboBox& c) { return c.getName() == name; }, "combo box named " + name);
}

inline juce::HyperlinkButton& titleLink (juce::Component& editor)
{
    return requireChild<juce::HyperlinkButton> (
        editor, [] (juce::HyperlinkButton&) { return true; }, "title link");
}

inline ListenButton& listenButton (juce::Component& editor)
{
    return requireChild<ListenButton> (
        editor, [] (ListenButton&) { return true; }, "Listen button");
}

inline UpdateBadgeComponent& badge (juce::Component& editor)
{
    return requireChild<UpdateBadgeComponent> (
        editor, [] (UpdateBadgeComponent&) { return true; }, "update badge");
}

// The text a knob's text box currently displays (the box is the slider's own Label child).
inline juce::String textBoxText (juce::Slider& slider)
{
    auto* box = findChild<juce::Label> (slider, [] (juce::Label&) { return true; });
    return box != nullptr ? box->getText() : juce::String ("<no text box>");
}

// A knob's text box or a combo box's text, which JUCE makes the control's only child label.
inline juce::Label& textBox (juce::Component& control)
{
    return requireChild<juce::Label> (
        control, [] (juce::Label&) { return true; }, "text box in " + control.getName());
}

// The glyphs that a label's look and feel lays out for a text: the call with which
// JUCE's default look and feel (LookAndFeel_V2::drawLabel) paints every label.
inline juce::GlyphArrangement drawnGlyphs (juce::Label& label, const juce::String& text)
{
    auto& lookAndFeel = label.getLookAndFeel();
    const auto font = lookAndFeel.getLabelFont (label);
    const auto area = lookAndFeel.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                          label.getJustificationType(), juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    return glyphs;
}

inline void setParameter (QuillaroAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// A processor with one open editor, as the host holds them.
struct EditorFixture : ::testing::Test
{
    QuillaroAudioProcessor processor;
    std::unique_ptr<QuillaroAudioProcessorEditor> editor { new QuillaroAudioProcessorEditor (processor, nullptr) };

    void switchAdvanced (bool on) { toggle (*editor, "Advanced").setToggleState (on, juce::sendNotificationSync); }
};
} // namespace editor_test
} // namespace quillaro
