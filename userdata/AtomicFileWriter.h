#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string_view>

namespace velmo
{
// Why an existing file is not a file of the kind about to be written (read the way that kind is
// read), for the musician, as a clause such as "it is not a Velmo Dralk preset"; empty when it is.
using SameKindCheck = std::function<juce::String (const juce::File& existing)>;

// Puts a completely written temporary file in the place of its target. The default renames it
// (one step within one folder); tests pass their own to stop a write part-way.
using CommitTemporary = std::function<bool (juce::TemporaryFile& written)>;

struct AtomicWrite
{
    bool written = false;
    juce::String problem; // for the musician, when nothing was written: what is in the way and why
    juce::File replaced;  // the file whose place the text took (or would have taken)

    bool wasWritten() const noexcept { return written; }
};

// The one way every user file (a preset, the default bindings, any later one) is written: the
// text goes to a hidden temporary file in the target's folder, is synced, and is renamed over the
// target, so a crash leaves either the old file or the new one, never half of one. A replaced
// file keeps its permissions.
//
// Where the file named is a symbolic link (a preset linked from a shared folder, a configuration
// file kept by a dotfile manager), the write goes through it: the link's final target, wherever
// it lies, is replaced the same way and the link stays a link. Only when that target is a regular
// file that `isSameKind` accepts, though; a link that leads nowhere, round in a circle, to a
// folder, a pipe or a device, or to a file of another kind (a shell's start-up file, a key list)
// is refused and nothing is written anywhere. Something other than a regular file or a link in
// the file's own place (a folder, a pipe) is refused too. A regular file in its place is replaced
// whatever it holds: the caller decides whether it may be (the preset store asks first).
//
// The folder of a file that is not there yet is made. Used from one thread at a time per file.
AtomicWrite writeFileAtomically (const juce::File& file, std::string_view text, const SameKindCheck& isSameKind,
                                 const CommitTemporary& commit = {});
} // namespace velmo
