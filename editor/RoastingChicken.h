#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmoDralkAudioProcessor;

// The chicken in the middle of the main view. The frame shown is a direct function of the
// processor's roast level (no clock of its own): 30 times a second it reads the level and, when
// the level has moved into another frame's band, repaints with that frame of the sprite sheet.
class RoastingChicken : public juce::Component, public juce::Timer
{
public:
    // Shows the sprite sheet compiled into the plug-in.
    explicit RoastingChicken (VelmoDralkAudioProcessor&);

    // Shows the sheet decoded from the given PNG bytes, which must stay valid and unchanged while
    // the image cache may hold them, as the cache keys the decoded picture by their address.
    // Bytes that do not decode give the text fallback.
    RoastingChicken (VelmoDralkAudioProcessor&, const void* sheetData, int sheetSizeInBytes);

    ~RoastingChicken() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The frame for a roast level: each of the numFrames frames covers an equal band of 0..1;
    // a level outside 0..1 is clamped and NaN shows the first frame.
    static int frameForLevel (float level, int numFrames) noexcept;

    int getCurrentFrame() const noexcept { return currentFrame; }
    bool hasSheet() const noexcept { return sheet.isValid(); }

    static constexpr int timerPeriodMs = 33;

private:
    VelmoDralkAudioProcessor& audioProcessor;
    juce::Image sheet;
    int numFrames = 30;
    int frameWidth = 0;
    int frameHeight = 0;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoastingChicken)
};
