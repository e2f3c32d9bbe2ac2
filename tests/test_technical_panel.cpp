#include "PluginProcessor.h"
#include "TechnicalLookAndFeel.h"
#include "TechnicalPanel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace juce::detail
{
// The framework's own one-message dispatcher (its modal dispatch loops are compiled out here).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Runs the message loop (the controls' timers among it) until `done` holds, or at most a few
// seconds; returns whether it held.
bool runMessagesUntil (const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    for (;;)
    {
        dispatchPendingMessages();
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

struct KnobCase
{
    const char* label;
    const char* parameterID;
    juce::Rectangle<int> labelBoundsAt980x640; // the slider sits right below it, 74 px high
};

const KnobCase knobCases[] = {
    { "PW", "pulseWidth", { 140, 74, 199, 14 } },    { "Ratio", "fmRatio", { 347, 74, 199, 14 } },
    { "Index", "fmIndex", { 554, 74, 199, 14 } },    { "Unison", "unison", { 761, 74, 199, 14 } },
    { "A", "attack", { 20, 170, 229, 14 } },         { "D", "decay", { 257, 170, 229, 14 } },
    { "S", "sustain", { 494, 170, 229, 14 } },       { "R", "release", { 731, 170, 229, 14 } },
    { "Cutoff", "cutoff", { 20, 284, 466, 14 } },    { "Reso", "resonance", { 494, 284, 466, 14 } },
    { "Drive", "drive", { 20, 398, 229, 14 } },      { "Clip", "hardClip", { 257, 398, 229, 14 } },
    { "Bits", "bitDepth", { 494, 398, 229, 14 } },   { "SR Red", "srReduce", { 731, 398, 229, 14 } },
    { "Rate", "lfoRate", { 140, 512, 199, 14 } },    { "->Cut", "lfoToCutoff", { 347, 512, 199, 14 } },
    { "->FM", "lfoToFm", { 554, 512, 199, 14 } },    { "Gain", "outputGain", { 761, 512, 199, 14 } },
};

struct ListCase
{
    const char* parameterID;
    juce::Rectangle<int> boundsAt980x640;
};

const ListCase listCases[] = { { "oscType", { 21, 105, 110, 26 } }, { "lfoShape", { 21, 543, 110, 26 } } };

// The sizes the editor allows the technical view: 480..1600 x 430..1050 at the aspect ratio 980 / 640.
const juce::Point<int> allowedSizes[] = { { 658, 430 }, { 800, 522 }, { 980, 640 }, { 1600, 1045 } };

struct PanelFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    VelmoDralkAudioProcessor processor;
    TechnicalPanel panel { processor };

    PanelFixture() { panel.setSize (980, 640); }

    juce::Label* directLabel (const juce::String& text)
    {
        for (auto* child : panel.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
                return label;
        return nullptr;
    }

    // The knob is found as a user finds it: the slider right below its caption.
    juce::Slider* knobUnder (const juce::Label& caption)
    {
        for (auto* child : panel.getChildren())
            if (auto* slider = dynamic_cast<juce::Slider*> (child))
                if (slider->getY() == caption.getBottom() && slider->getX() == caption.getX()
                    && slider->getWidth() == caption.getWidth())
                    return slider;
        return nullptr;
    }

    juce::ComboBox* list (const juce::String& parameterID)
    {
        return dynamic_cast<juce::ComboBox*> (panel.findChildWithID (parameterID));
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.apvts.getParameter (id); }
};

// Counts the gestures that a control sends around its writes.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

void collectLabels (juce::Component& c, juce::Array<juce::Label*>& out)
{
    for (auto* child : c.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isNotEmpty())
            out.add (label);
        collectLabels (*child, out);
    }
}

// Where a label's text lands, laid out exactly as the label draws it.
struct TextPlacement
{
    juce::Rectangle<int> textArea;   // inside the label's border, in the label's coordinates
    float naturalWidth = 0.0f;       // the text's width in its font, unsquashed
    float fontHeight = 0.0f;
    juce::Rectangle<float> ink;      // the drawn glyphs' outline bounds, in the label's coordinates
    bool allGlyphsDrawn = false;     // false when the fitting dropped characters for an ellipsis
};

juce::String glyphCharacters (juce::GlyphArrangement& glyphs)
{
    juce::String characters;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        characters << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return characters;
}

TextPlacement placeText (juce::Label& label)
{
    auto& lf = label.getLookAndFeel();
    const auto font = lf.getLabelFont (label);
    TextPlacement t;
    t.textArea = lf.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    t.naturalWidth = juce::GlyphArrangement::getStringWidth (font, label.getText());
    t.fontHeight = font.getHeight();

    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, label.getText(), (float) t.textArea.getX(), (float) t.textArea.getY(),
                          (float) t.textArea.getWidth(), (float) t.textArea.getHeight(),
                          label.getJustificationType(),
                          juce::jmax (1, (int) ((float) t.textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    juce::Path outline;
    glyphs.createPath (outline);
    t.ink = outline.getBounds();

    // Squashing keeps the glyphs; truncation swaps some for an ellipsis.
    juce::GlyphArrangement unconstrained;
    unconstrained.addLineOfText (font, label.getText().trim(), 0.0f, 0.0f);
    t.allGlyphsDrawn = glyphCharacters (glyphs) == glyphCharacters (unconstrained);
    return t;
}

// A left-button drag straight up by dy pixels, delivered as the mouse would.
void dragUp (juce::Slider& slider, float dy)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> start { (float) slider.getWidth() / 2.0f, (float) slider.getHeight() / 3.0f };
    const auto now = juce::Time::getCurrentTime();
    auto event = [&] (juce::Point<float> at, juce::ModifierKeys mods, bool dragged)
    {
        return juce::MouseEvent (source, at, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &slider, &slider, now, start, now, 1, dragged);
    };
    slider.mouseDown (event (start, juce::ModifierKeys::leftButtonModifier, false));
    slider.mouseDrag (event (start.translated (0.0f, -dy), juce::ModifierKeys::leftButtonModifier, true));
    slider.mouseUp (event (start.translated (0.0f, -dy), {}, true));
}

const juce::Colour background { 0xff0d0f13 };

bool isBackground (juce::Colour c) { return c == background || c == juce::Colour (0xff161a20); }

// How far a pixel has moved from the background towards a text colour, 0 to 1: small text is
// antialiased and hinted, so few of its pixels reach the full colour.
float coverage (juce::Colour pixel, juce::Colour text)
{
    float best = 0.0f, span = 0.0f;
    for (auto channel : { &juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue })
    {
        const auto s = (float) ((text.*channel)() - (background.*channel)());
        if (std::abs (s) > std::abs (span))
        {
            span = s;
            best = (float) ((pixel.*channel)() - (background.*channel)()) / s;
        }
    }
    return best;
}
} // namespace

TEST_F (PanelFixture, EveryKnobFollowsTheParameterItNamesAndWritesIt)
{
    for (const auto& c : knobCases)
    {
        SCOPED_TRACE (c.label);
        auto* caption = directLabel (c.label);
        ASSERT_NE (caption, nullptr);
        auto* slider = knobUnder (*caption);
        ASSERT_NE (slider, nullptr);
        auto& p = param (c.parameterID);

        // Parameter to knob, from the message thread (at once) and from another thread (on the
        // knob's next timer tick).
        for (const float normalised : { 0.0f, 0.3f, 1.0f })
        {
            p.setValueNotifyingHost (normalised);
            EXPECT_NEAR (slider->getValue(), p.convertFrom0to1 (p.getValue()), 1e-4);
        }
        std::thread automation ([&p] { p.setValueNotifyingHost (0.7f); });
        automation.join();
        EXPECT_TRUE (runMessagesUntil ([&] { return std::abs (slider->getValue() - p.convertFrom0to1 (p.getValue())) < 1e-4; }))
            << slider->getValue();

        // Knob to parameter: a drag upwards turns it up, as one gesture.
        GestureCounter gestures;
        p.addListener (&gestures);
        const auto before = slider->getValue();
        dragUp (*slider, 40.0f);
        p.removeListener (&gestures);
        EXPECT_GT (slider->getValue(), before);
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), slider->getValue(), 1e-4);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
}

TEST_F (PanelFixture, ListsOfferTheChoicesInOrderAndFollowTheirParameters)
{
    for (const auto& c : listCases)
    {
        SCOPED_TRACE (c.parameterID);
        auto* box = list (c.parameterID);
        ASSERT_NE (box, nullptr);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (c.parameterID));
        ASSERT_NE (choice, nullptr);

        ASSERT_EQ (box->getNumItems(), choice->choices.size());
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            EXPECT_EQ (box->getItemText (i), choice->choices[i]);
            EXPECT_EQ (box->getItemId (i), i + 1);
        }

        for (int index = 0; index < choice->choices.size(); ++index)
        {
            *choice = index;
            EXPECT_EQ (box->getSelectedId(), index + 1);
        }

        std::thread automation ([choice] { *choice = 1; });
        automation.join();
        EXPECT_TRUE (runMessagesUntil ([&] { return box->getSelectedId() == 2; })) << box->getSelectedId();

        for (int id = box->getNumItems(); id >= 1; --id)
        {
            box->setSelectedId (id, juce::sendNotificationSync);
            EXPECT_EQ (choice->getIndex(), id - 1);
        }
    }
}

TEST_F (PanelFixture, ProgramLikeWritesThroughTheTreeMoveTheControls)
{
    // Presets and state restore write plain values through the tree's parameters.
    auto write = [this] (const char* id, float plain)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    };
    write ("cutoff", 800.0f);
    write ("oscType", 2.0f);
    write ("lfoShape", 3.0f);

    EXPECT_NEAR (knobUnder (*directLabel ("Cutoff"))->getValue(), 800.0, 0.05);
    EXPECT_EQ (list ("oscType")->getText(), "FM");
    EXPECT_EQ (list ("lfoShape")->getText(), "Random");
}

TEST_F (PanelFixture, DefaultSizeLayoutMatchesTheDesign)
{
    const std::pair<const char*, juce::Rectangle<int>> headers[] = {
        { "VELMO DRALK // UNDER THE HOOD", { 16, 16, 948, 30 } },
        { "OSCILLATOR", { 16, 52, 948, 18 } },
        { "ZDF FILTER", { 16, 262, 948, 18 } },
        { "DRIVE / CLIP (OVERSAMPLED)", { 16, 376, 474, 18 } },
        { "DEGRADATION", { 490, 376, 474, 18 } },
        { "LFO MATRIX", { 16, 490, 948, 18 } },
    };
    for (const auto& [text, bounds] : headers)
    {
        auto* label = directLabel (text);
        ASSERT_NE (label, nullptr) << text;
        EXPECT_EQ (label->getBounds(), bounds) << text;
    }

    for (const auto& c : knobCases)
    {
        auto* caption = directLabel (c.label);
        ASSERT_NE (caption, nullptr) << c.label;
        EXPECT_EQ (caption->getBounds(), c.labelBoundsAt980x640) << c.label;
        auto* slider = knobUnder (*caption);
        ASSERT_NE (slider, nullptr) << c.label;
        EXPECT_EQ (slider->getHeight(), 74) << c.label;
    }

    for (const auto& c : listCases)
        EXPECT_EQ (list (c.parameterID)->getBounds(), c.boundsAt980x640) << c.parameterID;

    // The gain knob shares the LFO row; its header stands over its cell in the LFO header's strip.
    auto* output = directLabel ("OUTPUT");
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getBounds(), juce::Rectangle<int> (757, 490, 207, 18));
}

TEST_F (PanelFixture, RowsShrinkOnlyWhereTheFullRowsDoNotFit)
{
    // The cuts clamp at zero: a panel narrower than its margins still centres the lists on empty cells.
    panel.setSize (20, 640);
    EXPECT_EQ (list ("oscType")->getBounds(), juce::Rectangle<int> (-39, 105, 110, 26));
    EXPECT_EQ (directLabel ("OSCILLATOR")->getWidth(), 0);
    EXPECT_EQ (directLabel ("PW")->getWidth(), 0);

    auto rowHeight = [this]
    {
        auto* caption = directLabel ("A");
        return caption->getHeight() + knobUnder (*caption)->getHeight() + 8;
    };

    panel.setSize (1600, 1045);
    EXPECT_EQ (rowHeight(), 96);
    panel.setSize (940, 620);
    EXPECT_EQ (rowHeight(), 96);
    panel.setSize (900, 619);
    EXPECT_EQ (rowHeight(), 95);
    panel.setSize (658, 430);
    EXPECT_EQ (rowHeight(), (430 - 32 - 30 - 6 - 4 * 18) / 5);
}

TEST_F (PanelFixture, NoTextIsCutOffOrOverlapsAtAnyAllowedSize)
{
    // The value boxes' texts depend on the values: check at both ends of every range.
    for (const float normalised : { 0.0f, 1.0f })
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (normalised);

        for (const auto size : allowedSizes)
        {
            SCOPED_TRACE (size.toString() + " at " + juce::String (normalised));
            panel.setSize (size.x, size.y);

            juce::Array<juce::Label*> labels;
            collectLabels (panel, labels);
            ASSERT_GE (labels.size(), 7 + 18 + 18 + 2);

            juce::Array<juce::Rectangle<float>> inks;
            for (auto* label : labels)
            {
                SCOPED_TRACE (label->getText().toStdString());
                const auto t = placeText (*label);
                const bool isValueBox = dynamic_cast<juce::Slider*> (label->getParentComponent()) != nullptr;

                // Captions, headers and the title must fit at full width; a value box may squash
                // a long number a little, as the framework does, but never drop a character.
                if (! isValueBox)
                {
                    EXPECT_LE (t.naturalWidth, (float) t.textArea.getWidth());
                    EXPECT_LE (t.fontHeight, (float) t.textArea.getHeight());
                }
                EXPECT_TRUE (t.allGlyphsDrawn);
                EXPECT_TRUE (label->getLocalBounds().toFloat().contains (t.ink)) << t.ink.toString();

                const auto inPanel = panel.getLocalArea (label, t.ink);
                EXPECT_TRUE (panel.getLocalBounds().toFloat().contains (inPanel));
                for (const auto& other : inks)
                    EXPECT_FALSE (other.intersects (inPanel)) << inPanel.toString() << " meets " << other.toString();
                inks.add (inPanel);
            }

            // Every knob keeps a drawable knob above its full-size value box.
            for (const auto& c : knobCases)
            {
                auto* slider = knobUnder (*directLabel (c.label));
                ASSERT_NE (slider, nullptr) << c.label;
                EXPECT_GE (slider->getHeight() - slider->getTextBoxHeight(), 20) << c.label;
                EXPECT_GE (slider->getWidth(), 60) << c.label;
            }
        }
    }
}

TEST_F (PanelFixture, SnapshotShowsTextAndControlsAndNothingOutsideThem)
{
    for (const auto size : allowedSizes)
    {
        SCOPED_TRACE (size.toString());
        panel.setSize (size.x, size.y);
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);

        if (const auto dir = juce::SystemStats::getEnvironmentVariable ("VELMO_PANEL_PNG_DIR", {}); dir.isNotEmpty())
        {
            juce::FileOutputStream out (juce::File (dir).getChildFile ("technical-panel-" + juce::String (size.x) + "x"
                                                                         + juce::String (size.y) + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

        juce::RectangleList<int> childAreas;
        for (auto* child : panel.getChildren())
            childAreas.add (child->getBounds());

        int outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! isBackground (image.getPixelAt (x, y)) && ! childAreas.containsPoint ({ x, y }))
                    ++outside;
        EXPECT_EQ (outside, 0) << "pixels painted outside every control";

        // Each caption, header and the title put visible ink in their own area, in their colour.
        for (auto* child : panel.getChildren())
        {
            auto* label = dynamic_cast<juce::Label*> (child);
            if (label == nullptr)
                continue;
            const auto colour = label->findColour (juce::Label::textColourId);
            int ink = 0;
            for (int y = label->getY(); y < label->getBottom(); ++y)
                for (int x = label->getX(); x < label->getRight(); ++x)
                    ink += coverage (image.getPixelAt (x, y), colour) >= 0.5f ? 1 : 0;
            EXPECT_GE (ink, 2 * label->getText().length()) << label->getText();
        }

        // The accent shows (headers, arcs, list outlines): the panel is not blank.
        int accent = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                accent += image.getPixelAt (x, y) == juce::Colour (TechnicalLookAndFeel::accent) ? 1 : 0;
        EXPECT_GT (accent, 1000);
    }
}

TEST_F (PanelFixture, GridLinesEvery28PixelsUpToTheLastColumn)
{
    for (const int width : { 56, 57 })
    {
        panel.setSize (width, 57);
        juce::Image image (juce::Image::RGB, width, 57, true);
        {
            juce::Graphics g (image);
            panel.paint (g);
        }
        const juce::Colour grid (0xff161a20);
        EXPECT_EQ (image.getPixelAt (0, 5), grid);
        EXPECT_EQ (image.getPixelAt (28, 5), grid);
        EXPECT_EQ (image.getPixelAt (5, 56), grid);
        EXPECT_EQ (image.getPixelAt (5, 6), juce::Colour (0xff0d0f13));
        EXPECT_EQ (image.getPixelAt (width - 1, 5) == grid, width == 57);
    }
}
