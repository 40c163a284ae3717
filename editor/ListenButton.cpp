/*
 * Draws a rounded button whose text is a child label, and remembers the text that was showing when
 * the mouse went down. The base class fires the click inside mouseUp, so a click handler that asks
 * for the clicked text gets the remembered one even if the caption has changed in between.
 */
#include "editor/ListenButton.h"

#include "editor/TextFit.h"

namespace quillaro
{
ListenButton::ListenButton() : juce::Button ("Listen")
{
    caption.setJustificationType (juce::Justification::centred);
    caption.setColour (juce::Label::textColourId, juce::Colours::white);
    caption.setBorderSize ({ 0, 4, 0, 4 });
    // Clicks go to the button underneath.
    caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (caption);
}

void ListenButton::setText (const juce::String& shown)
{
    caption.setText (shown, juce::dontSendNotification);
    setButtonText (shown);
}

void ListenButton::fitText (const juce::Font& nominal, const juce::String& widest) { TextFit::singleLine (caption, nominal, widest); }

juce::String ListenButton::getTextClicked() const { return pressedWithMouse ? textWhenPressed : caption.getText(); }

void ListenButton::mouseDown (const juce::MouseEvent& e)
{
    textWhenPressed = caption.getText();
    pressedWithMouse = true;
    juce::Button::mouseDown (e);
}

void ListenButton::mouseUp (const juce::MouseEvent& e)
{
    // The click, if the release makes one, is handled inside.
    juce::Button::mouseUp (e);
    // Cleared after the base call, since the click handler running inside it still needs the flag;
    // a later keyboard click then reads the caption.
    pressedWithMouse = false;
}

void ListenButton::resized() { caption.setBounds (getLocalBounds()); }

void ListenButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Half a pixel in, so the 1 px outline covers whole pixels.
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    const juce::Colour fill (16, 20, 25);
    g.setColour (down ? fill.brighter (0.3f) : (highlighted ? fill.brighter (0.15f) : fill));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (juce::Colour (248, 185, 122).withAlpha (isEnabled() ? 0.9f : 0.4f));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}
} // namespace quillaro
