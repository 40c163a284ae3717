#include "EditorTestSupport.h"
#include "editor/QuillaroLookAndFeel.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillaro;
using namespace editor_test;

namespace
{
// A software renderer that notes the typeface of every run of glyphs drawn through it.
struct TypefaceRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    using LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyphs (juce::Span<const uint16_t> glyphs, juce::Span<const juce::Point<float>> positions,
                     const juce::AffineTransform& t) override
    {
        if (! glyphs.empty())
            faces.insert (getFont().getTypefacePtr().get());
        LowLevelGraphicsSoftwareRenderer::drawGlyphs (glyphs, positions, t);
    }

    std::set<const juce::Typeface*> faces;
};

struct EditorTypeface : EditorFixture
{
    juce::SharedResourcePointer<QuillaroLookAndFeel> lookAndFeel;
};
} // namespace

TEST_F (EditorTypeface, EveryTextTheWindowDrawsIsInTheCarriedDejaVuSans)
{
    // Whatever fonts the system has, the window draws its title, hint, captions, value
    // texts, toggles, selectors and readout in the typeface it carries, plain and bold.
    editor->timerCallback();
    const std::set<const juce::Typeface*> carried { lookAndFeel->typeface (false).get(), lookAndFeel->typeface (true).get() };
    EXPECT_EQ (lookAndFeel->typeface (false)->getName(), "DejaVu Sans");
    EXPECT_EQ (lookAndFeel->typeface (true)->getName(), "DejaVu Sans");
    EXPECT_NE (lookAndFeel->typeface (false)->getStyle(), lookAndFeel->typeface (true)->getStyle());

    for (const auto [width, height] : { std::pair { 860, 440 }, { 760, 400 }, { 640, 360 } })
        for (bool advanced : { false, true })
        {
            SCOPED_TRACE (testing::Message() << width << " x " << height << (advanced ? ", advanced" : ", simple"));
            switchAdvanced (advanced);
            editor->setSize (width, height);
            juce::Image image (juce::Image::ARGB, width, height, true);
            TypefaceRecorder recorder (image);
            juce::Graphics g (recorder);
            editor->paintEntireComponent (g, true);
            EXPECT_EQ (recorder.faces, carried);
        }
}

TEST_F (EditorTypeface, TextTheFrameworkSetsIsInItWhileAWindowIsOpenAndTheDefaultReturnsAfter)
{
    // Menus and tooltips take the framework's default sans-serif font: while a window is
    // open, that is the carried typeface too; once the last one closes, the module's
    // default look is the framework's again.
    EXPECT_EQ (juce::Font (juce::FontOptions (13.0f)).getTypefacePtr(), lookAndFeel->typeface (false));
    EXPECT_EQ (juce::Font (juce::FontOptions (13.0f, juce::Font::bold)).getTypefacePtr(), lookAndFeel->typeface (true));
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &lookAndFeel.get());
}

TEST (EditorTypefaceAfterClosing, TheDefaultLookIsTheFrameworksAgain)
{
    const juce::LookAndFeel* carried = nullptr;
    {
        QuillaroAudioProcessor processor;
        QuillaroAudioProcessorEditor editor (processor, nullptr);
        carried = &juce::LookAndFeel::getDefaultLookAndFeel();
        EXPECT_NE (dynamic_cast<const QuillaroLookAndFeel*> (carried), nullptr);
    }
    EXPECT_EQ (dynamic_cast<const QuillaroLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
