#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quillaro
{
// The Listen button beside Base Distance. Its text is drawn by a label of its own, so
// that the text-fit rules of the other controls apply to it as they are.
class ListenButton : public juce::Button
{
public:
    ListenButton();

    // Shows the text and sets the button's own, which screen readers announce.
    void setText (const juce::String& shown);
    // The largest font up to the nominal one at which every text the button can show fits.
    void fitText (const juce::Font& nominal, const juce::String& widest);

    // For a click with the mouse, the text the button showed when it was pressed: an
    // offer that arrives while the button is held was not what the user clicked. For a
    // click from the keyboard or a screen reader, the text it shows.
    juce::String getTextClicked() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Label caption;
    juce::String textWhenPressed;
    bool pressedWithMouse = false;
};
} // namespace quillaro
