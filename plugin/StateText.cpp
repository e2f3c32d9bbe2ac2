#include "StateText.h"

#include <juce_core/juce_core.h>

namespace velmo
{
namespace
{
// Every element the reader opens starts at its own '<' that is not followed by '/', '!' or '?',
// so counting those bounds the depth whatever the text holds.
constexpr int maxStateElements = 256;

char asciiLower (char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; }
} // namespace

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

bool isValidUtf8 (std::string_view text)
{
    return juce::CharPointer_UTF8::isValidString (text.data(), static_cast<int> (text.size()));
}
} // namespace velmo
