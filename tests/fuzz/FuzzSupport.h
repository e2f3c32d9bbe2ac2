#pragma once

// What every fuzz target shares: a process of its own with no user files (the configuration and
// data folders point at an empty temporary folder, so that no default bindings or presets of the
// machine's user take part), and a failed check that ends the run the way a crash does, so that
// libFuzzer keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// libFuzzer's entry points, which each target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace fuzzsupport
{
// A fresh, empty folder for the process, removed with what it holds when the process exits
// normally (a crash leaves it for a look).
inline const std::string& scratchFolder()
{
    // The name outlives every static object, for the removal at exit.
    static char name[] = "/tmp/velmo-fuzz-XXXXXX";
    static const std::string folder = [] {
        if (mkdtemp (name) == nullptr)
        {
            std::perror ("mkdtemp");
            std::abort();
        }
        std::atexit ([] {
            std::error_code ignored;
            std::filesystem::remove_all (name, ignored);
        });
        return std::string (name);
    }();
    return folder;
}

// A folder of that name inside the scratch folder, made now.
inline std::string scratchSubfolder (const std::string& name)
{
    const auto folder = scratchFolder() + "/" + name;
    mkdir (folder.c_str(), 0700);
    return folder;
}

inline void setUp()
{
    setenv ("XDG_CONFIG_HOME", (scratchFolder() + "/config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (scratchFolder() + "/data").c_str(), 1);
}

inline void check (const std::string& failure)
{
    if (failure.empty())
        return;
    std::fprintf (stderr, "\nfuzz check failed: %s\n", failure.c_str());
    std::abort();
}
} // namespace fuzzsupport
