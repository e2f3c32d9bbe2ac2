/*
 * Builds the technical panel. The constructor creates and styles a title, six section headers, two
 * choice lists and eighteen labelled knobs. It binds each control to the processor's parameter of
 * the same ID when the tree has one, and offers the control for MIDI learning when that ID maps to
 * a controller target. resized stacks the headers and five rows from the top, while paint draws a
 * dark background grid. The shared look-and-feel is set on each list and knob and cleared again in
 * the destructor.
 */
#include "TechnicalPanel.h"

namespace
{
constexpr int margin = 16;
constexpr int titleHeight = 30;
constexpr int titleGap = 6;
constexpr int headerHeight = 18;
constexpr int numHeaderStrips = 4;
constexpr int rowHeight = 96;
constexpr int numRows = 5;
constexpr int listColumnWidth = 120;
constexpr int cellInset = 4;
constexpr int knobLabelHeight = 14;

// Rows are 96 px tall wherever they fit. In a panel too short for that (below 620 px) the five
// rows share what the title, gap and headers leave, so every control stays on screen.
int rowHeightFor (int workingHeight)
{
    // Worked example: fixed = 30 + 6 + 4 × 18 = 108. A 652 px panel leaves 620 after the margins,
    // giving (620 − 108) / 5 = 102, which is clamped to 96. A 500 px panel leaves 468, giving 72.
    // A working height below 108 clamps to 0.
    const auto fixed = titleHeight + titleGap + numHeaderStrips * headerHeight;
    return juce::jlimit (0, rowHeight, (workingHeight - fixed) / numRows);
}

// The list box keeps its 110 x 26 size even when its area is smaller.
juce::Rectangle<int> centredListBox (juce::Rectangle<int> area)
{
    constexpr int w = 110, h = 26;
    // In an area narrower than 110 px the box overhangs both sides equally. For example, a width
    // of 100 gives an x offset of −5.
    return { area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h };
}

void placeKnob (TechnicalPanel::Labeled& knob, juce::Rectangle<int> cell)
{
    // The label takes the top 14 px of the inset cell, and the slider gets the rest, including its
    // own 14 px text box.
    cell = cell.reduced (cellInset);
    knob.label.setBounds (cell.removeFromTop (knobLabelHeight));
    knob.slider.setBounds (cell);
}

// Cuts cells of one width, computed before the first cut, so a remainder stays empty at the right.
void placeKnobRow (juce::Rectangle<int> row, std::initializer_list<TechnicalPanel::Labeled*> knobs)
{
    // Worked example: a 502 px row with four knobs gives 125 px cells, leaving 2 px empty at the
    // right.
    const auto cellWidth = row.getWidth() / (int) knobs.size();
    for (auto* knob : knobs)
        placeKnob (*knob, row.removeFromLeft (cellWidth));
}
} // namespace

TechnicalPanel::TechnicalPanel (VelmoDralkAudioProcessor& processor) : audioProcessor (processor)
{
    titleLabel.setText ("VELMO DRALK // UNDER THE HOOD", juce::dontSendNotification);
    titleLabel.setFont (juce::FontOptions (18.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (titleLabel);

    const auto styleHeader = [] (juce::Label& header, const juce::String& text)
    {
        header.setText (text, juce::dontSendNotification);
        header.setFont (juce::FontOptions (14.0f, juce::Font::bold));
        // Headers use the look-and-feel's accent so they match the knob arcs.
        header.setColour (juce::Label::textColourId, juce::Colour (TechnicalLookAndFeel::accent));
    };

    styleHeader (oscillatorHeader, "OSCILLATOR");
    styleHeader (filterHeader, "ZDF FILTER");
    styleHeader (driveHeader, "DRIVE / CLIP (OVERSAMPLED)");
    styleHeader (degradationHeader, "DEGRADATION");
    styleHeader (lfoHeader, "LFO MATRIX");
    styleHeader (outputHeader, "OUTPUT");

    for (auto* header : { &oscillatorHeader, &filterHeader, &driveHeader, &degradationHeader, &lfoHeader, &outputHeader })
        addAndMakeVisible (*header);

    // The attachment maps an item's index to the choice index, so the items follow the choices' order.
    const auto addList = [this] (juce::ComboBox& box, const juce::String& parameterID, const juce::String& title,
                                 const juce::StringArray& items,
                                 std::unique_ptr<ListAttachment>& attachment)
    {
        // The look-and-feel is set on each control rather than on the panel, so only lists and
        // knobs draw with it.
        box.setLookAndFeel (&technicalLookAndFeel);
        // Item IDs start at 1 because a ComboBox treats ID 0 as no selection. Item indexes still
        // start at 0, so they match the choice indexes.
        box.addItemList (items, 1);
        box.setComponentID (parameterID);
        box.setTitle (title);
        addAndMakeVisible (box);

        if (auto* parameter = audioProcessor.apvts.getParameter (parameterID))
            attachment = std::make_unique<ListAttachment> (*parameter, box);
        // Lists are attached without a caption, so only their tooltip names the bound controller.
        if (const auto target = velmo::controltarget::fromId (parameterID); target != velmo::controltarget::none)
            learnMenu.attach (box, target);
    };

    addList (oscTypeBox, "oscType", "Oscillator", { "Square", "Triangle", "FM" }, oscTypeAttachment);
    addList (lfoShapeBox, "lfoShape", "LFO Shape", { "Sine", "Triangle", "Square", "Random" }, lfoShapeAttachment);

    addKnob (pulseWidthKnob, "pulseWidth", "PW");
    addKnob (fmRatioKnob, "fmRatio", "Ratio");
    addKnob (fmIndexKnob, "fmIndex", "Index");
    addKnob (attackKnob, "attack", "A");
    addKnob (decayKnob, "decay", "D");
    addKnob (sustainKnob, "sustain", "S");
    addKnob (releaseKnob, "release", "R");
    addKnob (unisonKnob, "unison", "Unison");
    addKnob (cutoffKnob, "cutoff", "Cutoff");
    addKnob (resonanceKnob, "resonance", "Reso");
    addKnob (driveKnob, "drive", "Drive");
    addKnob (hardClipKnob, "hardClip", "Clip");
    addKnob (bitDepthKnob, "bitDepth", "Bits");
    addKnob (srReduceKnob, "srReduce", "SR Red");
    addKnob (lfoRateKnob, "lfoRate", "Rate");
    addKnob (lfoToCutoffKnob, "lfoToCutoff", "->Cut");
    addKnob (lfoToFmKnob, "lfoToFm", "->FM");
    addKnob (outputGainKnob, "outputGain", "Gain");
}

TechnicalPanel::~TechnicalPanel()
{
    // Each list and knob keeps a pointer to technicalLookAndFeel. Clearing it here means no
    // control points at it once the member is destroyed.
    oscTypeBox.setLookAndFeel (nullptr);
    lfoShapeBox.setLookAndFeel (nullptr);

    for (auto* knob : { &pulseWidthKnob, &fmRatioKnob, &fmIndexKnob, &attackKnob, &decayKnob, &sustainKnob,
                        &releaseKnob, &unisonKnob, &cutoffKnob, &resonanceKnob, &driveKnob, &hardClipKnob,
                        &bitDepthKnob, &srReduceKnob, &lfoRateKnob, &lfoToCutoffKnob, &lfoToFmKnob, &outputGainKnob })
        knob->slider.setLookAndFeel (nullptr);
}

void TechnicalPanel::addKnob (Labeled& knob, const juce::String& parameterID, const juce::String& labelText)
{
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The text box is 60 × 14 px and editable, because false means not read-only.
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 14);
    knob.slider.setLookAndFeel (&technicalLookAndFeel);
    knob.slider.setComponentID (parameterID);
    knob.slider.setTitle (labelText);
    addAndMakeVisible (knob.slider);

    knob.label.setText (labelText, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    knob.label.setFont (juce::FontOptions (11.0f).withStyle ("Regular"));
    addAndMakeVisible (knob.label);

    // An ID the tree lacks leaves the knob unbound, without the framework's debug assertion.
    knob.attachment.reset();
    if (auto* parameter = audioProcessor.apvts.getParameter (parameterID))
        knob.attachment = std::make_unique<KnobAttachment> (*parameter, knob.slider);
    if (const auto target = velmo::controltarget::fromId (parameterID); target != velmo::controltarget::none)
        learnMenu.attach (knob.slider, target, &knob.label);
}

void TechnicalPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0d0f13));

    constexpr int gridStep = 28;
    g.setColour (juce::Colour (0xff161a20));
    // The lines start at 0, so one lies on the left edge and one on the top edge.
    for (int x = 0; x < getWidth(); x += gridStep)
        g.drawVerticalLine (x, 0.0f, (float) getHeight());
    for (int y = 0; y < getHeight(); y += gridStep)
        g.drawHorizontalLine (y, 0.0f, (float) getWidth());
}

void TechnicalPanel::resized()
{
    auto area = getLocalBounds().reduced (margin);
    // The row height is worked out once from the area inside the margins, before anything is cut
    // from it.
    const auto rowH = rowHeightFor (area.getHeight());

    titleLabel.setBounds (area.removeFromTop (titleHeight));
    area.removeFromTop (titleGap);

    oscillatorHeader.setBounds (area.removeFromTop (headerHeight));
    {
        auto row = area.removeFromTop (rowH);
        oscTypeBox.setBounds (centredListBox (row.removeFromLeft (listColumnWidth)));
        placeKnobRow (row, { &pulseWidthKnob, &fmRatioKnob, &fmIndexKnob, &unisonKnob });
    }

    // The envelope row has no header of its own and sits under the oscillator header with the
    // oscillator row.
    placeKnobRow (area.removeFromTop (rowH), { &attackKnob, &decayKnob, &sustainKnob, &releaseKnob });

    filterHeader.setBounds (area.removeFromTop (headerHeight));
    placeKnobRow (area.removeFromTop (rowH), { &cutoffKnob, &resonanceKnob });

    {
        auto strip = area.removeFromTop (headerHeight);
        // Both the header strip and the row below it are split at the same half width, so each
        // header sits over its pair of knobs.
        const auto leftWidth = strip.getWidth() / 2;
        driveHeader.setBounds (strip.removeFromLeft (leftWidth));
        degradationHeader.setBounds (strip);

        auto row = area.removeFromTop (rowH);
        placeKnobRow (row.removeFromLeft (leftWidth), { &driveKnob, &hardClipKnob });
        placeKnobRow (row, { &bitDepthKnob, &srReduceKnob });
    }

    {
        const auto strip = area.removeFromTop (headerHeight);
        lfoHeader.setBounds (strip);

        auto row = area.removeFromTop (rowH);
        lfoShapeBox.setBounds (centredListBox (row.removeFromLeft (listColumnWidth)));
        // The cell width is taken from the same width and divisor that placeKnobRow uses, so
        // outputHeader lines up with the fourth cell. For example, a 400 px row puts it at x +
        // 300, 100 px wide.
        const auto cellWidth = row.getWidth() / 4;
        placeKnobRow (row, { &lfoRateKnob, &lfoToCutoffKnob, &lfoToFmKnob, &outputGainKnob });

        // The output gain shares the LFO row; its own header names it, over its cell, within the
        // LFO header's strip (whose left-aligned text ends far to the left of it).
        outputHeader.setBounds (strip.withLeft (row.getX() + 3 * cellWidth).withWidth (cellWidth));
    }
}
