#pragma once

// The plug-in formats of one build, for tests that run the same checks on each of them through
// the project's host. The two formats differ where the format itself differs; those differences
// are spelled out here rather than in the tests.

#include <ostream>
#include <string>
#include <vector>

namespace hosttest
{
struct PluginFormat
{
    std::string name;     // as the host reports it
    std::string bundle;   // the built bundle
    std::string version;  // the version the host reads from the bundle (LV2: none)
    std::string category; // the host's category text
    bool monoOutput;      // an LV2 plug-in's ports are fixed: stereo only
    bool parametersInTableOrder; // the LV2 host lists parameters sorted by their URIs
    bool programsInOrder;        // ... and presets in the order lilv finds them
    bool skewedNormalisation;    // the LV2 host normalises each parameter linearly over its range
};

inline const std::vector<PluginFormat>& pluginFormats()
{
    static const std::vector<PluginFormat> formats {
        { "VST3", VELMO_BUNDLE_PATH, VELMO_VERSION, "Instrument|Synth", true, true, true, true },
        { "LV2", VELMO_LV2_BUNDLE_PATH, "", "Instrument Plugin", false, false, false, false },
    };
    return formats;
}

inline std::string formatName (const PluginFormat& f) { return f.name; }

// How the test framework prints a format (in test names and messages).
inline void PrintTo (const PluginFormat& f, std::ostream* os) { *os << f.name; }
} // namespace hosttest
