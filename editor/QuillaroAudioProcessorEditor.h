#pragma once

#include "processor/QuillaroAudioProcessor.h"
#include "editor/ListenButton.h"
#include "editor/MessageThreadAttachment.h"
#include "editor/QuillaroLookAndFeel.h"
#include "editor/UpdateBadgeComponent.h"
#include "update/UpdateCheckJobs.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace quillaro
{
// The plug-in window: title link, usage hint, eleven knobs, two toggles, the Motion and
// Space selectors and the distance readout, in a simple and an advanced view.
class QuillaroAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    // startCheck asks, once, whether a newer version is published: the plug-in passes
    // the release check, tests a check of their own, pictures none.
    QuillaroAudioProcessorEditor (QuillaroAudioProcessor&, UpdateCheckJobs::StartCheck startCheck);
    ~QuillaroAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Refreshes the readout, 20 times a second.
    void timerCallback() override;

private:
    using RowCell = std::pair<juce::Slider*, juce::Label*>;

    void setupControlLabel (juce::Label& label, const juce::String& text);
    void setupChoiceBox (juce::ComboBox& box, juce::Label& caption, const ParameterInfo& parameter);
    void setupKnob (juce::Slider& slider, const juce::String& suffix);
    void updateAdvancedVisibility();
    void layoutRow (juce::Rectangle<int> row, std::initializer_list<RowCell> cells, int captionHeight, int cellInset);

    // Finds, once, the widest text that each knob and the readout can show.
    void findWidestTexts();
    // Gives the knobs' text boxes and the readout the largest fonts at which those
    // widest texts fit the current layout.
    void fitTexts (float readoutFontHeight);

    // Asks the maker's site once, in the background, whether a newer version exists.
    void startUpdateCheck();
    // Shows or hides the badge with a check's answer, on the message thread; an
    // answer for a window that has been closed meanwhile is dropped.
    static void applyUpdateResult (juce::Component::SafePointer<QuillaroAudioProcessorEditor> editor, bool newer);

    // Listen: idle, listening, offering an estimate or saying it cannot tell. A click
    // starts, cancels, or takes the offer as Base Distance in one host gesture.
    void listenClicked();
    void startListening();
    void stopListening();
    void showHeard (const InputListener::Estimate& estimate);
    // An answer reaches only the window and the listening that asked for it.
    static void applyHeard (juce::Component::SafePointer<QuillaroAudioProcessorEditor> editor, int session,
                            InputListener::Estimate estimate);

    QuillaroAudioProcessor& quillaroProcessor;
    UpdateCheckJobs::StartCheck startCheckFunction;

    // The look and the carried typeface of every text; before the controls, so that it
    // outlives them.
    juce::SharedResourcePointer<QuillaroLookAndFeel> lookAndFeel;

    juce::HyperlinkButton titleLink;
    UpdateBadgeComponent updateBadge;
    juce::Label helpLabel;
    juce::Label readoutLabel;

    juce::Label moveLabel, baseLabel, focusLabel, airLabel, roomLabel, detailLabel, transientLabel, densityLabel, characterLabel,
        deReverbLabel, outputLabel;

    juce::Slider moveSlider, baseSlider, focusSlider, airSlider, roomSlider, detailSlider, characterSlider, deReverbSlider,
        transientSlider, densitySlider, outputSlider;

    juce::ToggleButton autoGainToggle { parameterInfo (ParameterIndex::autoGain).caption };
    // Sync to Picture: a choice for the whole session, beside the readout in the simple
    // view and at the foot of the left column in the advanced one.
    juce::ToggleButton syncToggle { parameterInfo (ParameterIndex::sync).caption };
    juce::ToggleButton advancedToggle { "Advanced" };

    // How the sound follows a change of setting; it matters as soon as Move is
    // automated, so it stands in the top row of both views.
    juce::Label motionLabel;
    juce::ComboBox motionBox;

    // Where the source is heard: the first choice a user makes, so both views show it,
    // beside Move in the simple one and under Listen in the advanced one.
    juce::Label spaceLabel;
    juce::ComboBox spaceBox;

    bool showAdvanced = false;

    ListenButton listenButton;
    bool listeningHere = false;
    int listenSession = 0;
    InputListener::Estimate offered; // the estimate the button offers, when ok()

    // The widest texts found by findWidestTexts: per knob other than Move; Move's target
    // part and difference part; the readout's two lines.
    std::vector<std::pair<juce::Slider*, juce::String>> widestKnobTexts;
    juce::String widestMoveTarget, widestMoveDifference;
    juce::StringArray widestReadoutLines;
    juce::String widestListenText;

    // Declared after the controls so they are destroyed before them. Never the
    // framework's attachments: those post a message from the audio thread whenever the
    // host automates a parameter there.
    static constexpr size_t numKnobs = 11;
    std::unique_ptr<MessageThreadAttachment> knobAttachments[numKnobs];
    std::unique_ptr<MessageThreadAttachment> autoGainAttachment, syncAttachment;
    std::unique_ptr<MessageThreadAttachment> motionAttachment, spaceAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillaroAudioProcessorEditor)
};
} // namespace quillaro
