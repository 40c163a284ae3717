#include "EditorTestSupport.h"
#include "ListenTestSupport.h"

#include "listen/DistanceEstimator.h"
#include "processor/ParameterIds.h"

using namespace quillaro;
using namespace quillaro::editor_test;
using namespace quillaro::listen_test;

namespace
{
// What the host hears of Base Distance: gestures and values.
struct HostSide : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int values = 0, begins = 0, ends = 0;
};

struct ListenButtonFlow : EditorFixture
{
    static constexpr double rate = 48000.0;

    ListenButtonFlow()
    {
        processor.prepareToPlay (rate, 512);
        base().addListener (&host);
    }
    ~ListenButtonFlow() override { base().removeListener (&host); }

    juce::RangedAudioParameter& base() { return *processor.parameters.getParameter (ParameterIds::initialDistance); }
    float baseMetres() { return base().convertFrom0to1 (base().getValue()); }
    ListenButton& button() { return listenButton (*editor); }
    juce::String shown() { return textBox (button()).getText(); }
    void click()
    {
        button().triggerClick();
        dispatchPending(); // triggerClick goes through the message queue
    }
    // Waits up to 20 s for the listener's first answer, without handling the message
    // that carries it to the window.
    int waitForAnAnswerLeftInTheQueue()
    {
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (processor.getInputListener().getNumAnswers() == 0 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        return processor.getInputListener().getNumAnswers();
    }

    HostSide host;
};
} // namespace

TEST_F (ListenButtonFlow, OffersTheEstimateAndTakesItAsBaseDistanceInOneGesture)
{
    EXPECT_EQ (shown(), "Listen");
    click();
    ASSERT_TRUE (processor.getInputListener().isListening());
    EXPECT_EQ (shown(), juce::String::fromUTF8 ("Listening\xe2\x80\xa6"));

    // Long enough for one answer and too short for a second: a later offer could replace
    // the one read below before the click lands, as it can on a slow machine.
    const auto material = notesInARoom (InputListener::firstAnalysisSeconds + 0.5, rate);
    static_assert (0.5 < InputListener::analysisIntervalSeconds);
    play (processor, material);
    ASSERT_TRUE (dispatchUntil ([this] { return shown().startsWith ("Use "); }, 20000)) << shown();
    EXPECT_EQ (processor.getInputListener().getDroppedSamples(), 0);

    // The offer is the estimator's answer for what was played, as precise as it is worth.
    const float* channels[] { material.getReadPointer (0), material.getReadPointer (1) };
    const auto direct = listen::DistanceEstimator::estimate (channels, 2, material.getNumSamples(), rate);
    ASSERT_TRUE (direct.ok()) << direct.reason();
    const auto offered = shown().fromFirstOccurrenceOf ("Use ", false, false).upToFirstOccurrenceOf (" m", false, false);
    EXPECT_NEAR (offered.getFloatValue(), direct.metres, 0.25f * direct.metres) << shown();
    EXPECT_TRUE (button().getTooltip().contains (" to ")) << "the range: " << button().getTooltip();
    EXPECT_EQ (host.values, 0);
    EXPECT_EQ (host.begins, 0);

    click();
    EXPECT_EQ (processor.getInputListener().getNumAnswers(), 1);
    EXPECT_FLOAT_EQ (baseMetres(), offered.getFloatValue());
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_EQ (host.values, 1);
    EXPECT_FALSE (processor.getInputListener().isListening());
    EXPECT_EQ (shown(), "Listen");

    // Nothing but Base Distance is kept: a saved state holds no trace of listening.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    const auto xml = QuillaroAudioProcessor::readStateXml (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->toString().containsIgnoreCase ("listen"));
}

// An answer already on its way when the user cancels must not bring the offer back,
// and the cancel sets nothing.
TEST_F (ListenButtonFlow, ACancelDropsAnswersOnTheirWayAndSetsNothing)
{
    const auto before = baseMetres();
    click();
    play (processor, notesInARoom (5.0, rate));

    ASSERT_GT (waitForAnAnswerLeftInTheQueue(), 0);

    // The click is handled at once, ahead of the answer waiting in the queue.
    button().onClick();
    EXPECT_FALSE (processor.getInputListener().isListening());
    dispatchPending();
    EXPECT_EQ (shown(), "Listen");
    EXPECT_FLOAT_EQ (baseMetres(), before);
    EXPECT_EQ (host.values + host.begins + host.ends, 0);

    // Listening again starts from nothing: no offer before new material.
    click();
    dispatchPending();
    EXPECT_EQ (shown(), juce::String::fromUTF8 ("Listening\xe2\x80\xa6"));
}

// The user presses while it listens, and the offer arrives before the release: the
// click cancels as pressed; it does not take a distance the user never saw.
TEST_F (ListenButtonFlow, AnOfferArrivingDuringThePressIsNotTaken)
{
    const auto before = baseMetres();
    click();
    play (processor, notesInARoom (5.0, rate));
    ASSERT_GT (waitForAnAnswerLeftInTheQueue(), 0);

    // A mouse press on "Listening…"; the answer arrives; then the release.
    const auto centre = button().getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &button(), &button(), now,
                                  centre, now, 1, false);
    button().mouseDown (press);
    dispatchPending();
    ASSERT_TRUE (shown().startsWith ("Use ")) << shown();
    button().mouseUp (press.withNewPosition (centre));

    EXPECT_FALSE (processor.getInputListener().isListening());
    EXPECT_EQ (shown(), "Listen");
    EXPECT_FLOAT_EQ (baseMetres(), before);
    EXPECT_EQ (host.values + host.begins + host.ends, 0);
}

TEST_F (ListenButtonFlow, MaterialThatCannotTellSaysSoAndKeepsListening)
{
    const auto before = baseMetres();
    click();
    play (processor, steadyNoise (6.0, rate));
    ASSERT_TRUE (dispatchUntil ([this] { return shown() == "Can't tell"; }, 20000)) << shown();
    EXPECT_TRUE (button().getTooltip().contains ("steady noise")) << button().getTooltip();
    EXPECT_TRUE (processor.getInputListener().isListening());

    click();
    EXPECT_FALSE (processor.getInputListener().isListening());
    EXPECT_EQ (shown(), "Listen");
    EXPECT_FLOAT_EQ (baseMetres(), before);
    EXPECT_EQ (host.values + host.begins + host.ends, 0);
}
