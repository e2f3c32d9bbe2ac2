#pragma once

// The inputs a fuzz target keeps: its seeds and every input that once made it fail
// (tests/fuzz/TARGET/seeds and tests/fuzz/TARGET/regressions), for the ordinary test programs to
// replay through the same checks.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fuzzinputs
{
struct Input
{
    std::string name, bytes;
};

inline std::vector<Input> keptInputs (const std::string& fuzzFolder, const std::string& target)
{
    namespace fs = std::filesystem;
    std::vector<Input> inputs;
    for (const char* kept : { "seeds", "regressions" })
    {
        const auto folder = fs::path (fuzzFolder) / target / kept;
        if (! fs::is_directory (folder))
            continue;
        for (const auto& entry : fs::directory_iterator (folder))
        {
            if (! entry.is_regular_file())
                continue;
            std::ifstream in (entry.path(), std::ios::binary);
            inputs.push_back ({ std::string (kept) + "/" + entry.path().filename().string(),
                                std::string (std::istreambuf_iterator<char> (in), {}) });
        }
    }
    std::sort (inputs.begin(), inputs.end(), [] (const Input& a, const Input& b) { return a.name < b.name; });
    return inputs;
}

inline const std::uint8_t* data (const Input& input) { return reinterpret_cast<const std::uint8_t*> (input.bytes.data()); }
} // namespace fuzzinputs
