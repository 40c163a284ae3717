/*
 * Builds the plug-in's window, ties its controls to the processor's parameters and lays them out
 * in a simple or an advanced arrangement. The constructor sets up the controls, then their
 * attachments, then the knobs' own texts, and measures the widest texts before the window gets a
 * size, because resized() ends by fitting fonts to those measurements. A timer polls the processor
 * for the distance readout. Answers from listening and from the update check are posted to the
 * message thread with a weak pointer to the window, and are checked there before anything is
 * shown.
 */
#include "editor/QuillaroAudioProcessorEditor.h"

#include "dsp/Space.h"
#include "editor/QuillaroLookAndFeel.h"
#include "editor/TextFit.h"
#include "editor/ValueTexts.h"
#include "editor/WidestText.h"
#include "processor/ParameterIds.h"
#include "processor/SpaceReach.h"
#include "update/SiteAddresses.h"
#include "update/UpdateCheckJobs.h"

#include <cmath>
#include <limits>

namespace quillaro
{
namespace
{
const auto whitesmoke = juce::Colours::whitesmoke;
const juce::Colour textBoxBackground (16, 20, 25);
const juce::Colour valueArc (248, 185, 122);
const juce::Colour knobTrack (57, 70, 84);

// Fonts of the typeface the window carries, from the look every open window shares.
juce::Font boldFont (float height) { return juce::SharedResourcePointer<QuillaroLookAndFeel>()->font (height, true); }

juce::Font plainFont (float height) { return juce::SharedResourcePointer<QuillaroLookAndFeel>()->font (height, false); }

// Everything in the layout that changes with the window's size class.
struct LayoutMetrics
{
    // The three tables below fill these fields by position, so a field added or moved here must be
    // added or moved in each of them too.
    float titleFont, helpFont, captionFont, readoutFont;
    // titleRowHeight is cut out of headerHeight and the help line gets the rest: 72 - 38 = 34 px
    // in the large class. advancedReadoutHeight covers the readout and the Sync toggle under it,
    // so the readout itself gets 60 - 24 = 36 px there.
    int headerHeight, titleRowHeight, captionHeight, advancedReadoutHeight;
    // titleMargin widens the title link past its text to make room for the badge, so it must stay
    // larger than badgeSize: 18 against 10 leaves about 8 px between text and dot.
    int textBoxWidth, textBoxHeight, cellInset, titleMargin, badgeSize;
    // A fraction, not pixels: the part of the body's width that the left column takes in the
    // advanced layout.
    float leftShare;
    int gap, knobSpacer;
    int motionCaptionWidth, motionBoxWidth;
    int spaceCaptionWidth, spaceBoxWidth; // the box room for the longest name, "Reflections Only"
};

// clang-format off
constexpr LayoutMetrics largeMetrics { 30.0f, 14.0f, 14.0f, 14.5f, 72, 38, 22, 60, 90, 24, 4, 18, 10, 0.32f, 8, 10, 64, 124, 58, 164 };
constexpr LayoutMetrics mediumMetrics { 27.0f, 13.0f, 12.5f, 13.0f, 62, 34, 20, 54, 76, 20, 4, 18, 10, 0.29f, 4, 6, 60, 116, 54, 156 };
constexpr LayoutMetrics smallMetrics { 24.0f, 12.0f, 11.5f, 11.5f, 56, 30, 18, 48, 68, 18, 2, 14, 8, 0.29f, 4, 6, 56, 108, 50, 148 };
// clang-format on

// The top row's controls: one height, and the space between neighbours.
constexpr int topRowY = 20, topRowHeight = 28, topRowGap = 8;

// Both dimensions must exceed a class's limits, so the tighter one decides: 860 x 440 is large,
// 860 x 400 is medium, and 1200 x 380 is small because 380 is not above 380. The references
// returned are to constants and may be kept.
const LayoutMetrics& metricsFor (int width, int height)
{
    if (width > 760 && height > 420)
        return largeMetrics;
    if (width > 680 && height > 380)
        return mediumMetrics;
    return smallMetrics;
}

// The Listen button: somewhat wider than a value box, for "Listening…" and "Use 0.25 m".
int listenWidthFor (const LayoutMetrics& m) { return m.textBoxWidth + 24; }

// A toggle's width for its text: the framework draws a tick of 1.1 times its font's height
// (the font at most 15 px and three quarters of the toggle's height), then the text 10 px on.
int toggleWidthFor (const juce::String& text, int height)
{
    // At a height of 24 three quarters is 18, so the cap of 15 applies and the tick and its gap
    // take 15 * 1.1 + 10 = 26.5 px before the text. At 18 the font is 13.5 and they take 24.85 px.
    const auto fontHeight = juce::jmin (15.0f, static_cast<float> (height) * 0.75f);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (plainFont (fontHeight), text, 0.0f, 0.0f);
    return static_cast<int> (std::ceil (fontHeight * 1.1f + 10.0f + glyphs.getBoundingBox (0, -1, true).getWidth())) + 4;
}

// Callers also pass a side of 0 to get the area's centre as an empty rectangle, which
// withSizeKeepingCentre() then grows to a width and height that differ.
juce::Rectangle<int> squareCentredIn (juce::Rectangle<int> area, int side)
{
    return juce::Rectangle<int> (side, side).withCentre (area.getCentre());
}

// The knobs' value texts in every size class, before any shrinking: a label's own default.
constexpr float valueFontHeight = 15.0f;

// A text box keeps two pixels a side and nothing above or below, so that a Move text
// broken onto two lines still fits the smallest box.
const juce::BorderSize<int> valueTextBorder { 0, 2, 0, 2 };

// JUCE offers a slider's text box, and a combo box's text, only as the control's child label.
juce::Label* textBoxOf (juce::Component& control)
{
    // Look the label up again after each setTextBoxStyle(): a slider replaces its label when the
    // style changes, so a pointer kept from before would dangle. The result is null when the
    // control has no label, and callers test for that.
    for (auto* child : control.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

// Every value of a knob's range at its step, lowest first.
template <typename Visit>
void forEachStep (const juce::Slider& slider, Visit&& visit)
{
    // A step count rounded to the nearest integer keeps the last step when the division lands just
    // below a whole number, and multiplying avoids the drift of repeated adding. A range of 0 to 1
    // at 0.1 gives 11 visits, both ends included. Without an interval, only the lowest value is
    // visited.
    const auto lowest = slider.getMinimum();
    const auto highest = slider.getMaximum();
    const auto interval = slider.getInterval();
    const auto steps = interval > 0.0 ? juce::roundToInt ((highest - lowest) / interval) : 0;

    for (int step = 0; step <= steps; ++step)
        visit (juce::jmin (lowest + step * interval, highest));
}
} // namespace

// The order of the blocks matters: the choice boxes need their items before an attachment can
// select one, the attachments install texts that are replaced further down, and the window's size
// comes last. startCheck may be empty, in which case no update check is started.
QuillaroAudioProcessorEditor::QuillaroAudioProcessorEditor (QuillaroAudioProcessor& p, UpdateCheckJobs::StartCheck startCheck)
    : juce::AudioProcessorEditor (p), quillaroProcessor (p), startCheckFunction (std::move (startCheck))
{
    setLookAndFeel (&lookAndFeel.get());

    titleLink.setButtonText (quillaroProcessor.getName());
    titleLink.setURL (juce::URL (releaseNotesUrl()));
    titleLink.setJustificationType (juce::Justification::centredLeft);
    titleLink.setColour (juce::HyperlinkButton::textColourId, whitesmoke.withAlpha (0.98f));
    titleLink.setTooltip ("Open release notes");
    addAndMakeVisible (titleLink);

    // Clicks on the dot must still reach the link underneath it.
    updateBadge.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (updateBadge);
    // Hidden until applyUpdateResult() hears of a newer release; addAndMakeVisible() has just made
    // it visible.
    updateBadge.setVisible (false);

    helpLabel.setText ("Set the estimated source distance as Base Distance, then adjust the target distance with Move.",
                       juce::dontSendNotification);
    helpLabel.setJustificationType (juce::Justification::centredLeft);
    helpLabel.setColour (juce::Label::textColourId, whitesmoke.withAlpha (0.88f));
    addAndMakeVisible (helpLabel);

    readoutLabel.setJustificationType (juce::Justification::centred);
    readoutLabel.setFont (boldFont (14.5f));
    addAndMakeVisible (readoutLabel);

    struct Knob
    {
        ParameterIndex parameter;
        juce::Slider* slider;
        juce::Label* label;
        const char* suffix;
    };

    // A row's position is also its index in knobAttachments, and its parameter supplies the
    // caption, the component's name and the attachment. The suffix is appended to whatever text
    // the slider produces, so it stays empty for knobs whose text functions are set below.
    const Knob knobs[] {
        { ParameterIndex::move, &moveSlider, &moveLabel, "" },
        { ParameterIndex::baseDistance, &baseSlider, &baseLabel, " m" },
        { ParameterIndex::focus, &focusSlider, &focusLabel, "" },
        { ParameterIndex::air, &airSlider, &airLabel, "" },
        { ParameterIndex::room, &roomSlider, &roomLabel, "" },
        { ParameterIndex::detail, &detailSlider, &detailLabel, "" },
        { ParameterIndex::roomCharacter, &characterSlider, &characterLabel, "" },
        { ParameterIndex::deReverb, &deReverbSlider, &deReverbLabel, "" },
        { ParameterIndex::transient, &transientSlider, &transientLabel, "" },
        { ParameterIndex::density, &densitySlider, &densityLabel, "" },
        { ParameterIndex::output, &outputSlider, &outputLabel, " dB" },
    };
    static_assert (std::size (knobs) == numKnobs);

    for (const auto& knob : knobs)
        setupControlLabel (*knob.label, parameterInfo (knob.parameter).caption);
    for (const auto& knob : knobs)
        setupKnob (*knob.slider, knob.suffix);
    for (const auto& knob : knobs)
        knob.slider->setName (parameterInfo (knob.parameter).caption);
    for (const auto& knob : knobs)
        addAndMakeVisible (*knob.slider);

    for (auto* toggle : { &autoGainToggle, &syncToggle })
    {
        toggle->setColour (juce::ToggleButton::textColourId, whitesmoke.withAlpha (0.95f));
        addAndMakeVisible (*toggle);
    }
    syncToggle.setTooltip ("Leave out the arrival delay, so the sound stays on the picture");

    advancedToggle.setToggleState (false, juce::dontSendNotification);
    // The flag is set first because both calls read it: one shows or hides the advanced controls,
    // the other chooses the layout. Calling resized() directly is needed since the window's size
    // has not changed.
    advancedToggle.onClick = [this]
    {
        showAdvanced = advancedToggle.getToggleState();
        updateAdvancedVisibility();
        resized();
    };
    addAndMakeVisible (advancedToggle);

    listenButton.setText (listenIdleText());
    listenButton.setTooltip ("Hear the input and suggest Base Distance");
    listenButton.onClick = [this] { listenClicked(); };
    addAndMakeVisible (listenButton);

    const auto& motion = parameterInfo (ParameterIndex::motion);
    setupChoiceBox (motionBox, motionLabel, motion);
    motionLabel.setJustificationType (juce::Justification::centredRight);
    const auto& space = parameterInfo (ParameterIndex::space);
    setupChoiceBox (spaceBox, spaceLabel, space);

    auto& state = quillaroProcessor.parameters;
    // The control's type selects the attachment's constructor: slider, button or combo box. The
    // parameter is dereferenced without a test, so each index used here must have its id
    // registered in the processor's parameter tree.
    const auto attach = [&state] (ParameterIndex index, auto& control)
    {
        return std::make_unique<MessageThreadAttachment> (*state.getParameter (parameterInfo (index).id), control, state.undoManager);
    };
    for (size_t i = 0; i < std::size (knobs); ++i)
        knobAttachments[i] = attach (knobs[i].parameter, *knobs[i].slider);
    autoGainAttachment = attach (ParameterIndex::autoGain, autoGainToggle);
    syncAttachment = attach (ParameterIndex::sync, syncToggle);
    // The items are the choice's names in its order, so item i + 1 is the choice i.
    motionAttachment = attach (ParameterIndex::motion, motionBox);
    spaceAttachment = attach (ParameterIndex::space, spaceBox);

    updateAdvancedVisibility();
    startUpdateCheck();

    // Move's text is a target followed by a difference, not one number to type over. This has to
    // follow setupKnob(), which makes the box editable; resized() then carries the setting over
    // each time it restyles the box.
    moveSlider.setTextBoxIsEditable (false);

    // The attachments have just installed the parameters' own texts; these replace them.
    moveSlider.textFromValueFunction = [this] (double value)
    { return moveTargetText (value, quillaroProcessor.getSourceMetres()); };
    // Base Distance and Output are left out of these replacements, so they keep the parameter's
    // own text with the suffix from the table.
    focusSlider.textFromValueFunction = focusText;
    airSlider.textFromValueFunction = airText;
    roomSlider.textFromValueFunction = roomText;
    detailSlider.textFromValueFunction = detailText;
    characterSlider.textFromValueFunction = characterText;
    deReverbSlider.textFromValueFunction = deReverbText;
    transientSlider.textFromValueFunction = transientText;
    densitySlider.textFromValueFunction = densityText;

    // A slider only re-renders its text when its value moves, so without this the boxes
    // would keep the parameters' plain numbers until first touched.
    for (auto* slider : { &moveSlider, &focusSlider, &airSlider, &roomSlider, &detailSlider, &characterSlider, &deReverbSlider,
                          &transientSlider, &densitySlider })
        slider->updateText();

    // Twenty times a second, or every 50 ms, timerCallback() refreshes the readout, which stays
    // empty until the first tick.
    startTimerHz (20);

    // Must run after the text functions and suffixes are in place, since it measures what they
    // return, and before the size calls below, since these lead to resized() and on to fitTexts().
    findWidestTexts();

    setResizable (true, true);
    // The smallest size, 640 x 360, uses the small metrics; the opening size of 860 x 440 uses the
    // large ones.
    setResizeLimits (640, 360, 1200, 700);
    setSize (860, 440);
}

QuillaroAudioProcessorEditor::~QuillaroAudioProcessorEditor()
{
    // Joins the listening thread: no answer is posted after this, and one already posted
    // finds the window gone.
    stopListening();
    // JUCE requires that no component still refers to a look when that look is deleted, and this
    // window may hold the last share of it.
    setLookAndFeel (nullptr);
}

// One button with three uses: it starts listening, takes the distance on offer, or stops. What
// counts is the text the press landed on, because a new estimate can change the button between the
// press and this call.
void QuillaroAudioProcessorEditor::listenClicked()
{
    const auto clicked = listenButton.getTextClicked();
    if (! listeningHere)
    {
        startListening();
        return;
    }
    // Any text other than the three fixed ones is an offer. If the user pressed "Use 0.25 m" and
    // the estimate has since become 0.30 m, the texts differ and nothing is set; the same holds if
    // the latest estimate failed. A press on the listening or cannot-tell text goes straight on to
    // stopListening().
    const auto pressedOnOffer = clicked != listenIdleText() && clicked != listeningText() && clicked != listenCannotTellText();
    if (pressedOnOffer && ! (offered.ok() && clicked == listenOfferText (offered.metres)))
        return; // pressed on an earlier offer: the new one stays for the user to read
    if (pressedOnOffer)
    {
        // The value offered is the one shown, to the parameter's step.
        const auto metres = heardMetresText (offered.metres).getFloatValue();
        if (auto* base = quillaroProcessor.parameters.getParameter (ParameterIds::initialDistance))
        {
            // The begin and end calls make this one complete gesture for the host, as a drag of
            // the knob would be. The setter takes a normalised value, hence the conversion from
            // metres. The knob follows through its attachment, which listens to the parameter.
            base->beginChangeGesture();
            base->setValueNotifyingHost (base->convertTo0to1 (metres));
            base->endChangeGesture();
        }
    }
    // Taking an offer ends the session too, so a later estimate cannot replace the button's text
    // after the distance has been set.
    stopListening();
}

void QuillaroAudioProcessorEditor::startListening()
{
    offered = {};
    // Numbered before start() because the callback carries the number with it, and an answer is
    // accepted only while that number is still current.
    const auto session = ++listenSession;
    // The callback does no work on the window itself; it copies the estimate into a message for
    // applyHeard(). If start() returns false, listeningHere stays false, the button keeps its idle
    // text and the next click tries again.
    listeningHere = quillaroProcessor.getInputListener().start (
        [editor = juce::Component::SafePointer<QuillaroAudioProcessorEditor> (this), session] (const InputListener::Estimate& e)
        { juce::MessageManager::callAsync ([editor, session, e] { applyHeard (editor, session, e); }); });
    listenButton.setText (listeningHere ? listeningText() : listenIdleText());
    listenButton.setTooltip (listeningHere ? "Listening to the input: click to stop" : "Hear the input and suggest Base Distance");
}

// Does nothing unless this window started the session, so closing a window that is not listening
// leaves the processor's listener alone. That also makes it harmless to call from the destructor
// in any state.
void QuillaroAudioProcessorEditor::stopListening()
{
    if (! listeningHere)
        return;
    quillaroProcessor.getInputListener().stop();
    listeningHere = false;
    // Outdates answers still in the message queue, even if listening starts again before they are
    // delivered. With session 5 running, stopping makes the counter 6 and the next start makes it
    // 7, so a late answer numbered 5 is dropped.
    ++listenSession;
    offered = {};
    listenButton.setText (listenIdleText());
    listenButton.setTooltip ("Hear the input and suggest Base Distance");
}

// Runs on the message thread, some time after the estimate was posted. The checks are made here
// and not when posting because the window may have closed, or the session ended, in between.
void QuillaroAudioProcessorEditor::applyHeard (juce::Component::SafePointer<QuillaroAudioProcessorEditor> editor, int session,
                                               InputListener::Estimate estimate)
{
    if (editor == nullptr || ! editor->listeningHere || editor->listenSession != session)
        return;
    editor->showHeard (estimate);
}

void QuillaroAudioProcessorEditor::showHeard (const InputListener::Estimate& estimate)
{
    // Stored even when the estimate failed, so that an earlier distance can no longer be taken
    // once the button has stopped showing it. Listening goes on either way, and the next estimate
    // replaces this one.
    offered = estimate;
    if (estimate.ok())
    {
        listenButton.setText (listenOfferText (estimate.metres));
        listenButton.setTooltip ("Heard about " + heardMetresText (estimate.metres) + " m (" + heardMetresText (estimate.lowMetres)
                                 + " to " + heardMetresText (estimate.highMetres) + " m): click to set Base Distance");
    }
    else
    {
        listenButton.setText (listenCannotTellText());
        listenButton.setTooltip (juce::String ("Cannot tell yet: ") + estimate.reason() + ". Still listening; click to stop");
    }
}

// The font and justification are starting values: resizing sets the font for the size class, and
// the Motion and Space captions get a justification of their own.
void QuillaroAudioProcessorEditor::setupControlLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (boldFont (14.0f));
    label.setColour (juce::Label::textColourId, whitesmoke.withAlpha (0.95f));
    addAndMakeVisible (label);
}

void QuillaroAudioProcessorEditor::setupChoiceBox (juce::ComboBox& box, juce::Label& caption, const ParameterInfo& parameter)
{
    setupControlLabel (caption, parameter.caption);
    box.setName (parameter.caption);
    // Item ids start at 1 because a combo box reserves 0 for "nothing selected".
    box.addItemList (juce::StringArray (parameter.choices, parameter.numChoices), 1);
    box.setColour (juce::ComboBox::backgroundColourId, textBoxBackground);
    box.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    box.setColour (juce::ComboBox::outlineColourId, knobTrack);
    box.setColour (juce::ComboBox::arrowColourId, valueArc);
    addAndMakeVisible (box);
}

void QuillaroAudioProcessorEditor::setupKnob (juce::Slider& slider, const juce::String& suffix)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The box's size here is provisional; resized() replaces it with the size class's own. The
    // false leaves the text editable.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 24);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, textBoxBackground);
    slider.setColour (juce::Slider::rotarySliderFillColourId, valueArc);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, knobTrack);

    if (suffix.isNotEmpty())
        slider.setTextValueSuffix (suffix);
}

// Only visibility is decided here; resized() does the placing. An advanced control added to the
// window must join the second list, or it would stay visible in the simple layout. The readout and
// the Listen button are in neither list because both layouts show them.
void QuillaroAudioProcessorEditor::updateAdvancedVisibility()
{
    for (auto* alwaysShown : std::initializer_list<juce::Component*> { &moveLabel, &baseLabel, &autoGainToggle, &baseSlider,
                                                                       &motionLabel, &motionBox, &spaceLabel, &spaceBox,
                                                                       &syncToggle })
        alwaysShown->setVisible (true);

    for (auto* advancedOnly : std::initializer_list<juce::Component*> {
             &focusLabel, &airLabel, &roomLabel, &detailLabel, &characterLabel, &deReverbLabel, &transientLabel, &densityLabel,
             &outputLabel, &focusSlider, &airSlider, &roomSlider, &detailSlider, &characterSlider, &deReverbSlider,
             &transientSlider, &densitySlider, &outputSlider })
        advancedOnly->setVisible (showAdvanced);
}

void QuillaroAudioProcessorEditor::startUpdateCheck()
{
    // The check keeps only a weak reference to this window and answers through the
    // message queue, so closing the window neither waits for it nor is disturbed by it.
    if (startCheckFunction == nullptr)
        return;
    // The answer is posted, not applied directly, because it may come on a thread that must not
    // touch components.
    startCheckFunction ([editor = juce::Component::SafePointer<QuillaroAudioProcessorEditor> (this)] (bool newer)
                        { juce::MessageManager::callAsync ([editor, newer] { applyUpdateResult (editor, newer); }); });
}

void QuillaroAudioProcessorEditor::applyUpdateResult (juce::Component::SafePointer<QuillaroAudioProcessorEditor> editor,
                                                      bool newer)
{
    // An answer that matches what the badge already shows is dropped here, which spares a layout
    // and a repaint.
    if (editor == nullptr || editor->updateBadge.isVisible() == newer)
        return;

    editor->updateBadge.setVisible (newer);
    editor->resized();
    editor->repaint();
}

void QuillaroAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    // The opaque gradient goes first, and the two faint glows are blended over it. Their positions
    // are fractions of the window, so they scale with it; the second starts left of the edge and
    // is cut off, running from about -155 to 327 px in a window 860 px wide.
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (26, 31, 37), 0.0f, 0.0f, juce::Colour (8, 10, 14), width, height, false));
    g.fillRect (getLocalBounds());

    g.setColour (juce::Colour (130, 194, 255).withAlpha (0.12f));
    g.fillEllipse (0.55f * width, 0.04f * height, 0.42f * width, 0.74f * height);

    g.setColour (juce::Colour (255, 183, 120).withAlpha (0.10f));
    g.fillEllipse (-0.18f * width, 0.26f * height, 0.56f * width, 0.68f * height);
}

// Polling on the message thread means that nothing has to notify the window when a distance
// changes. A label ignores a text equal to its current one, so idle ticks cause no repaint.
void QuillaroAudioProcessorEditor::timerCallback()
{
    const auto source = quillaroProcessor.getSourceMetres();
    const auto target = quillaroProcessor.getTargetMetres();
    const auto delta = quillaroProcessor.getMoveDeltaMetres();
    readoutLabel.setText (readoutText (source, target, delta, quillaroProcessor.getReachMetres()), juce::dontSendNotification);
}

void QuillaroAudioProcessorEditor::resized()
{
    const auto& m = metricsFor (getWidth(), getHeight());
    const auto syncWidth = toggleWidthFor (syncToggle.getButtonText(), m.textBoxHeight);

    const auto titleFont = boldFont (m.titleFont);
    titleLink.setFont (titleFont, false, juce::Justification::centredLeft);
    helpLabel.setFont (plainFont (m.helpFont));
    // Motion's caption is not in this list; fitTexts() hands it the same caption font, after its
    // bounds are set.
    for (auto* caption : { &moveLabel, &baseLabel, &focusLabel, &airLabel, &roomLabel, &detailLabel, &transientLabel,
                           &densityLabel, &characterLabel, &deReverbLabel, &outputLabel, &spaceLabel })
        caption->setFont (boldFont (m.captionFont));

    // The read-only argument repeats each slider's present state, so Move stays read-only and the
    // others stay editable. Restyling can replace the text box, which is why fitTexts() has to
    // come after this.
    for (auto* slider : { &moveSlider, &baseSlider, &focusSlider, &airSlider, &roomSlider, &detailSlider, &characterSlider,
                          &deReverbSlider, &transientSlider, &densitySlider, &outputSlider })
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, ! slider->isTextBoxEditable(), m.textBoxWidth, m.textBoxHeight);

    auto area = getLocalBounds().reduced (18);
    auto header = area.removeFromTop (m.headerHeight);
    const auto titleRow = header.removeFromTop (m.titleRowHeight);

    juce::GlyphArrangement titleGlyphs;
    titleGlyphs.addLineOfText (titleFont, titleLink.getButtonText(), 0.0f, 0.0f);
    // The link is only as wide as its text plus the margin, so the empty rest of the title row is
    // not clickable. The width is capped at the row, in case the title is longer.
    const auto titleWidth = static_cast<int> (std::ceil (titleGlyphs.getBoundingBox (0, -1, true).getWidth())) + m.titleMargin;
    titleLink.setBounds (titleRow.getX(), titleRow.getY(), juce::jmin (titleWidth, titleRow.getWidth()), titleRow.getHeight());

    const auto badge = m.badgeSize;
    updateBadge.setBounds (titleLink.getRight() - badge, titleLink.getBottom() - badge, badge, badge);
    updateBadge.toFront (false);

    helpLabel.setBounds (header);

    const auto width = getWidth();
    // The top row is anchored to the right edge and built leftwards. At a width of 860 Auto Gain
    // starts at 596, the Motion box at 596 - 8 - 124 = 464 and its caption at 464 - 4 - 64 = 396.
    autoGainToggle.setBounds (width - 264, topRowY, 120, topRowHeight);
    advancedToggle.setBounds (width - 134, topRowY, 110, topRowHeight);
    motionBox.setBounds (autoGainToggle.getX() - topRowGap - m.motionBoxWidth, topRowY, m.motionBoxWidth, topRowHeight);
    motionLabel.setBounds (motionBox.getX() - topRowGap / 2 - m.motionCaptionWidth, topRowY, m.motionCaptionWidth, topRowHeight);

    auto body = area.reduced (2, 4);

    if (! showAdvanced)
    {
        auto inner = body.reduced (20, 8);
        // The readout in the middle of its band, Sync to Picture at the band's right end.
        auto readoutBand = inner.removeFromBottom (76);
        syncToggle.setBounds (juce::Rectangle<int> (readoutBand.getRight() - syncWidth, readoutBand.getCentreY() - m.textBoxHeight / 2,
                                                    syncWidth, m.textBoxHeight));
        // Both sides are cut by the toggle's width although the toggle is only on the right, which
        // keeps the readout centred in the window.
        readoutLabel.setBounds (readoutBand.reduced (syncWidth + m.gap, 0));

        auto controls = inner.reduced (8);
        auto leftCell = controls.removeFromLeft (controls.getWidth() / 2).reduced (8);
        const auto rightCell = controls.reduced (8);

        baseLabel.setBounds (leftCell.removeFromTop (m.captionHeight));
        moveLabel.setBounds (rightCell.getX(), baseLabel.getY(), rightCell.getWidth(), m.captionHeight);
        const auto listenRow = leftCell.removeFromBottom (m.textBoxHeight);
        leftCell.removeFromBottom (m.gap);

        // One side length for both knobs, limited by the left cell, which has already given up its
        // caption and the Listen row. In an 860 x 440 window that cell is 366 x 146, so both knobs
        // are 146 px square.
        const auto side = juce::jmin (leftCell.getHeight(), leftCell.getWidth(), rightCell.getWidth());
        baseSlider.setBounds (squareCentredIn (leftCell, side));
        moveSlider.setBounds (squareCentredIn (leftCell.withX (rightCell.getX()).withWidth (rightCell.getWidth()), side));
        listenButton.setBounds (squareCentredIn (listenRow, 0).withSizeKeepingCentre (listenWidthFor (m), m.textBoxHeight));

        // Under Move, level with Listen under Base Distance: where the source will be heard
        // beside where it was recorded. Caption and box together are centred on the knob.
        const auto spaceWidth = juce::jmin (m.spaceCaptionWidth + topRowGap / 2 + m.spaceBoxWidth, rightCell.getWidth());
        auto spaceRow = juce::Rectangle<int> (spaceWidth, m.textBoxHeight)
                            .withCentre ({ moveSlider.getBounds().getCentreX(), listenRow.getCentreY() });
        // The advanced layout centres this caption above its box, so each layout has to set the
        // justification again when the user switches.
        spaceLabel.setJustificationType (juce::Justification::centredRight);
        spaceLabel.setBounds (spaceRow.removeFromLeft (m.spaceCaptionWidth));
        spaceRow.removeFromLeft (topRowGap / 2);
        spaceBox.setBounds (spaceRow);

        for (auto* hidden : { &focusSlider, &airSlider, &roomSlider, &detailSlider, &characterSlider, &deReverbSlider,
                              &transientSlider, &densitySlider, &outputSlider })
            hidden->setBounds ({});
        fitTexts (m.readoutFont);
        return;
    }

    const auto leftWidth =
        juce::jmin (body.getWidth(), static_cast<int> (std::nearbyint (static_cast<float> (body.getWidth()) * m.leftShare)));
    auto leftInner = body.removeFromLeft (leftWidth).reduced (12, 8);

    baseLabel.setBounds (leftInner.removeFromTop (m.captionHeight));
    leftInner.removeFromTop (m.gap);
    // The readout's two lines and Sync to Picture under them share the readout's height.
    const auto syncRow = leftInner.removeFromBottom (m.textBoxHeight);
    syncToggle.setBounds (
        squareCentredIn (syncRow, 0).withSizeKeepingCentre (juce::jmin (syncWidth, syncRow.getWidth()), m.textBoxHeight));
    readoutLabel.setBounds (leftInner.removeFromBottom (m.advancedReadoutHeight - m.textBoxHeight));
    leftInner.removeFromBottom (m.knobSpacer);
    // Space under Listen, its caption above it as the knobs' are: beside the box, the
    // caption would leave the longest name too little room in the narrow column.
    const auto spaceRow = leftInner.removeFromBottom (m.textBoxHeight);
    spaceBox.setBounds (
        squareCentredIn (spaceRow, 0).withSizeKeepingCentre (juce::jmin (m.spaceBoxWidth, spaceRow.getWidth()), m.textBoxHeight));
    spaceLabel.setJustificationType (juce::Justification::centred);
    spaceLabel.setBounds (leftInner.removeFromBottom (m.captionHeight));
    leftInner.removeFromBottom (m.knobSpacer);
    const auto listenRow = leftInner.removeFromBottom (m.textBoxHeight);
    leftInner.removeFromBottom (m.gap);
    listenButton.setBounds (squareCentredIn (listenRow, 0).withSizeKeepingCentre (juce::jmin (listenWidthFor (m), listenRow.getWidth()),
                                                                                   m.textBoxHeight));
    // The column is cut from both ends, and the knob takes what remains, so any row added above
    // shrinks it. At 860 x 440 the column starts 238 x 308 and 120 px of height are left, giving a
    // 120 px knob.
    baseSlider.setBounds (squareCentredIn (leftInner, juce::jmin (leftInner.getWidth(), leftInner.getHeight())));

    auto right = body.reduced (m.knobSpacer, m.gap);
    // Taking the top half off leaves the lower half in right, which the second layoutRow() call
    // uses.
    const auto topRow = right.removeFromTop (right.getHeight() / 2);

    layoutRow (topRow,
               { { &moveSlider, &moveLabel },
                 { &detailSlider, &detailLabel },
                 { &focusSlider, &focusLabel },
                 { &airSlider, &airLabel },
                 { &roomSlider, &roomLabel } },
               m.captionHeight, m.cellInset);
    layoutRow (right,
               { { &transientSlider, &transientLabel },
                 { &densitySlider, &densityLabel },
                 { &characterSlider, &characterLabel },
                 { &deReverbSlider, &deReverbLabel },
                 { &outputSlider, &outputLabel } },
               m.captionHeight, m.cellInset);
    fitTexts (m.readoutFont);
}

void QuillaroAudioProcessorEditor::layoutRow (juce::Rectangle<int> row, std::initializer_list<RowCell> cells, int captionHeight,
                                              int cellInset)
{
    // Whole-pixel cells leave a remainder unused at the right: 538 px over five cells gives 107
    // each and 3 over. The list must not be empty, as its size is the divisor.
    const auto cellWidth = row.getWidth() / static_cast<int> (cells.size());

    for (const auto& [slider, caption] : cells)
    {
        auto inner = row.removeFromLeft (cellWidth).reduced (cellInset);
        caption->setBounds (inner.removeFromTop (captionHeight));
        slider->setBounds (inner);
    }
}

// Collects, once, the widest text each fitted control can show, so that fonts are chosen for the
// worst case and do not change size as values move. It appends to widestKnobTexts without clearing
// it, so it is meant for a single call from the constructor.
void QuillaroAudioProcessorEditor::findWidestTexts()
{
    const auto valueFont = plainFont (valueFontHeight);

    for (auto* slider : { &baseSlider, &focusSlider, &airSlider, &roomSlider, &detailSlider, &characterSlider, &deReverbSlider,
                          &transientSlider, &densitySlider, &outputSlider })
    {
        WidestText widest (valueFont);
        forEachStep (*slider, [&] (double value) { widest.add (slider->getTextFromValue (value)); });
        widestKnobTexts.emplace_back (slider, widest.get());
    }

    // A Move text is its target followed by the target's difference to the source. The
    // two vary independently, so the widest of each, side by side, bound every Move text.
    WidestText targets (valueFont), differences (valueFont);
    // Passing the target as its own source is how the target's part is obtained alone: this code
    // relies on a zero difference adding no text.
    forEachStep (moveSlider, [&] (double target) { targets.add (moveTargetText (target, static_cast<float> (target))); });

    // The readout's first line holds the source and the target independently, so every
    // source beside the widest target covers it; its second line holds their difference.
    const auto readoutFont = boldFont (largeMetrics.readoutFont);
    // Measured at the large class's font, although fitTexts() may use a smaller one: only the
    // strings are kept, on the basis that the widest at one height is the widest at another.
    WidestText firstLines (readoutFont), secondLines (readoutFont);

    // The two ends of the target range against every source give every difference there is.
    const auto infinity = std::numeric_limits<float>::infinity();
    for (const auto target : { moveSlider.getMinimum(), moveSlider.getMaximum() })
    {
        const auto targetMetres = static_cast<float> (target);
        // The length of the target's part marks where the difference begins in the texts built
        // below with the same target.
        const auto targetLength = moveTargetText (target, targetMetres).length();

        forEachStep (baseSlider,
                     [&] (double source)
                     {
                         const auto sourceMetres = static_cast<float> (source);
                         differences.add (moveTargetText (target, sourceMetres).substring (targetLength));

                         // An infinite reach makes this the readout of a space without a far wall;
                         // the walls are handled in the next loop. Reading a line that is not
                         // there from a StringArray gives an empty string, so a one-line text does
                         // no harm.
                         const auto lines = juce::StringArray::fromLines (
                             readoutText (sourceMetres, targetMetres, targetMetres - sourceMetres, infinity));
                         firstLines.add (lines[0]);
                         secondLines.add (lines[1]);
                     });
    }

    // Past a space's reach the second line names its far wall instead of the range. Its
    // differences run from the first step past the reach to the range's end.
    for (int index = 0; index < numSpaces; ++index)
    {
        const auto reach = spaceReachMetres (spaceAt (index));
        // A reach at or beyond the end of Move's range, infinity included, cannot be passed, so
        // such a space adds no texts.
        if (! (reach < moveSlider.getMaximum()))
            continue;
        // The first step strictly beyond the reach. With a range from 0 in steps of 0.5, a reach
        // of 4.2 gives floor(8.4) + 1 = 9 steps, or 4.5; a reach of exactly 4.0 also gives 4.5.
        // Move must have a nonzero interval for this division.
        const auto pastReach = moveSlider.getMinimum()
            + (std::floor ((reach - moveSlider.getMinimum()) / moveSlider.getInterval()) + 1.0) * moveSlider.getInterval();
        for (const auto target : { pastReach, moveSlider.getMaximum() })
        {
            const auto targetMetres = static_cast<float> (target);
            forEachStep (baseSlider,
                         [&] (double source)
                         {
                             const auto sourceMetres = static_cast<float> (source);
                             secondLines.add (juce::StringArray::fromLines (
                                 readoutText (sourceMetres, targetMetres, targetMetres - sourceMetres, reach))[1]);
                         });
        }
    }

    // Every text the Listen button can show, each distance it can offer included.
    WidestText listenTexts (boldFont (largeMetrics.captionFont));
    for (const auto& text : { listenIdleText(), listeningText(), listenCannotTellText() })
        listenTexts.add (text);
    // Counts in whole centimetres, from 0.25 m to 15 m, so no rounding error builds up over the
    // 1476 offers. If the distances that listening can offer change, this range has to change with
    // them.
    for (int centimetres = 25; centimetres <= 1500; ++centimetres)
        listenTexts.add (listenOfferText ((float) centimetres / 100.0f));
    widestListenText = listenTexts.get();

    widestMoveTarget = targets.get();
    widestMoveDifference = differences.get();
    widestReadoutLines = { firstLines.get(), secondLines.get() };
}

// Has to run last in resized(), in both layouts: the text boxes may just have been replaced, and
// the fit depends on their final sizes. Value texts start from the same 15 px in every size class,
// while the readout and captions start from the class's own height.
void QuillaroAudioProcessorEditor::fitTexts (float readoutFontHeight)
{
    const auto valueFont = plainFont (valueFontHeight);

    for (const auto& [slider, widest] : widestKnobTexts)
    {
        if (auto* box = textBoxOf (*slider))
        {
            box->setBorderSize (valueTextBorder);
            TextFit::singleLine (*box, valueFont, widest);
        }
    }

    if (auto* box = textBoxOf (moveSlider))
    {
        box->setBorderSize (valueTextBorder);
        // The joined text is the one-line case. When the two parts go on separate lines the
        // difference is trimmed, so that the space separating it from the target does not count
        // towards its width.
        TextFit::singleLineOrTwoParts (*box, valueFont, widestMoveTarget + widestMoveDifference, widestMoveTarget,
                                       widestMoveDifference.trim());
    }

    TextFit::ownLines (readoutLabel, boldFont (readoutFontHeight), widestReadoutLines);
    listenButton.fitText (boldFont (metricsFor (getWidth(), getHeight()).captionFont), widestListenText);

    // A combo box sets its text's font from its height whenever its size changes; this
    // comes after. A few names are measured at once, so they are not collected ahead.
    const auto captionFont = boldFont (metricsFor (getWidth(), getHeight()).captionFont);
    for (auto [choiceBox, caption] : { std::pair { &motionBox, &motionLabel }, std::pair { &spaceBox, &spaceLabel } })
    {
        if (auto* box = textBoxOf (*choiceBox))
        {
            // Asks the look for the box's regular font, not the label's current one, so a font
            // shrunk at an earlier size is not taken as the starting point for this one.
            const auto nominal = choiceBox->getLookAndFeel().getComboBoxFont (*choiceBox);
            WidestText choices (nominal);
            for (int item = 0; item < choiceBox->getNumItems(); ++item)
                choices.add (choiceBox->getItemText (item));
            TextFit::singleLine (*box, nominal, choices.get());
        }
        TextFit::singleLine (*caption, captionFont, caption->getText());
    }
}
} // namespace quillaro
