#pragma once

#include "Parameters.h"
#include "PresetRef.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace velmo
{
// One preset file as the store lists it.
struct UserPresetInfo
{
    juce::String name;     // the name kept in the file (the file's name when it holds none)
    juce::String category; // the sub-folder it lies in; empty for the presets folder itself
    juce::String path;     // relative to the presets folder, '/' between folder and file
    juce::String problem;  // why it cannot be loaded, for the musician; empty when it can

    bool isReadable() const noexcept { return problem.isEmpty(); }
};

// What a preset file holds: its name and a plain value (in the parameter's own units) for every
// parameter, in table order. A parameter that the file does not name has its default.
struct UserPreset
{
    juce::String name;
    std::array<float, numParameters> values {};
    juce::String problem;
    FileStamp stamp; // of the bytes read, when they came from a file

    bool isReadable() const noexcept { return problem.isEmpty(); }
};

// The user's presets: one file NAME.vdpreset each in $XDG_DATA_HOME/velmo-dralk/presets, sub-folders
// as categories. A file holds the parameter tree as the state blob writes it, as indented XML text,
// with the preset's name as an attribute of its root. The store knows nothing of components; the
// editor's menu asks it. Every write goes through writeFileAtomically (a temporary file in the
// same folder renamed over the target), so an interrupted save leaves the old file as it was. A
// preset that is a symbolic link is written through it (the file it leads to is replaced and the
// link stays) only when that file is a preset file; a link to anything else is never written
// through, renamed or deleted-through. One store is used from one thread (the editor's, the
// message thread).
//
// Save over, rename and delete act on a preset as the instrument shows it (a PresetRef: a name and
// a file, perhaps from a project made elsewhere) and first make sure the file still holds that
// preset; a save that replaces a preset of the same file name first makes sure the file is a
// preset file. A reference names what is shown; it never makes a write or a delete land on
// another preset's file, or on a file that is no preset.
class UserPresetStore
{
public:
    static constexpr const char* fileSuffix = ".vdpreset";
    static constexpr int maxNameLength = 100;

    explicit UserPresetStore (juce::File folder = defaultFolder());
    virtual ~UserPresetStore() = default;

    // $XDG_DATA_HOME/velmo-dralk/presets, or ~/.local/share/velmo-dralk/presets when the variable
    // is unset or not an absolute path.
    static juce::File defaultFolder();
    const juce::File& getFolder() const noexcept { return folder; }

    // Every preset file of the folder and of its sub-folders (one level), the folder's own first,
    // then by category, each sorted by name. Unreadable files are listed with their problem; of a
    // file whose root element reads, only loading reads (and checks) the rest.
    // Hidden files and folders (temporary files among them) are left out.
    std::vector<UserPresetInfo> list() const;

    // Reads one preset by its relative path; a file that cannot be used comes back with a problem.
    UserPreset load (const juce::String& path) const;

    enum class Outcome
    {
        done,
        exists,       // another preset has that file name; nothing was written
        badName,      // nothing usable is left of the name
        notThePreset, // the file no longer holds the preset shown (see whyNotThePreset), or the file a
                      // new preset would replace is no preset file; nothing was changed
        failed        // the file system refused; the message says why
    };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        juce::String path;    // the preset's relative path (the existing one's for `exists`)
        juce::String message; // for the musician, when not done
        FileStamp stamp;      // what the file holds now, when done (not for a removal)
    };

    // Writes a new preset from a parameter tree (the processor's apvts.copyState()). A file that
    // exists is replaced only when `replace` is set, and only when it is a readable preset file (or
    // a link to one); anything else of that name (a damaged file, a link to a file that is no
    // preset, a folder) is refused as notThePreset, whether or not `replace` is set.
    Result save (const juce::String& name, const juce::String& category, const juce::ValueTree& parameters, bool replace) const;

    // Why the file a reference names is not the preset it shows, for the musician; empty when it
    // is. It is when the file (or the file a link there points to) is a regular, readable preset
    // file that holds the reference's name and, when the reference carries a stamp, what the file
    // held then.
    juce::String whyNotThePreset (const PresetRef& shown) const;

    // Writes the parameter tree over the shown preset's file (which keeps its name and place).
    Result overwrite (const PresetRef& shown, const juce::ValueTree& parameters) const;

    // Gives the shown preset a new name inside the file and a file name to match, in the same
    // category. Never replaces another preset. A link is renamed as a link, its file rewritten.
    Result rename (const PresetRef& shown, const juce::String& newName) const;

    // Removes the shown preset's file (a link itself, not what it points to).
    Result remove (const PresetRef& shown) const;

    // The relative path a preset of that name and category gets; empty when the name is unusable.
    static juce::String pathFor (const juce::String& name, const juce::String& category);
    juce::File fileFor (const juce::String& path) const;

    // The name as shown: no control or text-direction characters, no surrounding spaces, at most
    // maxNameLength characters.
    static juce::String cleanShownName (const juce::String& name);

    // A file (or folder) name for a preset name: the shown name without path separators, without
    // characters other file systems refuse, without leading dots; empty when nothing is left.
    static juce::String fileStemFor (const juce::String& name);

    // Whether a relative path is one that pathFor can give (so it stays inside the folder).
    static bool isPresetPath (const juce::String& path);

    // The text of a preset file, and the reverse. fromText refuses text that is empty, larger than
    // a preset file may be, not UTF-8, not XML within the guarded reader's limits, has another root
    // than a parameter tree, or names no parameter; a value that reads as NaN counts as absent.
    static juce::String toText (const juce::String& name, const juce::ValueTree& parameters);
    static UserPreset fromText (std::string_view text, const juce::String& nameIfNone);

protected:
    // Puts a completely written temporary file in the place of its target (a rename within one
    // folder, which the file system does at once). Tests replace it to stop a save part-way.
    virtual bool commit (juce::TemporaryFile& written) const;

private:
    static UserPreset readText (std::string_view text, const juce::String& nameIfNone, bool wholeDocument);
    // Writes the text to the file of `path`. Through a link only to a preset file: one that still
    // holds `checked` when given (what the caller has just read and checked), else any readable one.
    Result writeAtomically (const juce::String& path, const juce::String& text, std::optional<FileStamp> checked) const;
    static Result refusal (const PresetRef& shown, const juce::String& why);
    // The list entry of one file, read afresh only when the file changed since the last listing.
    UserPresetInfo listEntryFor (const juce::File& file, const juce::String& category) const;

    juce::File folder;

    // What list() read of each file, so that opening the menu again reads only what changed.
    struct ReadFile
    {
        juce::Time modified;
        juce::int64 size = 0;
        juce::String name, problem;
    };
    mutable std::map<juce::String, ReadFile> readCache;
};

// Sets every parameter to the preset's value through the parameter objects, so the host hears of
// each change as of any edit. The program number is not touched.
void applyUserPreset (juce::AudioProcessorValueTreeState&, const UserPreset&);
} // namespace velmo
