/*
 * Drives the plug-in's editor through its JUCE child components and compares what they show with
 * the processor's parameters. Controls are looked up by caption, name or text, changed with
 * synchronous notifications, and the result is read from the raw parameter value or from a text
 * box; the way back sets a parameter and reads the control. The readout gets its text in
 * timerCallback(), which the tests call by hand instead of waiting for the timer. Two tests
 * replace the fixture's editor to see what a reopened window shows, and one builds its own
 * processor so that the parameters have their values before a window exists.
 */
#include "EditorTestSupport.h"

#include "QuillaroSite.h"
#include "dsp/Space.h"
#include "processor/ParameterIds.h"
#include "processor/SpaceReach.h"

#include <cmath>
#include <set>
#include <vector>

using namespace quillaro;

using namespace editor_test;

namespace
{
// The names knob() finds the sliders by, simple and advanced view together. A knob that is not
// listed here goes unchecked in the test of the read-only text box, without a failure.
const char* const knobCaptions[] { "Move",      "Base Distance", "Focus",     "Air",     "Room",  "Detail",
                                   "Character", "DeReverb",      "Transient", "Density", "Output" };

// Describes each visible direct child by its kind and its name or text. A set makes the comparison
// independent of the child order, but two controls with the same description fall together into
// one entry.
std::set<juce::String> visibleChildren (juce::Component& editor)
{
    std::set<juce::String> names;
    for (auto* child : editor.getChildren())
    {
        // The resize corner belongs to the window rather than to a view, so it stays out of the
        // set.
        if (! child->isVisible() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;
        // Labels are cut at their first space, which gives the hint and the changing readout a
        // stable key: "Source 1.00 m -> ..." becomes "label Source" and "Base Distance" becomes
        // "label Base". A component of no listed kind enters as "other", so an unexpected one
        // fails the comparison instead of passing unseen.
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            names.insert ("knob " + slider->getName());
        else if (auto* button = dynamic_cast<juce::Button*> (child))
            names.insert ("button " + button->getButtonText());
        else if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            names.insert ("combo " + combo->getName());
        else if (auto* l = dynamic_cast<juce::Label*> (child))
            names.insert ("label " + l->getText().upToFirstOccurrenceOf (" ", false, false));
        else
            names.insert ("other");
    }
    return names;
}
} // namespace

using EditorBehaviour = EditorFixture;

// Compares whole sets, so a control too many fails just as one too few does.
TEST_F (EditorBehaviour, FreshEditorShowsOnlyTheSimpleView)
{
    // Without this tick the readout has no text and would enter the set as "label " instead of
    // "label Source".
    editor->timerCallback();
    const std::set<juce::String> simple { "button Quillaro", "label Set",    "label Source",       "label Move",
                                          "label Base",      "knob Move",    "knob Base Distance", "button Auto Gain",
                                          "button Advanced", "label Motion", "combo Motion",       "label Space",
                                          "combo Space",     "button Listen", "button Sync to Picture" };
    EXPECT_EQ (visibleChildren (*editor), simple);
    EXPECT_FALSE (toggle (*editor, "Advanced").getToggleState());

    switchAdvanced (true);
    // The advanced view keeps the 15 entries of the simple one and adds nine knobs with their
    // captions, which makes 33.
    auto advanced = simple;
    for (const char* name : { "Focus", "Air", "Room", "Detail", "Character", "DeReverb", "Transient", "Density", "Output" })
    {
        advanced.insert (juce::String ("knob ") + name);
        advanced.insert (juce::String ("label ") + name);
    }
    EXPECT_EQ (visibleChildren (*editor), advanced);

    // The view choice belongs to the window, not to the plug-in: a reopened window is simple again.
    editor.reset();
    // The old editor is already gone at this point. Passing the new one to reset() alone would
    // construct it while the first still existed.
    editor.reset (new QuillaroAudioProcessorEditor (processor, nullptr));
    editor->timerCallback();
    EXPECT_FALSE (toggle (*editor, "Advanced").getToggleState());
    EXPECT_EQ (visibleChildren (*editor), simple);
    // A hidden knob is still a child and can be found; its empty bounds show that the simple
    // layout gave it no place.
    EXPECT_TRUE (knob (*editor, "Focus").getBounds().isEmpty());
}

TEST_F (EditorBehaviour, OnlyTheMoveTextBoxIsReadOnly)
{
    for (bool advanced : { false, true })
    {
        switchAdvanced (advanced);
        // One size for each size class: large, medium and small.
        for (auto size : { juce::Point<int> (860, 440), juce::Point<int> (700, 400), juce::Point<int> (640, 360) })
        {
            editor->setSize (size.x, size.y); // each size class rebuilds the text boxes
            // The knobs hidden in the simple view are checked there too, so each knob is seen six
            // times: two views by three sizes.
            for (const char* name : knobCaptions)
                EXPECT_EQ (knob (*editor, name).isTextBoxEditable(), juce::String (name) != "Move")
                    << name << " at " << size.x << " x " << size.y;
        }
    }
}

TEST_F (EditorBehaviour, KnobsAndToggleWriteTheirParameters)
{
    struct Case
    {
        const char* caption;
        const char* parameterId;
        double value;
    };
    // Each value is exact in binary, so the cast from double to float loses nothing and a
    // difference can only come from the knob or the parameter.
    const Case cases[] {
        { "Move", ParameterIds::distanceOffset, 7.25 },
        { "Base Distance", ParameterIds::initialDistance, 3.5 },
        { "Focus", ParameterIds::focus, -0.25 },
        { "Air", ParameterIds::air, 0.5 },
        { "Room", ParameterIds::room, -0.75 },
        { "Detail", ParameterIds::detail, 0.125 },
        { "Character", ParameterIds::roomCharacter, -2.5 },
        { "DeReverb", ParameterIds::deReverb, 0.625 },
        { "Transient", ParameterIds::transientBlur, 0.375 },
        { "Density", ParameterIds::density, -0.5 },
        { "Output", ParameterIds::output, -6.0 },
    };

    for (const auto& c : cases)
    {
        // The synchronous notification runs the listeners before setValue() returns, so the
        // parameter can be read on the next line.
        knob (*editor, c.caption).setValue (c.value, juce::sendNotificationSync);
        // The raw value is in the parameter's own units, not in the normalised 0 to 1 that a host
        // sees.
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (c.parameterId)->load(), (float) c.value) << c.caption;
    }

    auto& autoGain = toggle (*editor, "Auto Gain");
    // A new instance has Auto Gain on, so switching it off below is a real change.
    EXPECT_TRUE (autoGain.getToggleState());
    autoGain.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getRawParameterValue (ParameterIds::autoGain)->load(), 0.0f);

    // and the other way: automation moves the knob
    setParameter (processor, ParameterIds::focus, 0.5f);
    // The knob holds a double that came from a float parameter, hence a tolerance instead of
    // equality.
    EXPECT_NEAR (knob (*editor, "Focus").getValue(), 0.5, 1.0e-6);
}

// Each box lists its choices in the parameter's order, so a wrong offset between items
// and indices, or a box that does not follow the host, shows here.
TEST_F (EditorBehaviour, ChoiceBoxesWriteTheirParametersAndFollowTheHost)
{
    // An item's text with the raw parameter value it must write.
    struct Choice
    {
        const char* name;
        float index;
    };
    // The choices stand out of index order, and each differs from the one before it, the first
    // from the state at the start. So each step is a real change: a box that writes nothing leaves
    // the previous index behind and fails.
    const struct
    {
        const char* box;
        const char* parameterId;
        const char* atStart; // what a new instance shows
        std::vector<Choice> choices;
        // Differs both from the choice at the start and from the last one in the list, so a new
        // window that showed the default or a remembered choice would fail.
        Choice reopenedAt;
    } cases[] {
        { "Motion",
          ParameterIds::motion,
          "Glide",
          { { "Crossfade", 2.0f }, { "Stepped", 0.0f }, { "Glide", 1.0f } },
          { "Stepped", 0.0f } },
        { "Space",
          ParameterIds::space,
          "Living Room",
          { { "Church", 6.0f },
            { "Reflections Only", 0.0f },
            { "Concert Hall", 5.0f },
            { "Open Air", 1.0f },
            { "Studio Hall", 4.0f },
            { "Small Room", 2.0f },
            { "Living Room", 3.0f } },
          { "Reflections Only", 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.box);
        auto& box = comboBox (*editor, c.box);
        // The loops below visit only the choices of the table. The equal count makes sure that the
        // box offers no further item that would go unchecked.
        ASSERT_EQ (box.getNumItems(), (int) c.choices.size());
        EXPECT_EQ (box.getText(), c.atStart);

        for (const auto& choice : c.choices)
        {
            SCOPED_TRACE (choice.name);
            // Choosing the item as a user does, by its text.
            for (int item = 0; item < box.getNumItems(); ++item)
                if (box.getItemText (item) == choice.name)
                    box.setSelectedItemIndex (item, juce::sendNotificationSync);
            // If no item has the wanted text, nothing is selected and the parameter still holds
            // the previous choice, so this line reports that case as well.
            EXPECT_EQ (processor.parameters.getRawParameterValue (c.parameterId)->load(), choice.index);
        }

        for (const auto& choice : c.choices)
        {
            SCOPED_TRACE (choice.name);
            setParameter (processor, c.parameterId, choice.index); // as host automation or a restored state
            // No timer tick lies between the two lines: the box has to follow the parameter
            // itself, not the 50 ms refresh.
            EXPECT_EQ (box.getText(), choice.name);
        }

        // A window opened on a processor at another choice shows that one.
        setParameter (processor, c.parameterId, c.reopenedAt.index);
        // The reference box points into the editor that is destroyed here and must not be used
        // afterwards, so the next line looks the box up again. The following case of the table
        // then works on this new editor.
        editor.reset (new QuillaroAudioProcessorEditor (processor, nullptr));
        EXPECT_EQ (comboBox (*editor, c.box).getText(), c.reopenedAt.name);
    }
}

// What the host hears of the window: a knob's drag is one gesture around its changes, a
// click on a toggle or a choice a complete one. A host records automation and undo steps
// from these.
TEST_F (EditorBehaviour, ControlsSendTheirChangesAsGestures)
{
    // Notes each callback as its kind and the parameter's index, in order of arrival, so that a
    // whole sequence can be compared as one text.
    struct Recorder final : juce::AudioProcessorListener
    {
        juce::StringArray events;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + juce::String (index)); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }
        // Pure virtual in the listener, so it has to be here; what it reports is no part of a
        // gesture.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } recorder;
    processor.addListener (&recorder);
    const auto index = [] (ParameterIndex p) { return juce::String (indexOf (p)); };

    // The box starts at Glide, index 1, so item 0 is a real change and not a repeated selection.
    comboBox (*editor, "Motion").setSelectedItemIndex (0, juce::sendNotificationSync);
    toggle (*editor, "Sync to Picture").setToggleState (true, juce::sendNotificationSync);
    const auto motion = index (ParameterIndex::motion), sync = index (ParameterIndex::sync);
    // The whole sequence is compared, so a second change inside a gesture, or one gesture opened
    // before the other has ended, fails too.
    EXPECT_EQ (recorder.events.joinIntoString (", "), "begin " + motion + ", change " + motion + ", end " + motion + ", begin " + sync
                                                          + ", change " + sync + ", end " + sync);

    // A drag across the Base Distance knob, as the mouse makes it.
    recorder.events.clear();
    auto& base = knob (*editor, "Base Distance");
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds an event whose press position is the knob's centre whatever the current position is,
    // so the slider measures the drag from there. The last two arguments are a single click and no
    // drag marked yet.
    const auto at = [&] (juce::Point<float> position, juce::ModifierKeys keys)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, position, keys, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &base, &base,
                                 now, base.getLocalBounds().getCentre().toFloat(), now, 1, false);
    };
    const auto centre = base.getLocalBounds().getCentre().toFloat();
    base.mouseDown (at (centre, juce::ModifierKeys::leftButtonModifier));
    // The y axis points down, so -30 moves the mouse up, which raises the knob's value.
    base.mouseDrag (at (centre + juce::Point<float> (0.0f, -30.0f), juce::ModifierKeys::leftButtonModifier));
    base.mouseUp (at (centre + juce::Point<float> (0.0f, -30.0f), {}));
    // Removed before the first ASSERT: a failing one returns from the test at once, and the
    // processor would keep a pointer to the destroyed local recorder.
    processor.removeListener (&recorder);

    // A gesture needs at least begin, one change and end. The slider may send more changes during
    // the drag, so only the first two events and the last one are fixed below.
    ASSERT_GE (recorder.events.size(), 3) << recorder.events.joinIntoString (", ").toStdString();
    EXPECT_EQ (recorder.events[0], "begin " + index (ParameterIndex::baseDistance));
    EXPECT_EQ (recorder.events[1], "change " + index (ParameterIndex::baseDistance));
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "end " + index (ParameterIndex::baseDistance));
    // Base Distance starts at 1.00 m, so a larger value shows that the upward drag reached the
    // processor.
    EXPECT_GT (processor.getSourceMetres(), 1.0f);
}

TEST_F (EditorBehaviour, TypingIntoATextBoxSetsTheParameterThroughItsOwnParsing)
{
    // Numbers are typed in the parameter's own units, with or without the unit's name: "4.25 m" is
    // read as 4.25, and "0.25" for Focus is a quarter of the range above zero, not a quarter of a
    // percent. The last column is the parameter's own wording, which replaces what was typed:
    // "3.5" comes back as "3.50 m".
    const struct
    {
        const char* caption;
        const char* parameterId;
        const char* typed;
        float expected;
        const char* shownAfter;
    } cases[] {
        { "Base Distance", ParameterIds::initialDistance, "3.5", 3.5f, "3.50 m" },
        { "Base Distance", ParameterIds::initialDistance, "4.25 m", 4.25f, "4.25 m" },
        { "Output", ParameterIds::output, "-6", -6.0f, "-6.00 dB" },
        { "Focus", ParameterIds::focus, "0.25", 0.25f, "Direct +25%" },
        { "Character", ParameterIds::roomCharacter, "-1.25", -1.25f, "-1.25 (Dry)" },
        { "DeReverb", ParameterIds::deReverb, "0.5", 0.5f, "50%" },
    };

    // Output, Focus, Character and DeReverb are visible only in the advanced view.
    switchAdvanced (true);
    for (const auto& c : cases)
    {
        auto& slider = knob (*editor, c.caption);
        // The slider keeps its text box as a child Label, so a predicate that accepts any label is
        // enough. The pointer is fetched anew for each case, as a text box does not outlive a
        // rebuild by its slider.
        auto* box = findChild<juce::Label> (slider, [] (juce::Label&) { return true; });
        ASSERT_NE (box, nullptr) << c.caption;
        EXPECT_TRUE (box->isEditable()) << c.caption;

        box->setText (c.typed, juce::sendNotificationSync); // what committing a typed entry does
        EXPECT_NEAR (processor.parameters.getRawParameterValue (c.parameterId)->load(), c.expected, 1.0e-6f) << c.caption;
        EXPECT_EQ (textBoxText (slider), c.shownAfter) << c.caption;
    }

    // Move's text box is the exception: its text combines two distances and is not meant for
    // typing.
    auto* moveBox = findChild<juce::Label> (knob (*editor, "Move"), [] (juce::Label&) { return true; });
    ASSERT_NE (moveBox, nullptr);
    EXPECT_FALSE (moveBox->isEditable());
}

// Has its own processor instead of the fixture's, because the parameters must hold their values
// before the editor is built.
TEST (EditorTextBoxes, OpenWindowShowsEachKnobsOwnWording)
{
    QuillaroAudioProcessor processor;
    const std::pair<const char*, float> preset[] {
        { ParameterIds::initialDistance, 1.0f }, { ParameterIds::distanceOffset, 5.0f },
        { ParameterIds::focus, 0.25f },          { ParameterIds::air, -0.4f },
        { ParameterIds::room, -0.3f },           { ParameterIds::detail, 0.0f },
        { ParameterIds::roomCharacter, -1.25f }, { ParameterIds::deReverb, 0.125f },
        { ParameterIds::transientBlur, -0.6f },  { ParameterIds::density, -1.0f },
        { ParameterIds::output, -6.0f },
    };
    for (const auto& [id, value] : preset)
        setParameter (processor, id, value);

    // No parameter changes from here on and no tick is run, so the texts below must come from the
    // editor's construction. Being declared after the processor, the editor is also destroyed
    // before it.
    QuillaroAudioProcessorEditor editor (processor, nullptr);

    // How the values above are worded: Move shows its target and the difference to Base Distance,
    // 5.00 - 1.00 = +4.00. For Air, Transient and Density the word carries the sign, so -0.4 reads
    // "Open +40%", while Room keeps the minus in "ER -30%". DeReverb's 0.125 is 12.5 percent,
    // shown rounded as 13%.
    const std::pair<const char*, const char*> expected[] {
        { "Move", "Target 5.00 m (+4.00 m)" },
        { "Base Distance", "1.00 m" },
        { "Focus", "Direct +25%" },
        { "Air", "Open +40%" },
        { "Room", "ER -30%" },
        { "Detail", "Neutral" },
        { "Character", "-1.25 (Dry)" },
        { "DeReverb", "13%" },
        { "Transient", "Sharp +60%" },
        { "Density", "Tight +100%" },
        { "Output", "-6.00 dB" },
    };
    for (const auto& [caption, text] : expected)
        EXPECT_EQ (textBoxText (knob (editor, caption)), text) << caption;
}

// Move's parameter is the target distance itself, whatever its id says. The difference in its text
// is worked out when that text is rendered, so it can lag behind a later change of Base Distance.
TEST_F (EditorBehaviour, MoveTextReadsTheLiveBaseDistanceWhenMoveRefreshes)
{
    auto& move = knob (*editor, "Move");

    setParameter (processor, ParameterIds::initialDistance, 2.0f);
    // Rendered against the Base Distance set just before: 0.50 - 2.00 = -1.50.
    move.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (textBoxText (move), "Target 0.50 m (-1.50 m)");

    // Base Distance alone leaves the Move text as it was; the readout carries the live difference.
    setParameter (processor, ParameterIds::initialDistance, 10.0f);
    // The tick recalculates the readout, 0.50 - 10.00 = -9.50, but does not touch the Move text.
    editor->timerCallback();
    EXPECT_EQ (textBoxText (move), "Target 0.50 m (-1.50 m)");
    EXPECT_TRUE (labelStartingWith (*editor, "Source ").getText().contains ("Delta -9.50 m"));

    // The next Move change renders against the Base Distance of that moment.
    move.setValue (0.75, juce::sendNotificationSync);
    // Now 0.75 - 10.00 = -9.25: the Base Distance set earlier counts at last.
    EXPECT_EQ (textBoxText (move), "Target 0.75 m (-9.25 m)");
}

// Where the space has no walls the readout gives Move's range; in a room, once Move passes
// the room's reach, it says that the source stands at the far wall and how far that is.
TEST_F (EditorBehaviour, ReadoutShowsTheProcessorsDistances)
{
    // Spaces 0 and 1 have no walls. The rows cover a target farther away, a nearer one, an equal
    // one, whose difference carries no sign, the smallest visible step of 0.01 m, and both ends of
    // the range.
    const struct
    {
        int space;
        float base, move;
        const char* text;
    } cases[] {
        { 0, 1.0f, 5.0f, "Source 1.00 m -> Target 5.00 m\nDelta +4.00 m   [Range 0.0 to 20 m]" },
        { 1, 2.0f, 0.5f, "Source 2.00 m -> Target 0.50 m\nDelta -1.50 m   [Range 0.0 to 20 m]" },
        { 0, 3.0f, 3.0f, "Source 3.00 m -> Target 3.00 m\nDelta 0.00 m   [Range 0.0 to 20 m]" },
        { 1, 1.0f, 1.01f, "Source 1.00 m -> Target 1.01 m\nDelta +0.01 m   [Range 0.0 to 20 m]" },
        { 1, 0.0f, 20.0f, "Source 0.00 m -> Target 20.00 m\nDelta +20.00 m   [Range 0.0 to 20 m]" },
    };

    for (const auto& c : cases)
    {
        setParameter (processor, ParameterIds::space, (float) c.space);
        // The expected texts all end with the range. With a finite reach the readout could name
        // the far wall instead, so a space with walls stops the test here.
        ASSERT_TRUE (std::isinf (processor.getReachMetres())) << "a space without walls holds a source at any distance";
        setParameter (processor, ParameterIds::initialDistance, c.base);
        setParameter (processor, ParameterIds::distanceOffset, c.move);
        editor->timerCallback();
        // An exception from the lookup counts as a failure of this row, and the loop goes on with
        // the next.
        EXPECT_NO_THROW (EXPECT_EQ (labelStartingWith (*editor, "Source ").getText(), c.text));
    }

    // Every room whose reach Move can pass: at the last step of Move within the reach, and
    // at the step after it, from either side of the reach.
    auto& move = knob (*editor, "Move");
    // Counts the rooms that were really checked, so that the loop cannot pass by skipping them
    // all.
    int roomsPassed = 0;
    for (int index = 0; index < numSpaces; ++index)
    {
        // The reach comes from the space directly, not from the processor under test. An infinite
        // reach, or one at or beyond the end of Move's range, is skipped, as Move cannot get past
        // it.
        const auto reach = spaceReachMetres (spaceAt (index));
        if (! (reach < move.getMaximum()))
            continue;
        ++roomsPassed;
        setParameter (processor, ParameterIds::space, (float) index);
        // The largest step of Move that does not exceed the reach. With a step of 0.01 and a reach
        // of 4.567, for instance, this is 4.56, and one step more, 4.57, lies past the wall.
        const auto within = (float) (std::floor (reach / move.getInterval()) * move.getInterval());
        for (const float base : { 0.5f, 20.0f })
        {
            for (const bool past : { false, true })
            {
                const auto target = past ? within + (float) move.getInterval() : within;
                SCOPED_TRACE (juce::String (spaceAt (index).name) + ", reach " + juce::String (reach, 4) + ", from "
                              + juce::String (base) + " to " + juce::String (target));
                setParameter (processor, ParameterIds::initialDistance, base);
                setParameter (processor, ParameterIds::distanceOffset, target);
                // The parameter may round the target. This makes sure that it still lies on the
                // intended side of the wall before the text is judged by it.
                ASSERT_EQ (processor.getTargetMetres() > reach, past) << "Move took the step " << processor.getTargetMetres();
                editor->timerCallback();

                const auto lines = juce::StringArray::fromLines (labelStartingWith (*editor, "Source ").getText());
                ASSERT_EQ (lines.size(), 2);
                // The first line names the target as set by Move, even past the wall; only the
                // note in the second line tells where the source stands.
                EXPECT_TRUE (lines[0].endsWith ("-> Target " + juce::String (processor.getTargetMetres(), 2) + " m")) << lines[0];
                // Leaves the note without its opening bracket but with the closing one, as in
                // "Range 0.0 to 20 m]".
                const auto note = lines[1].fromFirstOccurrenceOf ("   [", false, false);
                if (! past)
                {
                    EXPECT_EQ (note, "Range 0.0 to 20 m]");
                    continue;
                }
                ASSERT_TRUE (note.startsWith ("At far wall ") && note.endsWith (" m]")) << lines[1];
                // Cuts out the bare number: "At far wall 4.6 m]" gives "4.6".
                const auto named =
                    note.fromFirstOccurrenceOf ("At far wall ", false, false).upToFirstOccurrenceOf (" m]", false, false);
                EXPECT_TRUE (named.containsOnly ("0123456789.") && named.fromFirstOccurrenceOf (".", false, false).length() == 1)
                    << named;
                // One decimal place rounds by up to 0.05, and the rest allows for float error: a
                // reach of 4.567 shown as 4.6 is 0.033 off.
                EXPECT_NEAR (named.getDoubleValue(), reach, 0.05 + 1.0e-6);
            }
        }
    }
    EXPECT_GT (roomsPassed, 0) << "no room's reach lies within Move's range";
}

TEST_F (EditorBehaviour, ReadoutIsEmptyUntilTheFirstTickAt20Hz)
{
    // The reference has to be taken now: after the tick the label has a text and can no longer be
    // found by an empty one.
    auto& readout = label (*editor, ""); // the only label without text before the first tick
    EXPECT_EQ (readout.getJustificationType(), juce::Justification::centred);
    EXPECT_TRUE (editor->isTimerRunning());
    // 20 ticks a second are 1000 / 20 = 50 ms apart.
    EXPECT_EQ (editor->getTimerInterval(), 50);

    editor->timerCallback();
    EXPECT_EQ (readout.getText(), "Source 1.00 m -> Target 1.00 m\nDelta 0.00 m   [Range 0.0 to 20 m]");
}

TEST_F (EditorBehaviour, TitleLinkOpensReleaseNotesAlsoThroughTheBadge)
{
    auto& link = titleLink (*editor);
    EXPECT_EQ (link.getButtonText(), "Quillaro");
    EXPECT_EQ (link.getTooltip(), "Open release notes");

    const auto url = link.getURL().toString (true); // as the button hands it to the browser
    EXPECT_TRUE (url.startsWith ("https://")) << url;
    // The complete string is compared, so an escaped "#" would fail. The site's address must not
    // end with a slash, as the path appended here begins with one.
    EXPECT_EQ (url, juce::String (QUILLARO_SITE_URL) + "/support/quillaro/#release-notes");

    auto& dot = badge (*editor);
    EXPECT_FALSE (dot.isVisible());

    // Once shown, the dot must let a click through to the link.
    editor->setVisible (true);
    // getComponentAt() passes over invisible components, so the dot could not stand in the link's
    // way unless both it and the editor are visible.
    dot.setVisible (true);
    EXPECT_EQ (editor->getComponentAt (dot.getBounds().getCentre()), &link);
}

TEST_F (EditorBehaviour, ColoursOfTheControls)
{
    // The colours are written as alpha, red, green, blue: 0xf2f5f5f5 is the light grey 245 at an
    // alpha of 242 out of 255.
    const struct
    {
        juce::Component* component;
        int colourId;
        juce::uint32 argb;
    } cases[] {
        { &titleLink (*editor), juce::HyperlinkButton::textColourId, 0xfaf5f5f5 },
        { &labelStartingWith (*editor, "Set the"), juce::Label::textColourId, 0xe0f5f5f5 },
        { &label (*editor, "Move"), juce::Label::textColourId, 0xf2f5f5f5 },
        { &label (*editor, "Output"), juce::Label::textColourId, 0xf2f5f5f5 },
        { &toggle (*editor, "Auto Gain"), juce::ToggleButton::textColourId, 0xf2f5f5f5 },
        { &knob (*editor, "Move"), juce::Slider::textBoxTextColourId, 0xffffffff },
        { &knob (*editor, "Base Distance"), juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { &knob (*editor, "Focus"), juce::Slider::textBoxBackgroundColourId, 0xff101419 },
        { &knob (*editor, "Output"), juce::Slider::rotarySliderFillColourId, 0xfff8b97a },
        { &knob (*editor, "Density"), juce::Slider::rotarySliderOutlineColourId, 0xff394654 },
        { &label (*editor, "Motion"), juce::Label::textColourId, 0xf2f5f5f5 },
        { &comboBox (*editor, "Motion"), juce::ComboBox::backgroundColourId, 0xff101419 },
        { &comboBox (*editor, "Motion"), juce::ComboBox::textColourId, 0xffffffff },
        { &comboBox (*editor, "Motion"), juce::ComboBox::arrowColourId, 0xfff8b97a },
        { &label (*editor, "Space"), juce::Label::textColourId, 0xf2f5f5f5 },
        { &comboBox (*editor, "Space"), juce::ComboBox::backgroundColourId, 0xff101419 },
        { &comboBox (*editor, "Space"), juce::ComboBox::textColourId, 0xffffffff },
        { &comboBox (*editor, "Space"), juce::ComboBox::outlineColourId, 0xff394654 },
        { &comboBox (*editor, "Space"), juce::ComboBox::arrowColourId, 0xfff8b97a },
    };

    for (const auto& c : cases)
    {
        // True only for a colour set on the component itself. An equal colour that comes from the
        // look-and-feel would pass the next line but not this one.
        EXPECT_TRUE (c.component->isColourSpecified (c.colourId)) << c.component->getName();
        EXPECT_EQ (c.component->findColour (c.colourId).getARGB(), c.argb) << c.component->getName();
    }
}

TEST_F (EditorBehaviour, BackgroundIsTheGradientWithTwoSoftGlows)
{
    // As large as the default window, so the pixel positions below match the editor's coordinates.
    juce::Image image (juce::Image::ARGB, 860, 440, true);
    {
        // The inner scope destroys the graphics context, and so finishes the drawing, before the
        // pixels are read.
        juce::Graphics g (image);
        editor->paint (g); // the editor's own drawing only, without its children
    }

    // Allows two steps per channel for rounding in gradient and blending; alpha is not compared.
    auto near = [] (juce::Colour actual, juce::Colour expected)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= 2 && std::abs (actual.getGreen() - expected.getGreen()) <= 2
            && std::abs (actual.getBlue() - expected.getBlue()) <= 2;
    };

    // The opposite corners hold the two ends of the gradient.
    EXPECT_TRUE (near (image.getPixelAt (0, 0), juce::Colour (26, 31, 37))) << image.getPixelAt (0, 0).toString();
    EXPECT_TRUE (near (image.getPixelAt (859, 439), juce::Colour (8, 10, 14))) << image.getPixelAt (859, 439).toString();

    // Each glow's centre against a point outside both glows on the same gradient line:
    // the glow's colour laid over the plain gradient at its alpha.
    const struct
    {
        // The two points of a pair agree in 860x + 440y, their position along the diagonal, and so
        // in the plain gradient's colour: (654, 180) gives 641640 and (522, 439) gives 642080;
        // (86, 264) gives 190120 and (221, 0) gives 190060.
        juce::Point<int> glowCentre, sameGradientOutside;
        juce::Colour glow;
    } glows[] {
        { { 654, 180 }, { 522, 439 }, juce::Colour (0x1f82c2ffu) },
        { { 86, 264 }, { 221, 0 }, juce::Colour (0x1affb778u) },
    };

    for (const auto& glow : glows)
    {
        const auto plain = image.getPixelAt (glow.sameGradientOutside.x, glow.sameGradientOutside.y);
        // An alpha of 0x1f is 31 of 255, so the first glow makes up about 12 percent of the
        // expected colour and the plain gradient the rest.
        const auto expected = plain.overlaidWith (glow.glow);
        const auto actual = image.getPixelAt (glow.glowCentre.x, glow.glowCentre.y);
        EXPECT_TRUE (near (actual, expected)) << actual.toString() << " instead of " << expected.toString();
    }
}
