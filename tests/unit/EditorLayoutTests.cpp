/*
 * Checks where the editor puts its controls: exact rectangles at chosen sizes, the borders between
 * the three size classes, and rules such as "no overlap" that must hold in both views. Each test
 * switches the view or sets the size, which lays the window out, and then reads bounds in the
 * editor's coordinates. The readout is found by its text, so a test that needs it runs
 * timerCallback() first. The tables give sizes, the class each belongs to and the measures of that
 * class; the fixture's inEveryViewAndSize() runs a check over them, while other tests loop over
 * the tables themselves.
 */
#include "EditorTestSupport.h"

#include <cmath>

using namespace quillaro;

using namespace editor_test;

namespace
{
// Stands for a control in the constant tables, which exist before there is an editor to point
// into; partOf() finds the component later. The traces print it as a number counted from 0, so a
// knob appears as 5.
enum class Part
{
    help,
    autoGain,
    advanced,
    readout,
    caption,
    knob,
    motion,
    space,
    listen
};

// One expected rectangle as x, y, width and height, relative to the editor, for a given window
// size and view.
struct RectangleCase
{
    int width, height;
    bool advanced;
    Part part;
    const char* name; // caption text for captions and knobs
    juce::Rectangle<int> expected;
};

// The name matters only for captions and knobs, of which there are several; the other parts are
// found by a fixed text or name. The readout is found only after a tick has given it its text.
juce::Component& partOf (juce::Component& editor, Part part, const char* name)
{
    switch (part)
    {
        case Part::help:
            return labelStartingWith (editor, "Set the estimated");
        case Part::autoGain:
            return toggle (editor, "Auto Gain");
        case Part::advanced:
            return toggle (editor, "Advanced");
        case Part::readout:
            return labelStartingWith (editor, "Source ");
        case Part::caption:
            return label (editor, name);
        case Part::knob:
            return knob (editor, name);
        case Part::motion:
            return comboBox (editor, "Motion");
        case Part::space:
            return comboBox (editor, "Space");
        case Part::listen:
            return listenButton (editor);
    }
    // A value outside the enum ends up here. The function returns a reference, so it has no empty
    // result to give instead.
    throw std::logic_error ("unknown part");
}

// The numbers follow from a few rules. In the large simple view the captions mirror each other: 56
// px free on the left, and 438 + 366 = 804 leaves 56 on the right. The knob is centred below its
// caption, 56 + 183 = 166 + 73 = 239. The large advanced grid has columns of 99 px with gaps of 8,
// so they start at 296, 403, 510, 617 and 724; the small one has 78 px and gaps of 4. The top row
// hangs on the right edge: at 1200 the Motion box stands 340 px farther right than at 860.
const RectangleCase rectangleCases[] {
    // Large, 860 x 440
    { 860, 440, false, Part::help, "", { 18, 56, 824, 34 } },
    { 860, 440, false, Part::autoGain, "", { 596, 20, 120, 28 } },
    { 860, 440, false, Part::advanced, "", { 726, 20, 110, 28 } },
    { 860, 440, false, Part::readout, "", { 175, 334, 510, 76 } },
    { 860, 440, false, Part::caption, "Base Distance", { 56, 118, 366, 22 } },
    { 860, 440, false, Part::caption, "Move", { 438, 118, 366, 22 } },
    { 860, 440, false, Part::knob, "Base Distance", { 166, 140, 146, 146 } },
    { 860, 440, false, Part::knob, "Move", { 548, 140, 146, 146 } },
    { 860, 440, true, Part::help, "", { 18, 56, 824, 34 } },
    { 860, 440, true, Part::caption, "Base Distance", { 32, 102, 238, 22 } },
    { 860, 440, true, Part::readout, "", { 32, 350, 238, 36 } },
    { 860, 440, true, Part::knob, "Base Distance", { 91, 132, 120, 120 } },
    { 860, 440, true, Part::caption, "Move", { 296, 106, 99, 22 } },
    { 860, 440, true, Part::knob, "Move", { 296, 128, 99, 124 } },
    { 860, 440, true, Part::knob, "Detail", { 403, 128, 99, 124 } },
    { 860, 440, true, Part::knob, "Focus", { 510, 128, 99, 124 } },
    { 860, 440, true, Part::caption, "Air", { 617, 106, 99, 22 } },
    { 860, 440, true, Part::knob, "Room", { 724, 128, 99, 124 } },
    { 860, 440, true, Part::caption, "Transient", { 296, 260, 99, 22 } },
    { 860, 440, true, Part::knob, "Transient", { 296, 282, 99, 124 } },
    { 860, 440, true, Part::knob, "Density", { 403, 282, 99, 124 } },
    { 860, 440, true, Part::caption, "Character", { 510, 260, 99, 22 } },
    { 860, 440, true, Part::knob, "DeReverb", { 617, 282, 99, 124 } },
    { 860, 440, true, Part::knob, "Output", { 724, 282, 99, 124 } },
    { 860, 440, true, Part::autoGain, "", { 596, 20, 120, 28 } },
    { 860, 440, false, Part::motion, "", { 464, 20, 124, 28 } },
    { 860, 440, false, Part::caption, "Motion", { 396, 20, 64, 28 } },
    { 860, 440, true, Part::motion, "", { 464, 20, 124, 28 } },
    { 1200, 700, true, Part::motion, "", { 804, 20, 124, 28 } },
    { 700, 400, false, Part::motion, "", { 312, 20, 116, 28 } },
    { 700, 400, false, Part::caption, "Motion", { 248, 20, 60, 28 } },

    // Small, 640 x 360 (the minimum size)
    { 640, 360, true, Part::help, "", { 18, 48, 604, 26 } },
    { 640, 360, true, Part::caption, "Base Distance", { 32, 86, 150, 18 } },
    { 640, 360, true, Part::readout, "", { 32, 282, 150, 30 } },
    { 640, 360, true, Part::knob, "Base Distance", { 55, 108, 104, 104 } },
    { 640, 360, true, Part::caption, "Move", { 202, 84, 78, 18 } },
    { 640, 360, true, Part::knob, "Move", { 202, 102, 78, 104 } },
    { 640, 360, true, Part::knob, "Detail", { 284, 102, 78, 104 } },
    { 640, 360, true, Part::knob, "Room", { 530, 102, 78, 104 } },
    { 640, 360, true, Part::caption, "Transient", { 202, 210, 78, 18 } },
    { 640, 360, true, Part::knob, "Transient", { 202, 228, 78, 104 } },
    { 640, 360, true, Part::knob, "Output", { 530, 228, 78, 104 } },
    { 640, 360, true, Part::advanced, "", { 506, 20, 110, 28 } },
    { 640, 360, false, Part::help, "", { 18, 48, 604, 26 } },
    { 640, 360, false, Part::readout, "", { 160, 254, 320, 76 } },
    { 640, 360, false, Part::caption, "Base Distance", { 56, 102, 256, 18 } },
    { 640, 360, false, Part::caption, "Move", { 328, 102, 256, 18 } },
    { 640, 360, false, Part::knob, "Base Distance", { 136, 120, 96, 96 } },
    { 640, 360, false, Part::knob, "Move", { 408, 120, 96, 96 } },
    { 640, 360, false, Part::autoGain, "", { 376, 20, 120, 28 } },
    { 640, 360, false, Part::motion, "", { 260, 20, 108, 28 } },
    { 640, 360, true, Part::caption, "Motion", { 200, 20, 56, 28 } },
    { 860, 440, false, Part::listen, "", { 182, 294, 114, 24 } },
    { 860, 440, true, Part::listen, "", { 94, 260, 114, 24 } },
    { 700, 400, false, Part::listen, "", { 149, 258, 100, 20 } },
    { 700, 400, true, Part::listen, "", { 65, 244, 100, 20 } },
    { 640, 360, false, Part::listen, "", { 138, 220, 92, 18 } },
    { 640, 360, true, Part::listen, "", { 61, 216, 92, 18 } },
    { 860, 440, false, Part::space, "", { 570, 294, 164, 24 } },
    { 860, 440, false, Part::caption, "Space", { 508, 294, 58, 24 } },
    { 860, 440, true, Part::space, "", { 69, 316, 164, 24 } },
    { 860, 440, true, Part::caption, "Space", { 32, 294, 238, 22 } },
    { 700, 400, false, Part::space, "", { 452, 258, 156, 20 } },
    { 700, 400, true, Part::space, "", { 37, 290, 156, 20 } },
    { 640, 360, false, Part::space, "", { 409, 220, 148, 18 } },
    { 640, 360, false, Part::caption, "Space", { 355, 220, 50, 18 } },
    { 640, 360, true, Part::space, "", { 33, 258, 148, 18 } },
    { 640, 360, true, Part::caption, "Space", { 32, 240, 150, 18 } },
};

enum class SizeClass
{
    large,
    medium,
    small
};

// A window size and the class it must fall into.
struct SizeClassCase
{
    int width, height;
    SizeClass expected;
};

// Large needs more than 760 px in width and more than 420 in height, medium more than 680 and 380,
// and the rest is small. Both sides count: 761 x 420 misses large by its height alone, 760 x 500
// by its width alone, and 680 x 700 is small although it is tall. Neighbouring entries differ in
// size, and so do the last and the first, so running through the table resizes the window at each
// step.
const SizeClassCase sizeClassCases[] {
    { 761, 421, SizeClass::large },  { 761, 420, SizeClass::medium }, { 760, 500, SizeClass::medium },
    { 681, 381, SizeClass::medium }, { 681, 380, SizeClass::small },  { 680, 700, SizeClass::small },
    { 1200, 700, SizeClass::large },
};

// What each class shows: the hint's row below the title and the knobs' text-box size.
struct ClassTraits
{
    // All in pixels. The title row starts 18 px from the top, so 18 + 38 = 56 is where the hint
    // begins in the large class, as in the rectangles above.
    int titleRowHeight, helpHeight, textBoxWidth, textBoxHeight, badgeSize;
};

ClassTraits traitsOf (SizeClass c)
{
    switch (c)
    {
        case SizeClass::large:
            return { 38, 34, 90, 24, 10 };
        case SizeClass::medium:
            return { 34, 28, 76, 20, 10 };
        case SizeClass::small:
            return { 30, 26, 68, 18, 8 };
    }
    // Only a value outside the enum gets here; the zeros then fail the comparisons.
    return {};
}

// The knobs that only the advanced view shows; the simple one hides them and takes their bounds
// away.
const char* const advancedKnobs[] { "Focus", "Air", "Room", "Detail", "Character", "DeReverb", "Transient", "Density", "Output" };
} // namespace

// Adds to the common fixture a loop over two views and seven sizes, so a check passed to it runs
// 14 times.
struct EditorLayout : EditorFixture
{
    // check (advanced) in both views at every size class, each traced.
    template <typename Check>
    void inEveryViewAndSize (Check check)
    {
        editor->timerCallback(); // gives the readout its text, which is how the tests find it
        for (bool advanced : { false, true })
        {
            switchAdvanced (advanced);
            for (const auto& c : sizeClassCases)
            {
                SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (advanced ? " advanced" : " simple"));
                // Setting an unchanged size would do nothing in JUCE. The size differs from the
                // previous one in each round, also after the switch of view, so the check sees a
                // fresh layout.
                editor->setSize (c.width, c.height);
                check (advanced);
            }
        }
    }
};

// Pins the layout to exact numbers, with a few rows at medium sizes and at 1200 x 700. A
// deliberate change of the layout has to be carried into the table.
TEST_F (EditorLayout, RectanglesAtTheDefaultAndTheMinimumSize)
{
    editor->timerCallback(); // gives the readout its text, which is how the test finds it

    for (const auto& c : rectangleCases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.advanced ? " advanced " : " simple ")
                      + juce::String ((int) c.part) + " " + c.name);
        // Where two rows in succession differ only in the view, setSize() has nothing to change,
        // so the rectangles also show that switching the view lays the controls out by itself.
        switchAdvanced (c.advanced);
        editor->setSize (c.width, c.height);
        EXPECT_EQ (partOf (*editor, c.part, c.name).getBounds(), c.expected)
            << partOf (*editor, c.part, c.name).getBounds().toString();
    }
}

// Tells the size class from its visible effects: the hint's row, the text boxes and the badge have
// to change exactly at the borders in the table, in both views.
TEST_F (EditorLayout, SizeClassBoundaries)
{
    for (bool advanced : { false, true })
    {
        switchAdvanced (advanced);

        for (const auto& c : sizeClassCases)
        {
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (advanced ? " advanced" : " simple"));
            editor->setSize (c.width, c.height);
            const auto traits = traitsOf (c.expected);

            const auto& help = labelStartingWith (*editor, "Set the estimated");
            // For example 18 + 38 = 56 at 761 x 421, but 18 + 34 = 52 at 761 x 420, one pixel
            // lower in height.
            EXPECT_EQ (help.getY(), 18 + traits.titleRowHeight);
            EXPECT_EQ (help.getHeight(), traits.helpHeight);

            // Output is checked in the simple view too: its text box takes the size of the class
            // even while the knob is hidden.
            for (const char* name : { "Move", "Base Distance", "Output" })
            {
                auto& slider = knob (*editor, name);
                EXPECT_EQ (slider.getTextBoxWidth(), traits.textBoxWidth) << name;
                EXPECT_EQ (slider.getTextBoxHeight(), traits.textBoxHeight) << name;
            }

            EXPECT_EQ (badge (*editor).getWidth(), traits.badgeSize);
        }
    }
}

// Compares bounds only, so the dot may stay hidden here. It has to move with the link, whose width
// depends on the text and the size class.
TEST_F (EditorLayout, BadgeSitsInTheTitleLinksBottomRightCorner)
{
    auto& link = titleLink (*editor);
    auto& dot = badge (*editor);

    for (const auto& c : sizeClassCases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);

        EXPECT_EQ (dot.getRight(), link.getRight());
        EXPECT_EQ (dot.getBottom(), link.getBottom());
        EXPECT_TRUE (link.getBounds().contains (dot.getBounds()));
        // 36 is the margin of 18 px on both sides, so c.width - 36 is the whole title row.
        EXPECT_LT (link.getWidth(), c.width - 36) << "the short title should not span the whole row";
        EXPECT_EQ (link.getPosition(), juce::Point<int> (18, 18));
    }
}

// The expected width is measured with the fonts of the machine the test runs on, not written down
// as a number, since the same text comes out differently wide with another font.
TEST_F (EditorLayout, TitleWidthFollowsTheTextButNeverLeavesTheTitleRow)
{
    auto& link = titleLink (*editor);

    for (const auto& c : sizeClassCases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        editor->setSize (c.width, c.height);
        const auto traits = traitsOf (c.expected);
        // Space added to the width of the text, smaller in the small class like the font below.
        const auto margin = c.expected == SizeClass::small ? 14 : 18;
        const auto titleHeight = c.expected == SizeClass::large ? 30.0f : c.expected == SizeClass::medium ? 27.0f : 24.0f;

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (juce::FontOptions (titleHeight, juce::Font::bold)), "Quillaro", 0.0f, 0.0f);
        // The -1 takes in all glyphs from the first on. Rounding up keeps the last fraction of a
        // pixel, which would otherwise cut into the text.
        const auto textWidth = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());

        // With no usable font the width would be 0, and the comparison below would check nothing
        // but the margin.
        EXPECT_GT (textWidth, 0) << "no font could be found to measure the title";
        EXPECT_EQ (link.getWidth(), textWidth + margin);
        EXPECT_EQ (link.getHeight(), traits.titleRowHeight);
    }

    // Now the limit: the text is far wider than the row. The last size of the loop was 1200 x 700,
    // so the next line is a real resize and lays the title out with its new text.
    link.setButtonText ("Quillaro, a title far too long to fit into the title row of even the largest window size");
    editor->setSize (700, 400);
    // Cut off at the row's width, 700 - 36 = 664, and the badge stays at the link's shortened
    // right edge.
    EXPECT_EQ (link.getWidth(), 700 - 36);
    EXPECT_EQ (badge (*editor).getRight(), link.getRight());
}

// The title, the Motion caption and box and the two toggles share the top row: none
// overlaps another or leaves the window, in either view, at every size class.
TEST_F (EditorLayout, TopRowControlsStayApartInsideTheWindow)
{
    // The view is not needed by name here, as the same rules hold in both.
    inEveryViewAndSize (
        [&] (bool)
        {
            const std::pair<const char*, juce::Component*> row[] {
                { "title", &titleLink (*editor) },
                { "Motion caption", &label (*editor, "Motion") },
                { "Motion box", &comboBox (*editor, "Motion") },
                { "Auto Gain", &toggle (*editor, "Auto Gain") },
                { "Advanced", &toggle (*editor, "Advanced") },
            };
            for (size_t i = 0; i < std::size (row); ++i)
            {
                EXPECT_TRUE (row[i].second->isVisible()) << row[i].first;
                EXPECT_TRUE (editor->getLocalBounds().contains (row[i].second->getBounds())) << row[i].first;
                // Starting at i + 1 compares each pair once, ten for five controls. Rectangles
                // that merely share an edge do not intersect, so touching is allowed.
                for (size_t j = i + 1; j < std::size (row); ++j)
                    EXPECT_FALSE (row[i].second->getBounds().intersects (row[j].second->getBounds()))
                        << row[i].first << " and " << row[j].first;
            }
            // Below the row, the hint.
            EXPECT_GE (labelStartingWith (*editor, "Set the estimated").getY(), comboBox (*editor, "Motion").getBottom());
        });
}

TEST_F (EditorLayout, SimpleViewGivesTheAdvancedKnobsEmptyBounds)
{
    // The advanced view comes first, so that the knobs have bounds which the simple view must then
    // take away. Starting in the simple view, they might be empty only because nothing had placed
    // them yet.
    switchAdvanced (true);
    for (const char* name : advancedKnobs)
        EXPECT_FALSE (knob (*editor, name).getBounds().isEmpty()) << name;

    switchAdvanced (false);
    for (const char* name : advancedKnobs)
    {
        // Compared with a default rectangle, so the position has to go back to 0, 0 as well; a
        // width of 0 at the old place would not do.
        EXPECT_EQ (knob (*editor, name).getBounds(), juce::Rectangle<int>()) << name;
        EXPECT_FALSE (knob (*editor, name).isVisible()) << name;
    }
    // Switching the view there and back must leave the window at its default size.
    EXPECT_EQ (editor->getWidth(), 860);
    EXPECT_EQ (editor->getHeight(), 440);
}

// Reads the limits from the constrainer and then shows that they are applied.
TEST_F (EditorLayout, WindowResizesOnlyWithinItsLimits)
{
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 640);
    EXPECT_EQ (constrainer->getMinimumHeight(), 360);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 700);

    // Requests outside the limits end at the nearest limit.
    editor->setBoundsConstrained ({ 0, 0, 2000, 100 });
    // Width and height are limited separately: 2000 x 100 becomes 1200 x 360, with no fixed ratio
    // between them. The second request, 300 x 900, turns it round and ends at 640 x 700.
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 360);
    editor->setBoundsConstrained ({ 0, 0, 300, 900 });
    EXPECT_EQ (editor->getWidth(), 640);
    EXPECT_EQ (editor->getHeight(), 700);

    // Looked at after the last resize, so the corner must have moved along to the lower right of
    // the 640 x 700 window.
    const auto corner = findChild<juce::ResizableCornerComponent> (*editor, [] (auto&) { return true; });
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getRight(), editor->getWidth());
    EXPECT_EQ (corner->getBottom(), editor->getHeight());
}

// The Listen button sits under the Base Distance knob, centred on it, and touches none
// of its neighbours, in either view and at every size class.
TEST_F (EditorLayout, ListenButtonSitsUnderBaseDistanceApartFromItsNeighbours)
{
    inEveryViewAndSize (
        [&] (bool)
        {
            const auto button = listenButton (*editor).getBounds();
            const auto baseKnob = knob (*editor, "Base Distance").getBounds();

            EXPECT_TRUE (listenButton (*editor).isVisible());
            EXPECT_TRUE (editor->getLocalBounds().contains (button));
            EXPECT_GE (button.getY(), baseKnob.getBottom());
            // One pixel of tolerance, since whole-number centres can differ by one between an odd
            // and an even width. At 860 x 440 they agree: 182 + 57 = 166 + 73 = 239.
            EXPECT_LE (std::abs (button.getCentreX() - baseKnob.getCentreX()), 1);
            // Tied to the text box, so the button follows the size class: 24, 20 or 18 px.
            EXPECT_EQ (button.getHeight(), knob (*editor, "Base Distance").getTextBoxHeight());
            // The type of the list is spelled out because the pointers are of different classes,
            // from which no common element type could be deduced.
            for (auto* other : std::initializer_list<juce::Component*> {
                     &knob (*editor, "Base Distance"), &knob (*editor, "Move"), &label (*editor, "Base Distance"),
                     &labelStartingWith (*editor, "Source "), &toggle (*editor, "Auto Gain") })
                EXPECT_FALSE (button.intersects (other->getBounds())) << other->getName();
        });
}

// The Space caption and box: under Move in the simple view, level with Listen under Base
// Distance; under Listen in the advanced view, caption above box. In every view and size
// class they stay inside the window and touch no other control.
TEST_F (EditorLayout, SpaceSelectorSitsBesideListenApartFromEveryOtherControl)
{
    // The position rules differ by view; the checks for height, visibility and overlap after them
    // hold in both.
    inEveryViewAndSize (
        [&] (bool advanced)
        {
            auto& box = comboBox (*editor, "Space");
            auto& caption = label (*editor, "Space");
            const auto listen = listenButton (*editor).getBounds();

            if (advanced)
            {
                EXPECT_GE (caption.getY(), listen.getBottom());
                EXPECT_GE (box.getY(), caption.getBottom());
                EXPECT_LE (std::abs (box.getBounds().getCentreX() - listen.getCentreX()), 1);
                // Keeps the column tight: at 860 x 440 the box ends at 316 + 24 = 340 and the
                // readout starts at 350, a gap of 10.
                EXPECT_LE (labelStartingWith (*editor, "Source ").getY() - box.getBottom(), 12) << "the readout ends the column";
            }
            else
            {
                EXPECT_EQ (box.getY(), listen.getY());
                EXPECT_EQ (caption.getY(), listen.getY());
                EXPECT_LT (caption.getRight(), box.getX());
                const auto move = knob (*editor, "Move").getBounds();
                // Caption and box are centred under Move as one group, not the box alone. At 860 x
                // 440 the group reaches from 508 to 734, with its centre at 621, which is also
                // Move's: 548 + 73.
                EXPECT_LE (std::abs (caption.getBounds().getUnion (box.getBounds()).getCentreX() - move.getCentreX()), 1);
            }
            EXPECT_EQ (box.getHeight(), knob (*editor, "Base Distance").getTextBoxHeight());

            // The caption and the box are left out of each other's comparison, as the lines above
            // already keep them apart. The resize corner is skipped because it lies over the
            // window's edge and is no control of the view.
            for (auto* own : std::initializer_list<juce::Component*> { &box, &caption })
            {
                EXPECT_TRUE (own->isVisible());
                EXPECT_TRUE (editor->getLocalBounds().contains (own->getBounds())) << own->getName();
                for (auto* other : editor->getChildren())
                    if (other != &box && other != &caption && other->isVisible()
                        && dynamic_cast<juce::ResizableCornerComponent*> (other) == nullptr)
                        EXPECT_FALSE (own->getBounds().intersects (other->getBounds()))
                            << own->getName() << " and " << other->getName() << " " << other->getBounds().toString();
            }
        });
}

// Sync to Picture: at the right end of the readout's band in the simple view, at the foot
// of the left column under the readout in the advanced one. In every view and size class
// it shows its whole text, stays inside the window and touches no other control, and it
// switches the parameter.
TEST_F (EditorLayout, SyncToPictureShowsWholeApartFromEveryOtherControl)
{
    inEveryViewAndSize (
        [&] (bool advanced)
        {
            auto& sync = toggle (*editor, "Sync to Picture");
            const auto bounds = sync.getBounds();
            EXPECT_TRUE (sync.isVisible());
            EXPECT_TRUE (editor->getLocalBounds().contains (bounds));
            EXPECT_EQ (bounds.getHeight(), knob (*editor, "Base Distance").getTextBoxHeight());
            // Must be read inside the check, as the readout moves with the view and the size.
            const auto readout = labelStartingWith (*editor, "Source ").getBounds();
            if (advanced)
                EXPECT_GE (bounds.getY(), readout.getBottom());
            else
                EXPECT_EQ (bounds.getCentreY(), readout.getCentreY());

            // The framework's toggle: a tick 1.1 times the font's height, the text 10 px on.
            const auto fontHeight = juce::jmin (15.0f, (float) bounds.getHeight() * 0.75f);
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (juce::Font (juce::FontOptions (fontHeight)), "Sync to Picture", 0.0f, 0.0f);
            // At a height of 24 px the font would be 18 but is capped at 15, so the tick and its
            // gap take 16.5 + 10 = 26.5 px before the text begins. At 18 px the font is 13.5 and
            // they take 24.85. If the sum exceeded the bounds, the text would be squeezed or cut
            // short.
            EXPECT_LE (fontHeight * 1.1f + 10.0f + glyphs.getBoundingBox (0, -1, true).getWidth(), (float) bounds.getWidth());

            for (auto* other : editor->getChildren())
                if (other != &sync && other->isVisible() && dynamic_cast<juce::ResizableCornerComponent*> (other) == nullptr)
                    EXPECT_FALSE (bounds.intersects (other->getBounds()))
                        << other->getName() << " " << other->getBounds().toString();
        });

    // The lambda's reference ended with it, so the toggle is looked up again for the part about
    // the parameter.
    auto& sync = toggle (*editor, "Sync to Picture");
    auto* parameter = processor.parameters.getParameter ("sync");
    ASSERT_NE (parameter, nullptr);
    EXPECT_FALSE (sync.getToggleState());
    sync.setToggleState (true, juce::sendNotificationSync);
    // getValue() is normalised, so 1.0 means that the switch is on.
    EXPECT_EQ (parameter->getValue(), 1.0f);
    // The way back, as a host would do it: the button has to follow without a timer tick.
    parameter->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (sync.getToggleState());
}
