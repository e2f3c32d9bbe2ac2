#include "AtomicFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo
{
namespace
{
juce::String errorText (int error) { return juce::String (std::strerror (error)); }

AtomicWrite refused (const juce::File& replaced, const juce::String& why) { return { false, why, replaced }; }

juce::String notAFile (const struct stat& info)
{
    return S_ISDIR (info.st_mode) ? "it is a folder, not a file" : "it is not a regular file (a pipe or a device)";
}

bool writeAll (int fd, std::string_view text)
{
    while (! text.empty())
    {
        const auto n = ::write (fd, text.data(), text.size());
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        text.remove_prefix (static_cast<std::size_t> (n));
    }
    return true;
}

// Writes and syncs the text into a new file; 0, or the error.
int writeNewFile (const juce::File& file, std::string_view text, std::optional<mode_t> mode)
{
    // O_EXCL | O_NOFOLLOW: the file is made here, never opened through something put in its place.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode.value_or (0666));
    if (fd < 0)
        return errno;
    // The mode given to open is cut by the umask; a replaced file's own is kept whole.
    auto error = (mode.has_value() && ::fchmod (fd, *mode) != 0) || ! writeAll (fd, text) || ::fsync (fd) != 0 ? errno : 0;
    if (::close (fd) != 0 && error == 0)
        error = errno;
    return error;
}

void syncFolder (const juce::File& folder)
{
    // So that the rename itself survives a power cut; a file system that cannot sync a folder
    // still has the file in place.
    if (const auto fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

AtomicWrite writeFileAtomically (const juce::File& file, std::string_view text, const SameKindCheck& isSameKind, const CommitTemporary& commit)
{
    const auto path = file.getFullPathName();
    auto target = file;
    std::optional<mode_t> keptMode;

    struct stat entry {};
    if (::lstat (path.toRawUTF8(), &entry) == 0)
    {
        if (S_ISLNK (entry.st_mode))
        {
            const std::unique_ptr<char, decltype (&::free)> resolved (::realpath (path.toRawUTF8(), nullptr), &::free);
            if (resolved == nullptr)
            {
                const auto error = errno;
                return refused (file, path + " is a link "
                                          + (error == ENOENT  ? juce::String ("to a file that is not there")
                                             : error == ELOOP ? juce::String ("that leads round in a circle")
                                                              : "that cannot be followed (" + errorText (error) + ")"));
            }
            target = juce::File (juce::String::fromUTF8 (resolved.get()));
            const auto leadsTo = path + " is a link to " + target.getFullPathName() + ": ";
            struct stat info {};
            if (::stat (resolved.get(), &info) != 0)
                return refused (target, leadsTo + "it cannot be read (" + errorText (errno) + ")");
            if (! S_ISREG (info.st_mode))
                return refused (target, leadsTo + notAFile (info));
            const auto why = isSameKind ? isSameKind (target) : juce::String ("nothing is written through a link here");
            if (why.isNotEmpty())
                return refused (target, leadsTo + why);
            keptMode = info.st_mode & 0777;
        }
        else if (S_ISREG (entry.st_mode))
        {
            keptMode = entry.st_mode & 0777;
        }
        else
        {
            return refused (file, path + ": " + notAFile (entry));
        }
    }
    else if (const auto error = errno; error != ENOENT)
    {
        return refused (file, path + " cannot be reached (" + errorText (error) + ")");
    }
    else if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
    {
        return refused (file, "the folder " + file.getParentDirectory().getFullPathName() + " could not be made (" + made.getErrorMessage() + ")");
    }

    // Hidden, so that a temporary left behind by a crash is never taken for a file of the kind;
    // beside the target, so that the rename is one step of one file system.
    const auto folder = target.getParentDirectory();
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    if (const auto error = writeNewFile (temporary.getFile(), text, keptMode); error != 0)
        return refused (target, "it could not be written in " + folder.getFullPathName() + " (" + errorText (error) + ")");

    errno = 0;
    const auto committed = commit ? commit (temporary)
                                  : ::rename (temporary.getFile().getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! committed)
        return refused (target, "it could not be put in place in " + folder.getFullPathName() + (errno != 0 ? " (" + errorText (errno) + ")" : juce::String()));
    syncFolder (folder);
    return { true, {}, target };
}
} // namespace velmo
