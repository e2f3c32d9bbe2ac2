#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

// The on-screen keyboard of the standalone program: four octaves and a top C in view (C1 to C8
// reachable with the scroll buttons or the octave keys), played with the mouse (the lower on the
// key, the louder) or with the computer keyboard: A W S E D F T G Y H U J K O L P ; play the
// seventeen notes from a C up, Z and X move them an octave down or up. The letters are printed on
// the keys they play; a caption above the keys says the same.
class PlayableKeyboard : public juce::MidiKeyboardComponent
{
public:
    explicit PlayableKeyboard (juce::MidiKeyboardState&);

    static constexpr int lowestNote = 24, highestNote = 108;     // C1 to C8
    static constexpr int defaultLowestVisible = 48;              // C3
    static constexpr int visibleWhiteKeys = 29;                  // C3 to C7
    static constexpr int scrollButtonWidth = 14;
    static constexpr int defaultBaseOctave = 5;                  // the A key plays C4 (note 60)
    static constexpr int lowestBaseOctave = 2, highestBaseOctave = 7;
    static constexpr const char* noteKeys = "awsedftgyhujkolp;";

    // The note that the computer's A key plays.
    int getBaseNote() const noexcept { return baseOctave * 12; }
    // Moves the computer-keyboard notes by whole octaves, within C1 to C8; held notes are released.
    void shiftOctave (int delta);

    // The computer key that plays the note at the current octave, or 0.
    juce::juce_wchar keyForNote (int midiNoteNumber) const noexcept;

    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    std::function<void()> onOctaveChanged;

private:
    void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

    int baseOctave = defaultBaseOctave;
};

// The keyboard with its caption, as a strip under the editor.
class KeyboardStrip : public juce::Component
{
public:
    explicit KeyboardStrip (juce::MidiKeyboardState&);

    static constexpr int height = 140;
    static constexpr int captionHeight = 24;

    PlayableKeyboard& getKeyboard() noexcept { return keyboard; }
    juce::String getCaption() const { return caption.getText(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void updateCaption();

    PlayableKeyboard keyboard;
    juce::Label caption;
};
