/*
 * Draws a red disc with a faint white rim, sized to the component's bounds.
 */
#include "editor/UpdateBadgeComponent.h"

namespace quillaro
{
void UpdateBadgeComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    // The 1 px rim straddles the ellipse's edge, so the half-pixel inset keeps it from being
    // clipped.
    const juce::Rectangle<float> dot ((float) bounds.getX() + 0.5f, (float) bounds.getY() + 0.5f,
                                      (float) juce::jmax (bounds.getWidth() - 1, 0),
                                      (float) juce::jmax (bounds.getHeight() - 1, 0));

    g.setColour (juce::Colour (255, 82, 82));
    g.fillEllipse (dot);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawEllipse (dot, 1.0f);
}
} // namespace quillaro
