/*
 * Walks the RIFF chunks in order: a "fmt " chunk records the channel count, bit depth and whether
 * samples are float, and a later "data" chunk is read only when these say 32-bit float. A non-RIFF
 * file gives an empty vector and zero channels.
 */
#pragma once

// Reads the WAV files that the project's host renders.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hosttest
{
// The first channel of a 32-bit float WAV file (plain or extensible format).
inline std::vector<float> readFloatWav (const std::string& path, int& channels)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> file ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    auto u16 = [&] (size_t at) { uint16_t v; std::memcpy (&v, file.data() + at, 2); return v; };
    auto u32 = [&] (size_t at) { uint32_t v; std::memcpy (&v, file.data() + at, 4); return v; };

    std::vector<float> samples;
    channels = 0;
    if (file.size() < 12 || std::memcmp (file.data(), "RIFF", 4) != 0 || std::memcmp (file.data() + 8, "WAVE", 4) != 0)
        return samples;

    int bits = 0;
    bool isFloat = false;
    for (size_t at = 12; at + 8 <= file.size();)
    {
        const std::string id (file.data() + at, 4);
        const auto size = u32 (at + 4);
        const auto body = at + 8;
        if (id == "fmt ")
        {
            const auto tag = u16 (body);
            channels = u16 (body + 2);
            bits = u16 (body + 14);
            // Tag 3 is IEEE float; the extensible tag 0xFFFE carries its real format code 24 bytes
            // into the chunk, checked for the same 3.
            isFloat = tag == 3 || (tag == 0xFFFE && u16 (body + 24) == 3);
        }
        else if (id == "data" && isFloat && bits == 32 && channels > 0)
        {
            // Whole frames only: a 20-byte chunk of 2 channels gives 2 frames, read from bytes 0
            // and 8.
            const auto frames = size / (4u * (uint32_t) channels);
            for (uint32_t i = 0; i < frames; ++i)
            {
                float v;
                std::memcpy (&v, file.data() + body + (size_t) i * 4u * (size_t) channels, 4);
                samples.push_back (v);
            }
        }
        // RIFF pads odd-sized chunks with one byte, so a 5-byte chunk is followed by 6 bytes
        // before the next chunk.
        at = body + size + (size & 1u);
    }
    return samples;
}
} // namespace hosttest
