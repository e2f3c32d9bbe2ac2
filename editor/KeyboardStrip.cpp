/*
 * Builds the standalone program's on-screen keyboard and the strip that holds it beneath a
 * caption. PlayableKeyboard configures the framework keyboard's range, scrolling and colours, and
 * maps the characters of noteKeys to notes starting at baseOctave * 12. It intercepts Z and X for
 * octave shifts before the framework sees them, and prints each mapped key's letter on its note.
 * KeyboardStrip places the caption above the keyboard and rewrites it through the keyboard's
 * onOctaveChanged callback, so the caption keeps naming the note the A key plays after every
 * shift.
 */
#include "KeyboardStrip.h"

#include <cstring>

namespace
{
const juce::Colour stripBackground { 0xff2b2933 };
const juce::Colour whiteKey { 0xfff4efe6 };
const juce::Colour blackKey { 0xff1c1a21 };
const juce::Colour pressedOverlay { 0xccff8a3d }; // the roast's orange
const juce::Colour hoverOverlay { 0x33ff8a3d };
const juce::Colour letterOnWhite { 0xff7a7486 };
const juce::Colour letterOnBlack { 0xffc9c3d4 };
} // namespace

// setKeyPressBaseOctave receives the same octave as baseOctave, so the framework's key mapping and
// getBaseNote agree from the start; shiftOctave keeps them in step afterwards. Middle C as octave
// 4 makes note 60 read as C4, which matches the caption's note names.
PlayableKeyboard::PlayableKeyboard (juce::MidiKeyboardState& keyboardState)
    : juce::MidiKeyboardComponent (keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setAvailableRange (lowestNote, highestNote);
    setOctaveForMiddleC (4);
    setMidiChannel (1);
    setVelocity (0.8f, true);
    setKeyPressBaseOctave (baseOctave);
    setScrollButtonsVisible (true);
    setScrollButtonWidth (scrollButtonWidth);
    setLowestVisibleKey (defaultLowestVisible);
    setWantsKeyboardFocus (true);

    setColour (whiteNoteColourId, whiteKey);
    setColour (blackNoteColourId, blackKey);
    setColour (keySeparatorLineColourId, juce::Colour (0x66000000));
    setColour (keyDownOverlayColourId, pressedOverlay);
    setColour (mouseOverKeyOverlayColourId, hoverOverlay);
    setColour (textLabelColourId, juce::Colour (0xff3a3742));
    setColour (shadowColourId, juce::Colour (0x44000000));
    setColour (upDownButtonBackgroundColourId, stripBackground.brighter (0.2f));
    setColour (upDownButtonArrowColourId, juce::Colours::white);
}

// The width left after both scroll buttons is shared among the 29 white keys, with a floor of 8 px
// each. For example, a 700 px strip gives (700 - 28) / 29 ≈ 23.2 px per key. The base class lays
// out afterwards, so it uses the new key width.
void PlayableKeyboard::resized()
{
    // Four octaves and the top C fill the width; the rest of the range is a scroll away.
    setKeyWidth (juce::jmax (8.0f, (float) (getWidth() - 2 * scrollButtonWidth) / (float) visibleWhiteKeys));
    juce::MidiKeyboardComponent::resized();
}

void PlayableKeyboard::shiftOctave (int delta)
{
    // The octave is clamped to 2..7, so the A key plays notes 24 to 84 and the top key at most
    // note 100, inside the 24..108 range. A shift that the clamp cancels returns at once, with no
    // repaint and no callback.
    const auto octave = juce::jlimit (lowestBaseOctave, highestBaseOctave, baseOctave + delta);
    if (octave == baseOctave)
        return;

    // Keys held now were started at the old octave and would be released at the new one.
    juce::MidiKeyboardComponent::focusLost (focusChangedDirectly);

    baseOctave = octave;
    setKeyPressBaseOctave (baseOctave);

    // Keep the seventeen played notes in view.
    const auto lowest = getBaseNote();
    const auto highest = lowest + (int) std::strlen (noteKeys) - 1;
    const auto lowestVisible = (int) getLowestVisibleKey();
    // The view shows four octaves above its lowest key and moves only when a played note falls
    // outside that span. It then starts at the base note, or at note 60 if starting higher would
    // run past C8. For example, octave 7 puts the notes at 84..100, and the view becomes 60..108.
    if (lowest < lowestVisible || highest > lowestVisible + 4 * 12)
        setLowestVisibleKey (juce::jmin (lowest, highestNote - 4 * 12));

    repaint();
    // The callback runs after the new octave is stored, so getBaseNote already returns the new
    // note.
    if (onOctaveChanged)
        onOctaveChanged();
}

juce::juce_wchar PlayableKeyboard::keyForNote (int midiNoteNumber) const noexcept
{
    // The offset from the base note indexes noteKeys. At the default base of 60, note 64 gives
    // offset 4 and the key 'e'. Notes below 60 or above 76 give 0, which the drawing code treats
    // as no letter.
    const auto offset = midiNoteNumber - getBaseNote();
    const juce::String keys (noteKeys);
    if (offset < 0 || offset >= keys.length())
        return 0;
    return keys[offset];
}

bool PlayableKeyboard::keyPressed (const juce::KeyPress& key)
{
    // Z and X count when no modifier is held, or when Shift is held. With other modifiers alone,
    // the key goes to the framework. The key code is lowered so that a Shift-held Z still matches.
    // Every other key goes to the framework, which plays the keys it maps.
    if (! key.getModifiers().isAnyModifierKeyDown() || key.getModifiers().isShiftDown())
    {
        const auto c = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode());
        if (c == 'z')
        {
            shiftOctave (-1);
            return true;
        }
        if (c == 'x')
        {
            shiftOctave (1);
            return true;
        }
    }
    return juce::MidiKeyboardComponent::keyPressed (key);
}

void PlayableKeyboard::drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                      bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    // The framework draws the key and any pressed overlay first, and the letter goes on top. The
    // letter is at most 13 px and shrinks to three quarters of the key width on narrow keys. It
    // sits just above the bottom 16 px and turns white on a pressed key.
    juce::MidiKeyboardComponent::drawWhiteNote (midiNoteNumber, g, area, isDown, isOver, lineColour, textColour);

    if (const auto key = keyForNote (midiNoteNumber))
    {
        const auto fontHeight = juce::jmin (13.0f, area.getWidth() * 0.75f);
        g.setColour (isDown ? juce::Colours::white : letterOnWhite);
        g.setFont (juce::FontOptions (fontHeight, juce::Font::bold));
        g.drawText (juce::String::charToString (juce::CharacterFunctions::toUpperCase (key)),
                    area.withTrimmedBottom (16.0f).removeFromBottom (fontHeight + 4.0f), juce::Justification::centred, false);
    }
}

void PlayableKeyboard::drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                      bool isOver, juce::Colour noteFillColour)
{
    // Black keys follow the white-key rule but use a smaller, lower letter. It is at most 12 px or
    // four fifths of the key width, and it sits 3 px above the bottom of the shorter key.
    juce::MidiKeyboardComponent::drawBlackNote (midiNoteNumber, g, area, isDown, isOver, noteFillColour);

    if (const auto key = keyForNote (midiNoteNumber))
    {
        const auto fontHeight = juce::jmin (12.0f, area.getWidth() * 0.8f);
        g.setColour (isDown ? juce::Colours::white : letterOnBlack);
        g.setFont (juce::FontOptions (fontHeight, juce::Font::bold));
        g.drawText (juce::String::charToString (juce::CharacterFunctions::toUpperCase (key)),
                    area.withTrimmedBottom (3.0f).removeFromBottom (fontHeight + 4.0f), juce::Justification::centred, false);
    }
}

KeyboardStrip::KeyboardStrip (juce::MidiKeyboardState& keyboardState) : keyboard (keyboardState)
{
    caption.setFont (juce::FontOptions (14.0f));
    caption.setColour (juce::Label::textColourId, juce::Colour (0xffd8d2e2));
    caption.setJustificationType (juce::Justification::centredLeft);
    // Clicks pass through the caption to the strip beneath, so it never takes focus from the
    // keyboard.
    caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (caption);
    addAndMakeVisible (keyboard);

    // The callback is set before the first caption is written, so every later octave change
    // rewrites the caption.
    keyboard.onOctaveChanged = [this] { updateCaption(); };
    updateCaption();
}

void KeyboardStrip::updateCaption()
{
    caption.setText ("Play with the mouse or the keys A W S E D F T G Y H U J K O L P ;   Octave: Z down, X up   (A = "
                         + juce::MidiMessage::getMidiNoteName (keyboard.getBaseNote(), true, true, 4) + ")",
                     juce::dontSendNotification);
}

void KeyboardStrip::paint (juce::Graphics& g)
{
    g.fillAll (stripBackground);
}

void KeyboardStrip::resized()
{
    // The caption takes the top 24 px, inset 8 px at each side. The keyboard gets the rest, inset
    // 4 px at the sides and the bottom, and its own resized then sets the key width.
    auto area = getLocalBounds();
    caption.setBounds (area.removeFromTop (captionHeight).reduced (8, 0));
    keyboard.setBounds (area.reduced (4, 0).withTrimmedBottom (4));
}
