/*
 * Reads Scala scale and keyboard-mapping text and turns them into a table with one frequency per
 * key. Each parser splits the text into numbered, trimmed lines and skips lines that start with
 * '!'. It then reads its fields in the fixed order of the format and returns a Result naming the
 * line of the first fault, writing its output only on success. buildTuningTable combines whichever
 * of the two it is given: twelve-tone equal temperament stands in for a missing scale, and a
 * linear mapping around key 60 for a missing mapping. It measures every key in cents from the
 * reference note. readScalaFile supplies the text, taking Latin-1 as well as UTF-8.
 */
#include "ScalaFiles.h"

#include "ReadCaps.h"
#include "RegularFileRead.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace velmo
{
namespace
{
// Bounds that no real file comes near; they keep a hostile one from costing time or memory.
constexpr int maxScaleNotes = 65536;
constexpr int maxMapSize = 65536;

// number counts from 1 after a leading byte-order mark is dropped, so errors can point at the
// line; text views into the caller's string and is valid only while that string lives.
struct Line
{
    int number;
    std::string_view text; // without the line end and the white space around it
};

// Line ends are not space here, because linesOf splits on them before it trims.
bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

std::string_view trimmed (std::string_view s) noexcept
{
    while (! s.empty() && isSpace (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isSpace (s.back()))
        s.remove_suffix (1);
    return s;
}

// Every line of the text with its number; "\r\n", '\n' and a lone '\r' each end one.
std::vector<Line> linesOf (std::string_view text)
{
    // A byte-order mark is not part of the first line.
    if (text.substr (0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix (3);

    std::vector<Line> lines;
    int number = 1;
    size_t start = 0;
    // The loop runs one step past the end so the last line is emitted even without a line end; for
    // example "a\r\nb\n" gives "a" (the '\n' after '\r' is skipped), "b", and an empty third line
    // that the check below removes.
    for (size_t i = 0; i <= text.size(); ++i)
    {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back ({ number++, trimmed (text.substr (start, i - start)) });
        if (i + 1 < text.size() && text[i] == '\r' && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // The line end of the last line does not start another one.
    if (lines.size() > 1 && lines.back().text.empty() && (text.empty() || text.back() == '\n' || text.back() == '\r'))
        lines.pop_back();
    // An empty text gives one empty line numbered 1, which parseScale takes as a blank
    // description.
    return lines;
}

// Only a '!' at the start of the trimmed line makes a comment; a '!' later in a line is part of
// its text.
bool isComment (const Line& line) noexcept { return ! line.text.empty() && line.text.front() == '!'; }

juce::Result failAt (int line, const juce::String& reason) { return juce::Result::fail ("line " + juce::String (line) + ": " + reason); }

juce::String quoted (std::string_view s)
{
    // At most 40 bytes, cut where a character starts: half a UTF-8 sequence would make a string
    // that the framework's text functions read past.
    constexpr size_t longest = 40;
    auto cut = juce::jmin (s.size(), longest);
    // Steps back over continuation bytes (10xxxxxx) until the cut falls on a lead byte; with a
    // two-byte character at bytes 39 and 40, the cut moves from 40 to 39 and the quote shows 39
    // bytes.
    while (cut < s.size() && cut > 0 && (static_cast<unsigned char> (s[cut]) & 0xc0) == 0x80)
        --cut;
    auto text = juce::String::fromUTF8 (s.data(), (int) cut);
    return "\"" + text + (s.size() > cut ? "...\"" : "\"");
}

// Reads a run of digits as a number (exact for integers below 2^53; a longer run is still read).
std::optional<double> digitsValue (std::string_view digits) noexcept
{
    double v = 0.0;
    // The whole run must be consumed; a run too long for a double gives result_out_of_range and so
    // no value.
    const auto [end, error] = std::from_chars (digits.data(), digits.data() + digits.size(), v);
    if (error != std::errc() || end != digits.data() + digits.size() || ! std::isfinite (v))
        return std::nullopt;
    return v;
}

size_t digitRun (std::string_view s, size_t from) noexcept
{
    while (from < s.size() && isDigit (s[from]))
        ++from;
    return from;
}

// A decimal comma: one between digits, where no point is.
bool isDecimalComma (std::string_view s, size_t at) noexcept
{
    return at < s.size() && s[at] == ',' && at > 0 && isDigit (s[at - 1]) && at + 1 < s.size() && isDigit (s[at + 1]);
}

// A number with an optional sign and an optional fraction at the start of s, in the C locale
// (a decimal comma reads as a point); hasFraction tells whether it had a point or comma.
std::optional<double> leadingNumber (std::string_view s, bool& hasFraction) noexcept
{
    size_t p = 0;
    // The sign is read here, and only a minus is copied into the rebuilt text, because
    // std::from_chars takes a leading '-' but not '+'.
    const bool negative = p < s.size() && s[p] == '-';
    if (p < s.size() && (s[p] == '-' || s[p] == '+'))
        ++p;

    const auto intStart = p;
    p = digitRun (s, p);
    // The number is rebuilt from its parts rather than parsed in place, so that a decimal comma
    // becomes a point and a fraction with no integer part gets a leading 0.
    std::string number (negative ? "-" : "");
    number.append (s.substr (intStart, p - intStart));

    hasFraction = p < s.size() && (s[p] == '.' || isDecimalComma (s, p));
    if (hasFraction)
    {
        const auto fracStart = p + 1;
        p = digitRun (s, fracStart);
        // For example "." or "-." alone; ".5" passes and becomes "0.5", and "3,25" becomes "3.25".
        if (p == fracStart && fracStart == intStart + 1)
            return std::nullopt; // a point with no digit on either side
        number += (fracStart == intStart + 1 ? "0." : ".");
        number.append (s.substr (fracStart, p - fracStart));
    }
    else if (p == intStart)
    {
        // Neither a digit nor a point, as in "x" or "+", so there is no number.
        return std::nullopt;
    }

    double v = 0.0;
    const auto [end, error] = std::from_chars (number.data(), number.data() + number.size(), v);
    // The end position needs no check: nothing after the number in s was copied into the rebuilt
    // text, so "440 Hz" reads as 440.
    if (error != std::errc() || ! std::isfinite (v))
        return std::nullopt;
    juce::ignoreUnused (end);
    return v;
}

// Prints a value for error messages as a plain integer while the cast to int64 cannot overflow,
// and as a double beyond that.
juce::String wholeNumberText (double v) { return std::abs (v) < 1.0e15 ? juce::String ((juce::int64) v) : juce::String (v); }

// A whole number at the start of the line, within [lowest, highest].
juce::Result readInteger (const Line& line, const char* what, int lowest, int highest, int& out)
{
    bool hasFraction = false;
    const auto v = leadingNumber (line.text, hasFraction);
    // A value with a point or comma is refused even when it is whole, so "12.0" is no count; text
    // after the digits is allowed, so "12 notes" reads as 12.
    if (! v.has_value() || hasFraction || ! juce::exactlyEqual (*v, std::floor (*v)))
        return failAt (line.number, quoted (line.text) + " is not a whole number (" + what + ")");
    // The range is checked on the double before the cast, so a huge value cannot overflow int.
    if (*v < lowest || *v > highest)
        return failAt (line.number, juce::String (what) + " " + wholeNumberText (*v) + " is outside " + juce::String (lowest) + " to " + juce::String (highest));
    out = (int) *v;
    return juce::Result::ok();
}

// One pitch line of a scale: cents when the value has a decimal point, else a ratio a/b or a whole
// number a (meaning a/1). What follows the value is ignored.
juce::Result readPitch (const Line& line, double& cents)
{
    const auto s = line.text;
    bool hasFraction = false;
    const auto leading = leadingNumber (s, hasFraction);

    if (hasFraction)
    {
        if (! leading.has_value())
            return failAt (line.number, quoted (s) + " is not a number of cents");
        cents = *leading;
        return juce::Result::ok();
    }

    // Without a point the value is a ratio: one sign is skipped to find the numerator's digits,
    // then a leading '-' is refused below while '+' is let through.
    size_t p = (! s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    const auto numeratorEnd = digitRun (s, p);
    if (numeratorEnd == p)
        return failAt (line.number, quoted (s) + " is neither cents (with a decimal point) nor a ratio");
    if (s[0] == '-')
        return failAt (line.number, "the ratio " + quoted (s) + " is negative");

    const auto numerator = digitsValue (s.substr (p, numeratorEnd - p));
    std::optional<double> denominator = 1.0;
    if (numeratorEnd < s.size() && s[numeratorEnd] == '/')
    {
        const auto denominatorEnd = digitRun (s, numeratorEnd + 1);
        if (denominatorEnd == numeratorEnd + 1)
            return failAt (line.number, "the ratio " + quoted (s) + " has no denominator");
        denominator = digitsValue (s.substr (numeratorEnd + 1, denominatorEnd - numeratorEnd - 1));
    }

    if (! numerator.has_value() || ! denominator.has_value())
        return failAt (line.number, "the ratio " + quoted (s) + " has a number too large to read");
    if (*numerator <= 0.0 || *denominator <= 0.0)
        return failAt (line.number, "the ratio " + quoted (s) + " is not above 0");

    // For example "3/2" gives 1200·log2(1.5) ≈ 701.955 cents, and "2" gives 1200.
    cents = 1200.0 * std::log2 (*numerator / *denominator);
    if (! std::isfinite (cents))
        return failAt (line.number, "the ratio " + quoted (s) + " is out of range");
    return juce::Result::ok();
}

// Division that rounds toward minus infinity, where C++ rounds toward zero: floorDiv(-7, 12) is
// -1, not 0, so degrees and keys below the middle fall into the previous period or pattern. b must
// not be 0, and both callers rule that out first.
int floorDiv (int a, int b) noexcept
{
    const auto q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The mapping used when none is given: size 0 makes degreeOf count one degree per key straight
// from key 60 across every key, and key 60 sounds at standardMiddleCHz.
KeyboardMapping linearMapping (int scaleSize)
{
    KeyboardMapping m;
    m.size = 0;
    m.firstNote = 0;
    m.lastNote = TuningTable::numKeys - 1;
    m.middleNote = 60;
    m.referenceNote = 60;
    m.referenceHz = standardMiddleCHz();
    m.octaveDegree = scaleSize;
    return m;
}

// Stands in for a missing scale: twelve 100-cent steps, the last of which (1200) is the period.
Scale twelveToneEqual()
{
    Scale s;
    s.description = "12-tone equal temperament";
    for (int i = 1; i <= 12; ++i)
        s.cents.push_back (100.0 * i);
    return s;
}
} // namespace

double Scale::centsOfDegree (int degree) const noexcept
{
    const auto n = (int) cents.size();
    // An empty scale puts every degree at 0 cents.
    if (n == 0)
        return 0.0;
    // Folds any degree into a step within one period plus whole periods; in 12-tone equal, degree
    // -1 gives periods -1 and step 11, so -1200 + 1100 = -100 cents. Step 0 is the unison, which
    // the list leaves out, since cents[0] holds degree 1.
    const auto periods = floorDiv (degree, n);
    const auto step = degree - periods * n;
    return periods * period() + (step == 0 ? 0.0 : cents[(size_t) step - 1]);
}

std::optional<std::pair<int, int>> KeyboardMapping::degreeOf (int key) const noexcept
{
    const auto offset = key - middleNote;
    // With size 0 every key is mapped and its offset from the middle note is its degree.
    if (size == 0)
        return std::pair<int, int> { offset, 0 };

    // For example size 12, middle note 60, key 57: offset -3, patterns -1, index 9, so the degree
    // is keys[9] one pattern down. An index past the listed keys counts as unmapped, which is how
    // left-out trailing entries behave.
    const auto patterns = floorDiv (offset, size);
    const auto index = offset - patterns * size;
    if (index >= (int) keys.size() || keys[(size_t) index] == unmapped)
        return std::nullopt;
    return std::pair<int, int> { keys[(size_t) index], patterns };
}

juce::Result parseScale (const juce::String& text, Scale& out)
{
    // The lines view into utf8, so utf8 must outlive them.
    const auto utf8 = text.toStdString();
    const auto lines = linesOf (utf8);

    size_t i = 0;
    // Always skips comments, skips blank lines only when asked, and moves i past the line it
    // returns.
    auto nextLine = [&] (bool skipBlank) -> const Line*
    {
        while (i < lines.size() && (isComment (lines[i]) || (skipBlank && lines[i].text.empty())))
            ++i;
        return i < lines.size() ? &lines[i++] : nullptr;
    };
    // Errors at the end of the text point at its last line.
    const auto endLine = lines.empty() ? 1 : lines.back().number;

    Scale scale;
    // The description is taken without skipping blanks, so a blank first line is an empty
    // description, not a missing one.
    const auto* description = nextLine (false);
    if (description == nullptr)
        return failAt (endLine, "the file ends before the description line");
    scale.description = juce::String::fromUTF8 (description->text.data(), (int) description->text.size());

    const auto* countLine = nextLine (true);
    if (countLine == nullptr)
        return failAt (endLine, "the file ends before the number of notes");
    int count = 0;
    if (auto r = readInteger (*countLine, "number of notes", 0, maxScaleNotes, count); r.failed())
        return r;

    // readInteger caps count at maxScaleNotes, which bounds this reservation.
    scale.cents.reserve ((size_t) count);
    while ((int) scale.cents.size() < count)
    {
        const auto* pitchLine = nextLine (true);
        if (pitchLine == nullptr)
            return failAt (endLine, "the file ends after " + juce::String (scale.cents.size()) + " of " + juce::String (count) + " pitches");
        double cents = 0.0;
        if (auto r = readPitch (*pitchLine, cents); r.failed())
            return r;
        scale.cents.push_back (cents);
    }

    out = std::move (scale);
    return juce::Result::ok();
}

juce::Result parseKeyboardMapping (const juce::String& text, KeyboardMapping& out)
{
    const auto utf8 = text.toStdString();
    const auto lines = linesOf (utf8);

    size_t i = 0;
    auto nextLine = [&]() -> const Line*
    {
        while (i < lines.size() && (isComment (lines[i]) || lines[i].text.empty()))
            ++i;
        return i < lines.size() ? &lines[i++] : nullptr;
    };
    const auto endLine = lines.empty() ? 1 : lines.back().number;

    KeyboardMapping m;
    // The five header integers in the order the file gives them, each with its own range; the
    // pointers let one loop fill the mapping's fields.
    struct Field { const char* what; int* value; int lowest, highest; };
    const Field fields[] = {
        { "map size", &m.size, 0, maxMapSize },
        { "first note", &m.firstNote, 0, 127 },
        { "last note", &m.lastNote, 0, 127 },
        { "middle note", &m.middleNote, 0, 127 },
        { "reference note", &m.referenceNote, 0, 127 },
    };
    int lastNoteLine = 0;
    for (const auto& f : fields)
    {
        const auto* line = nextLine();
        if (line == nullptr)
            return failAt (endLine, juce::String ("the file ends before the ") + f.what);
        if (auto r = readInteger (*line, f.what, f.lowest, f.highest, *f.value); r.failed())
            return r;
        // The reference note's line is kept so that an unmapped-reference error later can point at
        // it.
        if (f.value == &m.referenceNote)
            m.referenceNoteLine = line->number;
        if (f.value == &m.lastNote)
            lastNoteLine = line->number;
    }
    if (m.lastNote < m.firstNote)
        return failAt (lastNoteLine, "the last note " + juce::String (m.lastNote) + " lies below the first note " + juce::String (m.firstNote));

    const auto* hzLine = nextLine();
    if (hzLine == nullptr)
        return failAt (endLine, "the file ends before the reference frequency");
    bool hasFraction = false;
    const auto hz = leadingNumber (hzLine->text, hasFraction);
    // leadingNumber already refuses values that are not finite; this also refuses 0 and negatives.
    // A value with or without a point is taken, and text after it is ignored.
    if (! hz.has_value() || ! (*hz > 0.0))
        return failAt (hzLine->number, quoted (hzLine->text) + " is not a frequency above 0 Hz");
    m.referenceHz = *hz;

    const auto* octaveLine = nextLine();
    if (octaveLine == nullptr)
        return failAt (endLine, "the file ends before the octave degree");
    if (auto r = readInteger (*octaveLine, "octave degree", 0, maxScaleNotes, m.octaveDegree); r.failed())
        return r;

    // Unmapped keys at the end of the pattern may be left out; lines after the pattern are ignored.
    m.keys.reserve ((size_t) m.size);
    // Stops early when the text ends, which leaves keys shorter than size.
    while ((int) m.keys.size() < m.size)
    {
        const auto* line = nextLine();
        if (line == nullptr)
            break;
        // The line cannot be empty, since nextLine skips blank lines, so front() is in range.
        if (line->text.front() == 'x' || line->text.front() == 'X')
        {
            m.keys.push_back (KeyboardMapping::unmapped);
            continue;
        }
        int degree = 0;
        if (auto r = readInteger (*line, "scale degree", 0, maxScaleNotes, degree); r.failed())
            return r;
        m.keys.push_back (degree);
    }

    // Checked at parse time, so a mapping whose reference key is unmapped is refused with the line
    // of that note.
    if (! m.degreeOf (m.referenceNote).has_value())
        return failAt (m.referenceNoteLine, "the reference note " + juce::String (m.referenceNote) + " falls on an unmapped key");

    out = std::move (m);
    return juce::Result::ok();
}

juce::Result buildTuningTable (const Scale* scale, const KeyboardMapping* mapping, TuningTable& out)
{
    if (scale == nullptr && mapping == nullptr)
    {
        out = TuningTable::standardTable();
        return juce::Result::ok();
    }

    const auto twelve = twelveToneEqual();
    const auto& s = scale != nullptr ? *scale : twelve;
    const auto linear = linearMapping ((int) s.cents.size());
    const auto& m = mapping != nullptr ? *mapping : linear;

    // Pitch of a key in cents above the middle note's degree 0: the degree's pitch plus one formal
    // octave per pattern (with the linear mapping the degree counts whole periods by itself). A
    // formal octave of degree 0 is the scale's last degree, its period, as Scala reads it.
    const auto octaveCents = m.octaveDegree == 0 ? s.period() : s.centsOfDegree (m.octaveDegree);
    auto centsOf = [&] (int key) -> std::optional<double>
    {
        const auto degree = m.degreeOf (key);
        if (! degree.has_value())
            return std::nullopt;
        return s.centsOfDegree (degree->first) + degree->second * octaveCents;
    };

    // Cents are measured from the reference note, so that key sounds at exactly referenceHz
    // whatever the scale.
    const auto referenceCents = centsOf (m.referenceNote);
    if (! referenceCents.has_value())
        return juce::Result::fail ("the reference note " + juce::String (m.referenceNote) + " falls on an unmapped key");

    TuningTable t;
    t.standard = false;
    for (int key = 0; key < TuningTable::numKeys; ++key)
    {
        // Keys outside firstNote to lastNote and unmapped keys are not written here.
        const auto cents = key >= m.firstNote && key <= m.lastNote ? centsOf (key) : std::nullopt;
        if (! cents.has_value())
            continue;
        // For example, with 12-tone equal, the linear mapping and reference 60, key 69 lies 900
        // cents above and sounds at referenceHz · 2^0.75.
        const auto hz = m.referenceHz * std::pow (2.0, (*cents - *referenceCents) / 1200.0);
        // A pitch far enough from the reference makes pow overflow to infinity or underflow to 0,
        // and then the whole table is refused.
        if (! std::isfinite (hz) || hz <= 0.0)
            return juce::Result::fail ("key " + juce::String (key) + " would sound at a frequency out of range");
        t.hz[(size_t) key] = hz;
    }

    // out is replaced only after every key has succeeded.
    out = t;
    return juce::Result::ok();
}

// Scala text may be Latin-1 as well as strict UTF-8, within tuningFile bytes.
GuardedText scalaText (std::string_view bytes) { return readGuardedText (bytes, readcaps::tuningFile, OtherEncodings::readAsLatin1); }

juce::Result readScalaFile (const juce::File& file, juce::String& text)
{
    const auto read = readRegularFile (file, readcaps::tuningFile);
    if (! read.wasRead())
        return juce::Result::fail (read.problem);
    auto guarded = scalaText (read.bytes);
    // The guarded reader's problem is a clause meant to follow "it is", which matches how
    // read.problem above reads.
    if (! guarded.wasRead())
        return juce::Result::fail ("it is " + guarded.problem);
    text = std::move (guarded.text);
    return juce::Result::ok();
}
} // namespace velmo
