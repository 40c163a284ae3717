#include "editor/TextFit.h"

#include <algorithm>

namespace quillaro
{
namespace
{
// JUCE keeps a line on one line only while it is strictly narrower than the area.
constexpr float widthMargin = 0.05f;

// The area inside the label's border, where its look and feel draws the text.
juce::Rectangle<float> textArea (juce::Label& label)
{
    return label.getLookAndFeel().getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
}

float widestWidth (const juce::Font& font, const juce::StringArray& lines)
{
    auto widest = 0.0f;
    for (const auto& line : lines)
        widest = std::max (widest, juce::GlyphArrangement::getStringWidth (font, line));
    return widest;
}

// The largest height up to the nominal one at which every line, scaled horizontally by
// squeeze, is no wider than width. It may come out below the floor; the callers decide.
float heightFor (const juce::Font& nominal, const juce::StringArray& lines, float width, float squeeze)
{
    auto height = nominal.getHeight();

    // Text widths grow in proportion to the height, up to the rounding of glyph
    // positions, which the second pass takes up.
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto needed = widestWidth (nominal.withHeight (height), lines) * squeeze;
        if (needed <= width)
            break;
        height *= width / needed;
    }

    return height;
}
} // namespace

void TextFit::singleLine (juce::Label& label, const juce::Font& nominal, const juce::String& widest)
{
    const auto area = textArea (label);
    if (area.isEmpty())
        return;

    const auto height =
        std::min (heightFor (nominal, { widest }, area.getWidth() - widthMargin, leastHorizontalScale), area.getHeight());

    label.setMinimumHorizontalScale (leastHorizontalScale);
    label.setFont (nominal.withHeight (std::max (height, floorHeight)));
}

void TextFit::singleLineOrTwoParts (juce::Label& label, const juce::Font& nominal, const juce::String& widest,
                                    const juce::String& firstPart, const juce::String& secondPart)
{
    const auto area = textArea (label);
    if (area.isEmpty())
        return;

    const auto width = area.getWidth() - widthMargin;
    const auto oneLine = std::min (heightFor (nominal, { widest }, width, leastHorizontalScale), area.getHeight());
    const auto twoLines = std::min (heightFor (nominal, { firstPart, secondPart }, width, 1.0f), area.getHeight() / 2.0f);

    if (oneLine >= twoLines)
    {
        singleLine (label, nominal, widest);
        return;
    }

    // Without squeezing, a text either fits on one line as it is or breaks onto two.
    label.setMinimumHorizontalScale (1.0f);
    label.setFont (nominal.withHeight (std::max (twoLines, floorHeight)));
}

void TextFit::ownLines (juce::Label& label, const juce::Font& nominal, const juce::StringArray& widestLines)
{
    const auto area = textArea (label);
    if (area.isEmpty() || widestLines.isEmpty())
        return;

    const auto width = area.getWidth() - widthMargin;
    const auto height = std::min (heightFor (nominal, widestLines, width, leastHorizontalScale),
                                  area.getHeight() / static_cast<float> (widestLines.size()));

    const auto font = nominal.withHeight (std::max (height, floorHeight));
    const auto needed = widestWidth (font, widestLines);
    const auto squeeze = needed > width ? std::max (width / needed, leastHorizontalScale) : 1.0f;
    label.setFont (font.withHorizontalScale (squeeze));
}
} // namespace quillaro
