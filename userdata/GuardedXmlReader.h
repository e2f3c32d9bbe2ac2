#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace velmo
{
// Whether the bytes are UTF-8 as the standard defines it: every sequence complete, with each of
// its continuation bytes in place, in its shortest form, no surrogate half and nothing above
// U+10FFFF. The framework's XML reader steps over a whole multi-byte sequence at a time, so a lead
// byte near the end of its copy of the text would take it past the end of that copy.
bool isStrictUtf8 (std::string_view bytes) noexcept;

// Whether XML text is safe to hand to the framework's XML reader: it holds at most a few hundred
// elements and no document type definition. The reader, XmlElement and ValueTree all recurse once
// per level of nesting, and the reader expands entities from a document type definition
// recursively without a bound. Everything the plug-in writes (a state, a preset file) has no
// document type, at most three levels and under 160 elements (the root, a PARAM per parameter, a
// MAP per bound controller, the tuning and the loaded preset's name), so text beyond these limits
// is not ours and is refused unread.
bool isWithinReaderLimits (std::string_view text);

// What is wrong with text from outside, in the order the guarded readers check it.
enum class TextFault
{
    none,
    tooLarge,
    zeroByte,
    notUtf8,
    beyondReaderLimits, // XML only
    notXml              // XML only
};

// For the musician, to follow "it is" or a file's name: "not UTF-8 text", "larger than 64 KB", ...
juce::String describe (TextFault fault, std::size_t maxBytes);

// How text that is not strict UTF-8 is taken: refused, or read byte by byte as Latin-1 (old
// Scala files carry Latin-1 descriptions; their numbers are ASCII either way).
enum class OtherEncodings
{
    refuse,
    readAsLatin1
};

struct GuardedText
{
    juce::String text;
    TextFault fault = TextFault::none;
    juce::String problem; // describe (fault), empty when the text was read

    bool wasRead() const noexcept { return fault == TextFault::none; }
};

// Text from outside, checked once: at most maxBytes, no zero byte, strict UTF-8 (or Latin-1 when
// allowed).
GuardedText readGuardedText (std::string_view bytes, std::size_t maxBytes, OtherEncodings others = OtherEncodings::refuse);

struct GuardedXml
{
    std::unique_ptr<juce::XmlElement> root;
    TextFault fault = TextFault::none;
    juce::String problem; // describe (fault), empty when the text was read

    bool wasRead() const noexcept { return root != nullptr; }
};

// XML text from outside: readGuardedText's checks, then the reader limits, then the framework's
// parser (the outer element alone when asked, with its attributes but no children).
GuardedXml readGuardedXml (std::string_view bytes, std::size_t maxBytes, bool outerElementOnly = false);

// Why a file is not an XML file of a kind: a regular file of at most maxBytes holding one whole
// document that the guarded reader takes, with the given root, whatever its contents below. For
// the musician, as a clause such as "it is not a bindings file (its root is not MIDIMAP)"; empty
// when it is. The atomic writer asks it before it writes through a link.
juce::String whyNotXmlFileOfKind (const juce::File& file, std::size_t maxBytes, const juce::String& rootTag, const juce::String& kind);
} // namespace velmo
