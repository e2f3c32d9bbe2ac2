#include "GuardedXmlReader.h"

#include "RegularFileRead.h"

#include <cstring>

namespace velmo
{
namespace
{
// Every element the reader opens starts at its own '<' that is not followed by '/', '!' or '?',
// so counting those bounds the depth whatever the text holds.
constexpr int maxStateElements = 256;

char asciiLower (char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; }

// Each byte as the character of that number, by way of UTF-8 (appending characters to a juce::String
// one by one measures the whole string each time).
juce::String latin1 (std::string_view bytes)
{
    std::string utf8;
    utf8.reserve (bytes.size() * 2);
    for (const auto c : bytes)
    {
        const auto b = static_cast<unsigned char> (c);
        if (b < 0x80)
        {
            utf8 += c;
            continue;
        }
        utf8 += static_cast<char> (0xc0 | (b >> 6));
        utf8 += static_cast<char> (0x80 | (b & 0x3f));
    }
    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}
} // namespace

bool isStrictUtf8 (std::string_view bytes) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes.data());
    const auto size = bytes.size();
    for (size_t i = 0; i < size;)
    {
        const auto lead = p[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // The range of the first continuation byte is what rules out overlong forms (after E0 and
        // F0), surrogates (after ED) and code points above U+10FFFF (after F4).
        size_t extra = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
        else
            return false;

        if (size - i <= extra || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

bool isWithinReaderLimits (std::string_view text)
{
    int elements = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '<')
            continue;
        const auto next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (next != '/' && next != '!' && next != '?' && ++elements > maxStateElements)
            return false;
    }

    constexpr std::string_view doctype ("<!doctype");
    for (size_t i = 0; i + doctype.size() <= text.size(); ++i)
    {
        size_t k = 0;
        while (k < doctype.size() && asciiLower (text[i + k]) == doctype[k])
            ++k;
        if (k == doctype.size())
            return false;
    }
    return true;
}

juce::String describe (TextFault fault, std::size_t maxBytes)
{
    switch (fault)
    {
        case TextFault::none:               return {};
        case TextFault::tooLarge:           return "larger than " + describeByteCount (maxBytes);
        case TextFault::zeroByte:           return "not text (it holds a zero byte)";
        case TextFault::notUtf8:            return "not UTF-8 text";
        case TextFault::beyondReaderLimits: return "nested or repeated beyond what the instrument writes";
        case TextFault::notXml:             return "not readable XML";
    }
    return {};
}

GuardedText readGuardedText (std::string_view bytes, std::size_t maxBytes, OtherEncodings others)
{
    const auto refuse = [maxBytes] (TextFault fault) { return GuardedText { {}, fault, describe (fault, maxBytes) }; };
    if (bytes.size() > maxBytes)
        return refuse (TextFault::tooLarge);
    // The framework's strings end at a zero byte: text after one would be dropped unseen.
    if (! bytes.empty() && std::memchr (bytes.data(), 0, bytes.size()) != nullptr) // an empty view's data may be null
        return refuse (TextFault::zeroByte);
    if (isStrictUtf8 (bytes))
        return { juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())), TextFault::none, {} };
    if (others == OtherEncodings::readAsLatin1)
        return { latin1 (bytes), TextFault::none, {} };
    return refuse (TextFault::notUtf8);
}

GuardedXml readGuardedXml (std::string_view bytes, std::size_t maxBytes, bool outerElementOnly)
{
    const auto refuse = [maxBytes] (TextFault fault) { return GuardedXml { nullptr, fault, describe (fault, maxBytes) }; };
    auto text = readGuardedText (bytes, maxBytes);
    if (! text.wasRead())
        return refuse (text.fault);
    if (! isWithinReaderLimits (bytes))
        return refuse (TextFault::beyondReaderLimits);

    juce::XmlDocument document (text.text);
    auto root = document.getDocumentElement (outerElementOnly);
    if (root == nullptr)
        return refuse (TextFault::notXml);
    return { std::move (root), TextFault::none, {} };
}

juce::String whyNotXmlFileOfKind (const juce::File& file, std::size_t maxBytes, const juce::String& rootTag, const juce::String& kind)
{
    const auto read = readRegularFile (file, maxBytes);
    if (! read.wasRead())
        return read.problem;
    const auto parsed = readGuardedXml (read.bytes, maxBytes);
    if (! parsed.wasRead())
        return "it is not " + kind + " (" + parsed.problem + ")";
    if (! parsed.root->hasTagName (rootTag))
        return "it is not " + kind + " (its root is not " + rootTag + ")";
    return {};
}
} // namespace velmo
