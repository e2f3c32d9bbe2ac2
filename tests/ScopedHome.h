#pragma once

// A home folder of its own, empty, for a test that opens windows or starts the standalone program:
// what a first run on a new machine sees. Fonts are looked up through fontconfig, whose cache lives
// in the home folder, and the program keeps its settings there; with an empty one, every run starts
// with cold caches and no settings, whatever earlier runs left behind. The XDG folder variables are
// cleared for the test's time, so that everything goes under the new home.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedHome
{
public:
    explicit ScopedHome (const std::string& dir) : path (dir)
    {
        std::error_code ignored;
        std::filesystem::remove_all (dir, ignored);
        std::filesystem::create_directories (dir, ignored);
        for (const char* name : { "HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" })
        {
            const char* old = std::getenv (name);
            saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
            ::unsetenv (name);
        }
        ::setenv ("HOME", dir.c_str(), 1);
    }

    ~ScopedHome()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

    const std::string& folder() const noexcept { return path; }
    std::string settingsFile() const { return path + "/.config/Velmo Dralk.settings"; }

private:
    std::string path;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
