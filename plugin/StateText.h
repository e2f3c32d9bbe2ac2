#pragma once

#include <string_view>

namespace velmo
{
// Whether XML text is safe to hand to the framework's XML reader: it holds at most a few hundred
// elements and no document type definition. The reader, XmlElement and ValueTree all recurse once
// per level of nesting, and the reader expands entities from a document type definition
// recursively without a bound. Everything the plug-in writes (a state, a preset file) has no
// document type, at most three levels and under 160 elements (the root, a PARAM per parameter, a
// MAP per bound controller, the tuning and the loaded preset's name), so text beyond these limits
// is not ours and is refused unread.
bool isWithinReaderLimits (std::string_view text);

// Whether the text is valid UTF-8. The reader steps a whole multi-byte sequence at a time, so a
// lead byte just before the end of its copy of the text takes it past the end of that copy.
bool isValidUtf8 (std::string_view text);
} // namespace velmo
