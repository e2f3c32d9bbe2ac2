/*
 * Drives the plugin editor against a processor subclass that records every program change,
 * parameter write and gesture, so each test can check both what the editor asks for and what it
 * leaves alone. EditorFixture opens the editor on demand and holds it in a unique_ptr, so a test
 * can close it with reset and open it again. Parts finds the controls by their child index, so it
 * depends on the order in which the editor's constructor adds them. The tests cover the default
 * size and limits, the macro knob mappings, preset and tuning menu choices, switching between the
 * main and technical views, exact layout rectangles and pixel colours in snapshots.
 */
#include "EditorTestSupport.h"
#include "PluginEditor.h"

#include <gtest/gtest.h>

namespace juce::detail
{
// The framework's own one-message dispatcher (its modal dispatch loops are compiled out here).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Records what the editor asks of the processor: program changes, parameter writes, gestures.
struct RecordingProcessor : VelmoDralkAudioProcessor, juce::AudioProcessorListener
{
    // Each index passed to setCurrentProgram, in call order; an empty vector shows the editor
    // selected no program.
    std::vector<int> programCalls;
    // Parameter indices in the order the listener hears of them, compared whole against an
    // expected order.
    std::vector<int> writtenParameters;
    // Begin and end both add one, so a complete gesture counts two.
    int gestures = 0;
    // What getCurrentProgram reports; tests set it directly before opening, so the selector has a
    // current program without any call being recorded.
    int program = 0;

    // The processor listens to itself, so every parameter change it broadcasts lands in
    // writtenParameters; the destructor body removes the listener before the base processor is
    // torn down.
    RecordingProcessor() { addListener (this); }
    ~RecordingProcessor() override { removeListener (this); }

    int getCurrentProgram() override { return program; }
    // The call is recorded and program updated before the base runs its real program change, so
    // anything it triggers already sees the new index.
    void setCurrentProgram (int index) override
    {
        programCalls.push_back (index);
        program = index;
        VelmoDralkAudioProcessor::setCurrentProgram (index);
    }

    // index is the parameter's position, the same number indexOf returns for an ID, so the two can
    // be compared directly.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { writtenParameters.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }

    // Reads the tree's raw value in the parameter's own units (bits, Hz), not the normalised 0..1;
    // the ID must name a parameter of apvts.
    float plain (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }
    int indexOf (const juce::String& id) { return apvts.getParameter (id)->getParameterIndex(); }
};

// The editor's children in the order the constructor adds them, bottom to top.
struct Parts
{
    RoastingChicken* chicken = nullptr;
    juce::Label* title = nullptr;
    juce::Slider* crush = nullptr;
    juce::Label* crushLabel = nullptr;
    juce::Slider* warp = nullptr;
    juce::Label* warpLabel = nullptr;
    juce::ComboBox* presets = nullptr;
    juce::TextButton* hood = nullptr;
    TechnicalPanel* panel = nullptr;

    // A child of the wrong type at an index, or no child there, casts to null, so a change in
    // child order shows up as complete() failing.
    explicit Parts (juce::Component& editor)
    {
        auto child = [&editor] (int i) { return editor.getChildComponent (i); };
        chicken = dynamic_cast<RoastingChicken*> (child (0));
        title = dynamic_cast<juce::Label*> (child (1));
        crush = dynamic_cast<juce::Slider*> (child (2));
        crushLabel = dynamic_cast<juce::Label*> (child (3));
        warp = dynamic_cast<juce::Slider*> (child (4));
        warpLabel = dynamic_cast<juce::Label*> (child (5));
        presets = dynamic_cast<juce::ComboBox*> (child (6));
        hood = dynamic_cast<juce::TextButton*> (child (7));
        panel = dynamic_cast<TechnicalPanel*> (child (8));
    }

    bool complete() const { return chicken && title && crush && crushLabel && warp && warpLabel && presets && hood && panel; }
};

// juceInit is declared first so the GUI framework is up before the processor and editor exist;
// members are destroyed in reverse, editor first and the framework last.
struct EditorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    RecordingProcessor processor;
    std::unique_ptr<VelmoDralkAudioProcessorEditor> editor;

    // The new editor is built before any previous one is destroyed; the returned Parts holds raw
    // pointers into this editor and is only usable until the next open or editor.reset().
    Parts open()
    {
        editor = std::make_unique<VelmoDralkAudioProcessorEditor> (processor);
        return Parts (*editor);
    }

    // What a click on "UNDER THE HOOD" does: flip the toggle and run the click callback.
    static void click (juce::Button& b) { b.setToggleState (! b.getToggleState(), juce::sendNotificationSync); }
};

// Writes a snapshot to $VELMO_SNAPSHOT_DIR, when set, for a person to look at.
void keep (const juce::Image& image, const char* name)
{
    // Without the variable nothing is written. The old file is deleted first because a
    // FileOutputStream on an existing file writes after its end instead of replacing it.
    if (const auto* dir = std::getenv ("VELMO_SNAPSHOT_DIR"))
    {
        const auto file = juce::File (dir).getChildFile (name);
        file.deleteFile();
        if (juce::FileOutputStream out (file); out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

// Width over height, as the 620 / 560 expectations show.
double aspectOf (VelmoDralkAudioProcessorEditor& e) { return e.getConstrainer()->getFixedAspectRatio(); }
} // namespace

TEST_F (EditorFixture, OpensInTheMainViewAtItsDefaultSizeWithoutTouchingTheSound)
{
    // Program 6 should show as item ID 7, since item IDs are program numbers plus one.
    processor.program = 6;
    const auto parts = open();
    ASSERT_TRUE (parts.complete());

    EXPECT_EQ (editor->getWidth(), 620);
    EXPECT_EQ (editor->getHeight(), 560);
    EXPECT_DOUBLE_EQ (aspectOf (*editor), 620.0 / 560.0);
    EXPECT_TRUE (editor->isResizable());
    const auto* c = editor->getConstrainer();
    EXPECT_EQ (c->getMinimumWidth(), 480);
    EXPECT_EQ (c->getMaximumWidth(), 1600);
    EXPECT_EQ (c->getMinimumHeight(), 430);
    EXPECT_EQ (c->getMaximumHeight(), 1050);
    EXPECT_FALSE (editor->isShowingTechnical());
    EXPECT_FALSE (parts.panel->isVisible());
    EXPECT_TRUE (parts.chicken->isVisible() && parts.crush->isVisible() && parts.warp->isVisible());

    EXPECT_EQ (parts.title->getText(), "VELMO  DRALK");
    EXPECT_EQ (parts.crushLabel->getText(), "CRUSH");
    EXPECT_EQ (parts.warpLabel->getText(), "WARP");
    EXPECT_EQ (parts.hood->getButtonText(), "UNDER THE HOOD");
    EXPECT_TRUE (parts.hood->getClickingTogglesState());
    EXPECT_FALSE (parts.hood->getToggleState());

    // Both knobs open at 0 whatever the parameters hold, in thousandth steps from 0 to 1.
    for (auto* knob : { parts.crush, parts.warp })
    {
        EXPECT_EQ (knob->getValue(), 0.0);
        EXPECT_EQ (knob->getMinimum(), 0.0);
        EXPECT_EQ (knob->getMaximum(), 1.0);
        EXPECT_EQ (knob->getInterval(), 0.001);
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_NE (dynamic_cast<ArcadeKnobLookAndFeel*> (&knob->getLookAndFeel()), nullptr);
    }
    EXPECT_NE (dynamic_cast<ArcadeKnobLookAndFeel*> (&parts.presets->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<ArcadeKnobLookAndFeel*> (&parts.hood->getLookAndFeel()), nullptr);
    EXPECT_EQ (dynamic_cast<ArcadeKnobLookAndFeel*> (&parts.title->getLookAndFeel()), nullptr);

    // The selector lists the 20 programs and shows the current one, without selecting it again;
    // its menu ends with the tuning section, with IDs of its own.
    ASSERT_EQ (parts.presets->getNumItems(), 20);
    {
        // Separators and headings carry ID 0 and are skipped; only the last four real items are
        // checked against the tuning range.
        std::vector<int> ids;
        const auto menu = dynamic_cast<PresetSelector&> (*parts.presets).createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0)
                ids.push_back (it.getItem().itemID);
        ASSERT_GE (ids.size(), 4u);
        // The ASSERT_GE above keeps ids.size() - 4 from wrapping round.
        for (auto i = ids.size() - 4; i < ids.size(); ++i)
            EXPECT_TRUE (ids[i] >= TuningMenu::firstItemId && ids[i] <= TuningMenu::lastItemId);
    }
    for (int i = 0; i < 20; ++i)
    {
        // Item i has ID i + 1 and text starting with the two-digit number, as "01. ".
        EXPECT_EQ (parts.presets->getItemId (i), i + 1);
        EXPECT_TRUE (parts.presets->getItemText (i).startsWith (juce::String (i + 1).paddedLeft ('0', 2) + ". "));
    }
    EXPECT_EQ (parts.presets->getItemText (0), "01. Ostrel Wobble");
    EXPECT_EQ (parts.presets->getItemText (19), "20. Motherboard Melt");
    EXPECT_EQ (parts.presets->getSelectedId(), 7);
    EXPECT_TRUE (processor.programCalls.empty());
    EXPECT_TRUE (processor.writtenParameters.empty());
}

TEST_F (EditorFixture, SelectorTitlesAreTheProgramNames)
{
    ASSERT_EQ (processor.getNumPrograms(), 20);
    const auto parts = open();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (parts.presets->getItemText (i), processor.getProgramName (i)) << i;
}

TEST_F (EditorFixture, ReopeningWritesNothingAndTheKnobsStartAtZero)
{
    // setValueNotifyingHost takes normalised values; these writes are recorded and then cleared,
    // so the loop sees only what opening and closing the editor write.
    processor.apvts.getParameter (pid::drive)->setValueNotifyingHost (0.7f);
    processor.apvts.getParameter (pid::lfoRate)->setValueNotifyingHost (0.9f);
    processor.writtenParameters.clear();

    for (int round = 0; round < 3; ++round)
    {
        const auto parts = open();
        EXPECT_EQ (parts.crush->getValue(), 0.0);
        EXPECT_EQ (parts.warp->getValue(), 0.0);
        editor.reset();
    }
    EXPECT_TRUE (processor.writtenParameters.empty());
    EXPECT_TRUE (processor.programCalls.empty());
}

TEST_F (EditorFixture, AProgramOutsideTheListShowsNoSelection)
{
    // Only 20 programs exist; selected ID 0 is the combo box's way of showing no selection.
    processor.program = 57; // a state blob from elsewhere stores the number as it is
    const auto parts = open();
    EXPECT_EQ (parts.presets->getSelectedId(), 0);
    EXPECT_TRUE (processor.programCalls.empty());
}

TEST_F (EditorFixture, MacroKnobsWriteTheirTargetsThroughTheTree)
{
    const auto parts = open();

    struct Target { const juce::String& id; float expected; };
    struct Case { const char* knob; double value; std::vector<Target> targets; };
    // Each target moves linearly with its knob: CRUSH 0.5 gives bitDepth 16 - 13 x 0.5 = 9.5,
    // drive 1 + 39 x 0.5 = 20.5 and hardClip 0.85 x 0.5 = 0.425; WARP 0.25 gives lfoRate 0.5 +
    // 17.5 x 0.25 = 4.875 and fmIndex 14 x 0.25 = 3.5.
    const Case cases[] = {
        { "CRUSH", 1.0, { { pid::bitDepth, 3.0f }, { pid::drive, 40.0f }, { pid::hardClip, 0.85f } } },
        { "CRUSH", 0.5, { { pid::bitDepth, 9.5f }, { pid::drive, 20.5f }, { pid::hardClip, 0.425f } } },
        { "CRUSH", 0.0, { { pid::bitDepth, 16.0f }, { pid::drive, 1.0f }, { pid::hardClip, 0.0f } } },
        { "WARP", 1.0, { { pid::lfoRate, 18.0f }, { pid::lfoToFm, 1.0f }, { pid::fmIndex, 14.0f }, { pid::lfoToCutoff, 0.8f } } },
        { "WARP", 0.25, { { pid::lfoRate, 4.875f }, { pid::lfoToFm, 0.25f }, { pid::fmIndex, 3.5f }, { pid::lfoToCutoff, 0.2f } } },
        // Back at 0 the LFO stays at 0.5 Hz, not at its default of 2 Hz.
        { "WARP", 0.0, { { pid::lfoRate, 0.5f }, { pid::lfoToFm, 0.0f }, { pid::fmIndex, 0.0f }, { pid::lfoToCutoff, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.knob) + " " + juce::String (c.value));
        processor.writtenParameters.clear();
        auto* knob = juce::String (c.knob) == "CRUSH" ? parts.crush : parts.warp;
        // A slider sends no change callback when the new value equals the old, so the knob is
        // first moved silently to some other value.
        knob->setValue (c.value > 0.0 ? 0.0 : 0.0005, juce::dontSendNotification); // make sure the value changes
        knob->setValue (c.value, juce::sendNotificationSync);

        std::vector<int> expectedOrder;
        for (const auto& t : c.targets)
        {
            // The 0.006 tolerance covers the knob's 0.001 step scaled by the widest target range
            // and float rounding.
            EXPECT_NEAR (processor.plain (t.id), t.expected, 0.006f) << t.id;
            expectedOrder.push_back (processor.indexOf (t.id));
        }
        // Equality of the whole vector proves the targets are written in table order and nothing
        // else is written.
        EXPECT_EQ (processor.writtenParameters, expectedOrder);
    }
    // No gestures at all: the macro knobs write their targets without begin or end notifications.
    EXPECT_EQ (processor.gestures, 0);
    EXPECT_TRUE (processor.programCalls.empty());

    // The knobs move in steps of a thousandth and never follow the parameters.
    parts.crush->setValue (0.12345);
    // The 0.001 interval snaps 0.12345 down to 0.123.
    EXPECT_DOUBLE_EQ (parts.crush->getValue(), 0.123);
    // Pushing drive to its maximum leaves the CRUSH knob where it was, since the knobs only write.
    processor.apvts.getParameter (pid::drive)->setValueNotifyingHost (1.0f);
    EXPECT_DOUBLE_EQ (parts.crush->getValue(), 0.123);
}

TEST_F (EditorFixture, PresetSelectorChoosesProgramsButDoesNotFollowTheHost)
{
    const auto parts = open();
    // Item ID n chooses program n - 1.
    for (const auto& [itemId, program] : { std::pair { 9, 8 }, { 20, 19 }, { 1, 0 }, { 5, 4 } })
    {
        parts.presets->setSelectedId (itemId, juce::sendNotificationSync);
        ASSERT_FALSE (processor.programCalls.empty());
        EXPECT_EQ (processor.programCalls.back(), program);
    }
    // Four selections, exactly four program calls: none is repeated or echoed back.
    EXPECT_EQ (processor.programCalls.size(), 4u);

    // A program change from the host leaves the open selector where it was.
    processor.setCurrentProgram (11);
    // Item 5 stays selected although the host moved to program 11, which would be item 12.
    EXPECT_EQ (parts.presets->getSelectedId(), 5);
}

// The tuning items act on the tuning, never choose a program, and leave the selector showing the
// program; the name item follows the tuning in force, however it changed.
TEST_F (EditorFixture, TuningItemsActOnTheTuningAndTheSelectorKeepsTheProgram)
{
    // Program 3 is item 4, whose text is checked after the tuning changes.
    processor.program = 3;
    const auto parts = open();
    auto& selector = dynamic_cast<PresetSelector&> (*parts.presets);
    // The menu is built afresh each time it opens, so the name item reads the tuning of that moment.
    const auto nameItemText = [&selector]
    {
        const auto menu = selector.createMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == TuningMenu::nameItemId)
                return it.getItem().text;
        // An empty string if the menu has no name item, which fails both expectations below.
        return juce::String();
    };
    EXPECT_TRUE (nameItemText().startsWith ("Tuning: Standard"));

    // A one-step scale whose step is 1200 / 7 = 171.428571 cents, with its description on the
    // first line.
    ASSERT_TRUE (processor.getTuning().loadScale ("Seven equal\n1\n171.428571 cents\n").wasOk());
    // Pumps the message queue until it is empty, so any change notification the tuning posts
    // asynchronously is delivered before the name is read.
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
    EXPECT_EQ (nameItemText(), "Tuning: Seven equal");

    // Choosing the standard item resets the tuning, records no program call, and the selector
    // still shows item 4 with its text.
    selector.choose (TuningMenu::standardItemId);
    EXPECT_TRUE (processor.getTuning().isStandard());
    EXPECT_EQ (parts.presets->getSelectedId(), 4);
    EXPECT_EQ (parts.presets->getText(), "04. See.Torvane Sub");
    EXPECT_TRUE (processor.programCalls.empty());
}

TEST_F (EditorFixture, ViewSwitchSwapsTheWindowAndItsDefaultSize)
{
    const auto parts = open();
    // This size must not carry over: the technical view opens at its own default.
    editor->setSize (800, 723); // the user enlarges the main view

    click (*parts.hood);
    EXPECT_TRUE (editor->isShowingTechnical());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 980, 640));
    EXPECT_DOUBLE_EQ (aspectOf (*editor), 980.0 / 640.0);
    EXPECT_TRUE (parts.panel->isVisible());
    EXPECT_EQ (parts.panel->getBounds(), juce::Rectangle<int> (0, 0, 980, 640));
    // The button sits 20 px in from the right edge: 980 - 20 - 150 = 810, and at 1225 wide, 1225 -
    // 20 - 150 = 1055.
    EXPECT_EQ (parts.hood->getBounds(), juce::Rectangle<int> (810, 14, 150, 28));
    for (int i = editor->getIndexOfChildComponent (parts.hood) + 1; i < editor->getNumChildComponents(); ++i)
        EXPECT_TRUE (editor->getChildComponent (i)->isAlwaysOnTop()); // only the corner resizer may lie above
    // The button lies above the panel in z-order, so it stays visible and clickable over the
    // full-size panel.
    EXPECT_GT (editor->getIndexOfChildComponent (parts.hood), editor->getIndexOfChildComponent (parts.panel));
    for (juce::Component* c : { (juce::Component*) parts.chicken, (juce::Component*) parts.crush, (juce::Component*) parts.warp,
                                (juce::Component*) parts.crushLabel, (juce::Component*) parts.warpLabel, (juce::Component*) parts.title })
        EXPECT_FALSE (c->isVisible());
    EXPECT_TRUE (parts.presets->isVisible()); // untouched, covered by the panel
    // Both views share one set of size limits.
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 480);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 1050);

    // Resizing the technical view keeps the button in the top-right corner.
    editor->setSize (1225, 800);
    EXPECT_EQ (parts.hood->getBounds(), juce::Rectangle<int> (1055, 14, 150, 28));
    EXPECT_EQ (parts.panel->getBounds(), juce::Rectangle<int> (0, 0, 1225, 800));

    click (*parts.hood);
    EXPECT_FALSE (editor->isShowingTechnical());
    // Returning restores the main view's default 620 x 560, not the 800 x 723 the user had set.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 620, 560));
    EXPECT_DOUBLE_EQ (aspectOf (*editor), 620.0 / 560.0);
    EXPECT_FALSE (parts.panel->isVisible());
    EXPECT_TRUE (parts.chicken->isVisible() && parts.title->isVisible() && parts.crush->isVisible());
    EXPECT_EQ (parts.hood->getBounds(), juce::Rectangle<int> (434, 30, 156, 36));
    EXPECT_TRUE (processor.writtenParameters.empty());
}

TEST_F (EditorFixture, MainViewLayoutAtTheDefaultAndTheSmallestSize)
{
    const auto parts = open();
    using R = juce::Rectangle<int>;
    struct Case { int w, h; R presets, hood, title, crushLabel, crushKnob, warpLabel, warpKnob, chicken; };
    // At 620 wide the presets box runs from 30 to 430 and the button from 434 to 590, 30 px from
    // the right; at 480 wide the button keeps its 156 px and only the presets box shrinks, to 260.
    // The WARP column is right-aligned at 620 - 28 - 188 = 404.
    const Case cases[] = {
        { 620, 560, { 30, 30, 400, 36 }, { 434, 30, 156, 36 }, { 28, 68, 564, 46 }, { 28, 382, 188, 26 },
          { 28, 408, 188, 124 }, { 404, 382, 188, 26 }, { 404, 408, 188, 124 }, { 38, 124, 544, 248 } },
        { 480, 430, { 30, 30, 260, 36 }, { 294, 30, 156, 36 }, { 28, 68, 424, 46 }, { 28, 252, 141, 26 },
          { 28, 278, 141, 124 }, { 311, 252, 141, 26 }, { 311, 278, 141, 124 }, { 38, 124, 404, 118 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        editor->setSize (c.w, c.h);
        EXPECT_EQ (parts.presets->getBounds(), c.presets);
        EXPECT_EQ (parts.hood->getBounds(), c.hood);
        EXPECT_EQ (parts.title->getBounds(), c.title);
        EXPECT_EQ (parts.crushLabel->getBounds(), c.crushLabel);
        EXPECT_EQ (parts.crush->getBounds(), c.crushKnob);
        EXPECT_EQ (parts.warpLabel->getBounds(), c.warpLabel);
        EXPECT_EQ (parts.warp->getBounds(), c.warpKnob);
        EXPECT_EQ (parts.chicken->getBounds(), c.chicken);
    }
}

TEST_F (EditorFixture, SnapshotsShowTheCardTheControlsAndThePanel)
{
    const auto parts = open();
    const auto main = editor->createComponentSnapshot (editor->getLocalBounds());
    keep (main, "editor-main.png");
    // The card colour that the empty areas and the grille are checked against.
    const juce::Colour card (0xff2b2933);

    EXPECT_TRUE (edtest::near (main.getPixelAt (3, 3), juce::Colour (0xff6f6b7d), 4)) << edtest::describe (main.getPixelAt (3, 3));
    EXPECT_TRUE (edtest::near (main.getPixelAt (3, 556), juce::Colour (0xff3a3742), 4)) << edtest::describe (main.getPixelAt (3, 556));
    EXPECT_TRUE (edtest::near (main.getPixelAt (310, 400), card, 1)); // the empty middle of the knob row
    // The grille lines are the card darkened by 0.18; row 484 falls between two lines and shows
    // the plain card.
    EXPECT_TRUE (edtest::near (main.getPixelAt (310, 488), card.darker (0.18f), 4)) << edtest::describe (main.getPixelAt (310, 488));
    EXPECT_TRUE (edtest::near (main.getPixelAt (310, 484), card, 1)); // between two grille lines

    EXPECT_GT (edtest::countNear (main, parts.title->getBounds(), juce::Colours::white, 40), 200);
    EXPECT_GT (edtest::countNear (main, parts.crushLabel->getBounds(), juce::Colours::white, 40), 40);
    EXPECT_GT (edtest::countHueNear (main, parts.crush->getBounds(), juce::Colour (0xffc02a2a), 60, 255), 2000); // red knob
    EXPECT_TRUE (edtest::near (main.getPixelAt (444, 48), juce::Colour (0xffe23b3b), 40)) << edtest::describe (main.getPixelAt (444, 48));
    EXPECT_GT (edtest::countNear (main, parts.presets->getBounds(), juce::Colour (0xffff6b1a), 30), 4); // arrow

    // The chicken's frame: a 248 x 248 tile in the middle of its area, on a grey backdrop.
    const auto tile = parts.chicken->getBounds().withSizeKeepingCentre (248, 248);
    const auto corner = main.getPixelAt (tile.getX() + 4, tile.getY() + 4);
    // A near-grey corner: red and blue within 16 of each other, and not dark.
    EXPECT_LT (std::abs (corner.getRed() - corner.getBlue()), 16) << edtest::describe (corner);
    EXPECT_GT (corner.getRed(), 80);
    // Four pixels left of the tile is the bare card, so the backdrop stays inside the tile.
    EXPECT_TRUE (edtest::near (main.getPixelAt (tile.getX() - 4, tile.getCentreY()), card, 1));

    click (*parts.hood);
    const auto technical = editor->createComponentSnapshot (editor->getLocalBounds());
    keep (technical, "editor-technical.png");
    EXPECT_EQ (technical.getWidth(), 980);
    EXPECT_TRUE (edtest::near (technical.getPixelAt (820, 28), juce::Colour (0xff00e5cc), 40)) << edtest::describe (technical.getPixelAt (820, 28));
    EXPECT_GT (edtest::countNear (technical, parts.hood->getBounds(), juce::Colours::black, 40), 30); // black caption

    // Shrinking the technical view does not carry over: switching back restores the main default
    // size, so the small main snapshot needs its own setSize.
    editor->setSize (480, 430);
    click (*parts.hood);
    keep (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-main-again.png");
    editor->setSize (480, 430);
    keep (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-main-small.png");
}
