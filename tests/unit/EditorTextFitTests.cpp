#include "EditorTestSupport.h"

#include "dsp/Space.h"
#include "editor/ValueTexts.h"
#include "processor/ParameterIds.h"
#include "processor/SpaceReach.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace quillaro;

using namespace editor_test;

namespace
{
// What a user must be able to read, in pixels of font height and as a share of the
// font's natural width.
constexpr float readableHeight = 9.0f;
constexpr float readableSqueeze = 0.7f;

const juce::Point<int> sizeClasses[] { { 860, 440 }, { 700, 400 }, { 640, 360 } }; // large, medium, small

const char* const knobNames[] { "Move",      "Base Distance", "Focus",     "Air",     "Room",  "Detail",
                                "Character", "DeReverb",      "Transient", "Density", "Output" };

// Texts that differ only in their digits take the same room when the font's ten digits
// share one advance, which digitsShareOneAdvance confirms for each font checked. So the
// texts a control can show are grouped by their shape, digits written as 0, and one real
// text per shape is drawn: every value is covered by a handful of layouts.
using TextsByShape = std::map<juce::String, juce::String>;

void addText (TextsByShape& texts, const juce::String& text)
{
    auto shape = text;
    for (auto digit : juce::String ("123456789"))
        shape = shape.replaceCharacter (digit, '0');
    texts.emplace (shape, text);
}

bool digitsShareOneAdvance (const juce::Font& font)
{
    const auto zero = juce::GlyphArrangement::getStringWidth (font, "0");
    for (auto digit : juce::String ("123456789"))
        if (std::abs (juce::GlyphArrangement::getStringWidth (font, juce::String::charToString (digit)) - zero) > 1.0e-4f)
            return false;
    return zero > 0.0f;
}

// Every value of the knob's range at its step, as the knob shows it.
TextsByShape knobTexts (juce::Slider& slider)
{
    TextsByShape texts;
    const auto steps = juce::roundToInt ((slider.getMaximum() - slider.getMinimum()) / slider.getInterval());
    for (int step = 0; step <= steps; ++step)
        addText (texts, slider.getTextFromValue (slider.getMinimum() + step * slider.getInterval()));
    return texts;
}

// A Move text reads "Target T m" or "Target T m (±D m)", T and D with one or two digits
// before the point. Against the sources 0, 10 and 20 m the targets 0 to 20 m give every
// combination that can occur: a one-digit target alone or with +1, -1 or -2 digits, a
// two-digit one alone or with +1, +2, -1 or -2 digits. The readout shows the same three
// numbers, so the same sources give all of its shapes too, in a space whose reach Move
// cannot pass and in each room whose reach it can, past which the readout names the far wall.
const float sources[] { 0.0f, 10.0f, 20.0f };

// Moves the Move knob over its range against each source, collecting its texts and
// what the readout shows on the next tick in each of those spaces.
void collectMoveAndReadoutTexts (QuillaroAudioProcessor& processor, QuillaroAudioProcessorEditor& editor, TextsByShape& moveTexts,
                                 TextsByShape& readoutTexts)
{
    auto& move = knob (editor, "Move");
    const auto steps = juce::roundToInt ((move.getMaximum() - move.getMinimum()) / move.getInterval());

    bool unpassable = false;
    for (int space = 0; space < numSpaces; ++space)
    {
        if (! (spaceReachMetres (spaceAt (space)) < move.getMaximum()) && std::exchange (unpassable, true))
            continue; // reads as the first such space does
        setParameter (processor, ParameterIds::space, (float) space);

        for (const auto source : sources)
        {
            setParameter (processor, ParameterIds::initialDistance, source);

            for (int step = 0; step <= steps; ++step)
            {
                const auto target = move.getMinimum() + step * move.getInterval();
                addText (moveTexts, move.getTextFromValue (target));

                setParameter (processor, ParameterIds::distanceOffset, (float) target);
                editor.timerCallback();
                addText (readoutTexts, labelStartingWith (editor, "Source ").getText());
            }
        }
    }
}

// One line of glyphs as the label lays it out.
struct DrawnLine
{
    juce::String glyphs;         // each glyph's first character: one glyph may stand for two, as the "ff" of "Diffuse" does
    float baseline, left, right; // left and right of the glyphs that are not spaces
};

struct DrawnText
{
    std::vector<DrawnLine> lines;
    juce::Rectangle<float> box; // the glyphs' boxes, spaces left out
    float height;               // the smallest font height among the glyphs
};

DrawnText drawnText (juce::Label& label, const juce::String& text)
{
    const auto glyphs = drawnGlyphs (label, text);
    DrawnText drawn { {}, glyphs.getBoundingBox (0, -1, false), std::numeric_limits<float>::max() };

    for (const auto& glyph : glyphs)
    {
        if (drawn.lines.empty() || std::abs (glyph.getBaselineY() - drawn.lines.back().baseline) > 0.5f)
            drawn.lines.push_back (
                { {}, glyph.getBaselineY(), std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() });

        auto& line = drawn.lines.back();
        line.glyphs += glyph.getCharacter();
        drawn.height = std::min (drawn.height, glyph.getBounds().getHeight());

        if (! glyph.isWhitespace())
        {
            line.left = std::min (line.left, glyph.getLeft());
            line.right = std::max (line.right, glyph.getRight());
        }
    }
    return drawn;
}

// A line's glyphs when nothing is cut, to hold against what was drawn.
juce::String glyphsOf (const juce::Font& font, const juce::String& line)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, line, 0.0f, 0.0f);

    juce::String characters;
    for (const auto& glyph : glyphs)
        characters += glyph.getCharacter();
    return characters;
}

// The text was drawn as the expected lines, each whole, readable and inside the area in
// which the label draws its text.
void expectDrawnAs (juce::Label& label, const DrawnText& drawn, const juce::StringArray& expected)
{
    juce::StringArray drawnLines, expectedLines;
    for (const auto& line : drawn.lines)
        drawnLines.add (line.glyphs.trim());
    for (const auto& line : expected)
        expectedLines.add (glyphsOf (label.getFont(), line).trim());
    ASSERT_EQ (drawnLines.joinIntoString (" | ").toStdString(), expectedLines.joinIntoString (" | ").toStdString());

    const auto area = label.getLookAndFeel().getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();
    EXPECT_TRUE (area.expanded (0.01f).contains (drawn.box)) << "text " << drawn.box.toString() << " outside " << area.toString();
    EXPECT_GE (drawn.height, readableHeight);

    // A glyph does not tell its horizontal scale; its line's width against the same line
    // unsqueezed at the same height does.
    const auto unsqueezed = label.getFont().withHeight (drawn.height).withHorizontalScale (1.0f);
    for (int line = 0; line < expected.size(); ++line)
    {
        const auto& drawnLine = drawn.lines[(size_t) line];
        EXPECT_GE ((drawnLine.right - drawnLine.left) / juce::GlyphArrangement::getStringWidth (unsqueezed, expected[line]),
                   readableSqueeze)
            << expected[line];
    }
}

// The texts are the same in every layout, so they are collected once for all tests.
struct EditorTextFit : EditorFixture
{
    // Each view at the largest size and at each size class.
    struct ViewAndSize
    {
        bool advanced;
        juce::Point<int> size;
    };
    static std::vector<ViewAndSize> everyViewAndSize()
    {
        std::vector<ViewAndSize> views;
        for (bool advanced : { false, true })
        {
            views.push_back ({ advanced, { 1200, 700 } });
            for (const auto size : sizeClasses)
                views.push_back ({ advanced, size });
        }
        return views;
    }
    // Sets the window to the view and size; returns them as a failure's trace names them.
    std::string show (const ViewAndSize& view)
    {
        switchAdvanced (view.advanced);
        editor->setSize (view.size.x, view.size.y);
        return (juce::String (view.size.x) + " x " + juce::String (view.size.y) + (view.advanced ? " advanced" : " simple"))
            .toStdString();
    }

    static inline TextsByShape moveTexts, readoutTexts;
    static inline std::map<juce::String, TextsByShape> otherKnobTexts;

    static void SetUpTestSuite()
    {
        QuillaroAudioProcessor collecting;
        QuillaroAudioProcessorEditor window (collecting, nullptr);

        collectMoveAndReadoutTexts (collecting, window, moveTexts, readoutTexts);
        for (const char* name : knobNames)
            if (juce::String (name) != "Move")
                otherKnobTexts[name] = knobTexts (knob (window, name));
    }
};
} // namespace

TEST_F (EditorTextFit, EveryKnobTextIsDrawnWholeInItsBox)
{
    ASSERT_GE (moveTexts.size(), 9u); // the combinations listed above

    for (bool advanced : { false, true })
    {
        switchAdvanced (advanced);

        for (const auto size : sizeClasses)
        {
            editor->setSize (size.x, size.y);

            for (const char* name : knobNames)
            {
                auto& slider = knob (*editor, name);
                if (! slider.isVisible())
                    continue;

                SCOPED_TRACE (juce::String (name) + " at " + juce::String (size.x) + " x " + juce::String (size.y)
                              + (advanced ? " advanced" : " simple"));
                auto& box = textBox (slider);
                ASSERT_TRUE (digitsShareOneAdvance (box.getFont())) << "the shapes above no longer cover every text";

                const auto isMove = juce::String (name) == "Move";
                for (const auto& [shape, text] : isMove ? moveTexts : otherKnobTexts[name])
                {
                    SCOPED_TRACE (text.toStdString());
                    const auto drawn = drawnText (box, text);

                    // One line; only Move may break onto two, and then between the target
                    // and its difference to the source.
                    const auto target = text.upToFirstOccurrenceOf (" (", false, false);
                    expectDrawnAs (box, drawn,
                                   isMove && drawn.lines.size() == 2
                                       ? juce::StringArray (target, text.substring (target.length()).trim())
                                       : juce::StringArray (text));
                }
            }
        }
    }
}

TEST_F (EditorTextFit, ReadoutShowsItsTwoLinesWholeInEverySizeAndView)
{
    ASSERT_GE (readoutTexts.size(), 9u);
    ASSERT_TRUE (std::any_of (readoutTexts.begin(), readoutTexts.end(),
                              [] (const auto& shapeAndText) { return shapeAndText.second.contains ("[At far wall "); }))
        << "no room's far wall was collected";

    for (bool advanced : { false, true })
    {
        switchAdvanced (advanced);

        for (const auto size : sizeClasses)
        {
            SCOPED_TRACE (juce::String (size.x) + " x " + juce::String (size.y) + (advanced ? " advanced" : " simple"));
            editor->setSize (size.x, size.y);
            editor->timerCallback();
            auto& readout = labelStartingWith (*editor, "Source ");
            ASSERT_TRUE (digitsShareOneAdvance (readout.getFont())) << "the shapes above no longer cover every text";

            for (const auto& [shape, text] : readoutTexts)
            {
                SCOPED_TRACE (text.toStdString());
                expectDrawnAs (readout, drawnText (readout, text), juce::StringArray::fromLines (text));
            }
        }
    }
}

// The Motion and Space boxes show one choice's name at a time, beside or under their
// captions; every name and caption must read whole in every view and size, the longest
// space, "Reflections Only", at 640 x 360 included.
TEST_F (EditorTextFit, ChoicesAndCaptionsAreDrawnWhole)
{
    for (const auto& view : everyViewAndSize())
    {
        SCOPED_TRACE (show (view));
        for (const char* name : { "Motion", "Space" })
        {
            SCOPED_TRACE (name);
            auto& box = comboBox (*editor, name);
            EXPECT_TRUE (box.isVisible());
            EXPECT_TRUE (editor->getLocalBounds().contains (box.getBounds()));
            auto& shown = textBox (box);
            EXPECT_TRUE (box.getLocalBounds().contains (shown.getBounds()));
            for (int item = 0; item < box.getNumItems(); ++item)
            {
                const auto text = box.getItemText (item);
                SCOPED_TRACE (text.toStdString());
                expectDrawnAs (shown, drawnText (shown, text), juce::StringArray (text));
            }

            auto& caption = label (*editor, name);
            EXPECT_TRUE (caption.isVisible());
            expectDrawnAs (caption, drawnText (caption, name), juce::StringArray (name));
        }
    }
}

// The Listen button in each of its states, the offer at every shape of distance it can
// name, reads whole beside Base Distance in every view and size.
TEST_F (EditorTextFit, ListenButtonTextsAreDrawnWhole)
{
    TextsByShape texts;
    for (const auto& text : { listenIdleText(), listeningText(), listenCannotTellText() })
        addText (texts, text);
    for (int centimetres = 25; centimetres <= 1500; ++centimetres)
        addText (texts, listenOfferText ((float) centimetres / 100.0f));
    ASSERT_EQ (texts.size(), 7u); // the three states and "Use 0.00 m", "Use 0.0 m", "Use 00.0 m" (9.96 m), "Use 00 m"

    for (const auto& view : everyViewAndSize())
    {
        SCOPED_TRACE (show (view));
        auto& button = listenButton (*editor);
        EXPECT_TRUE (button.isVisible());
        EXPECT_TRUE (editor->getLocalBounds().contains (button.getBounds()));
        auto& shown = textBox (button);
        ASSERT_TRUE (digitsShareOneAdvance (shown.getFont())) << "the shapes above no longer cover every text";
        for (const auto& [shape, text] : texts)
        {
            SCOPED_TRACE (text.toStdString());
            expectDrawnAs (shown, drawnText (shown, text), juce::StringArray (text));
        }
    }
}

// A font chosen for the text of the moment would make a box's text jump in size while
// its value moves, and would cost a measurement on every tick.
TEST_F (EditorTextFit, FontsFollowTheLayoutNotTheValues)
{
    switchAdvanced (true);
    editor->setSize (640, 360);
    editor->timerCallback();

    const auto fonts = [this]
    {
        juce::StringArray described;
        for (const char* name : knobNames)
            described.add (textBox (knob (*editor, name)).getFont().toString());
        const auto readoutFont = labelStartingWith (*editor, "Source ").getFont();
        described.add (readoutFont.toString() + " x " + juce::String (readoutFont.getHorizontalScale()));
        return described.joinIntoString (", ").toStdString();
    };
    const auto atRest = fonts();

    const std::pair<const char*, float> widest[] {
        { ParameterIds::initialDistance, 0.0f }, { ParameterIds::distanceOffset, 20.0f }, { ParameterIds::focus, -1.0f },
        { ParameterIds::detail, -1.0f },         { ParameterIds::roomCharacter, 10.0f },  { ParameterIds::output, -24.0f },
    };
    for (const auto& [id, value] : widest)
        setParameter (processor, id, value);
    editor->timerCallback();

    EXPECT_EQ (fonts(), atRest);
    EXPECT_EQ (textBoxText (knob (*editor, "Move")), "Target 20.00 m (+20.00 m)");

    // Nor the space, whose far wall the readout may name in place of the range.
    for (int space = 0; space < numSpaces; ++space)
    {
        setParameter (processor, ParameterIds::space, (float) space);
        editor->timerCallback();
        EXPECT_EQ (fonts(), atRest) << spaceAt (space).name;
    }
}

// The tests above inspect drawnGlyphs; here it is held against what the labels really
// paint, for a text on two lines, a squeezed one and the readout, at the smallest size.
TEST_F (EditorTextFit, TheLayoutCheckedIsTheOneTheLabelsPaint)
{
    setParameter (processor, ParameterIds::initialDistance, 0.0f);
    setParameter (processor, ParameterIds::distanceOffset, 20.0f);
    setParameter (processor, ParameterIds::detail, -1.0f);
    setParameter (processor, ParameterIds::motion, 2.0f); // Crossfade, the widest name
    setParameter (processor, ParameterIds::space, 0.0f);  // Reflections Only, the widest name
    switchAdvanced (true);
    editor->setSize (640, 360);
    editor->timerCallback();

    for (auto* label :
         { &textBox (knob (*editor, "Move")), &textBox (knob (*editor, "Detail")), &labelStartingWith (*editor, "Source "),
           &textBox (comboBox (*editor, "Motion")), &textBox (comboBox (*editor, "Space")) })
    {
        SCOPED_TRACE (label->getText().toStdString());

        const auto paint = [label] (auto&& draw)
        {
            juce::Image image (juce::Image::ARGB, label->getWidth(), label->getHeight(), true);
            juce::Graphics g (image);
            draw (g);
            return image;
        };
        const auto painted = paint ([label] (juce::Graphics& g) { label->paintEntireComponent (g, false); });
        const auto laidOut = paint (
            [label] (juce::Graphics& g)
            {
                g.fillAll (label->findColour (juce::Label::backgroundColourId));
                g.setColour (label->findColour (juce::Label::textColourId));
                drawnGlyphs (*label, label->getText()).draw (g);
                g.setColour (label->findColour (juce::Label::outlineColourId));
                g.drawRect (label->getLocalBounds());
            });

        int differing = 0, inked = 0;
        const auto background = label->findColour (juce::Label::backgroundColourId);
        for (int y = 0; y < painted.getHeight(); ++y)
        {
            for (int x = 0; x < painted.getWidth(); ++x)
            {
                differing += painted.getPixelAt (x, y) != laidOut.getPixelAt (x, y) ? 1 : 0;
                inked += painted.getPixelAt (x, y) != background ? 1 : 0;
            }
        }
        EXPECT_EQ (differing, 0);
        EXPECT_GT (inked, 20) << "nothing was painted to compare";
    }
}
