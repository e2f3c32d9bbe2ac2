// A cross build's bundles against the build machine's: the same phrase, rendered through the same
// format with the same settings, by this build's host and bundle (under the emulator) and by the
// reference build's host and bundle (natively, VELMO_REFERENCE_BUILD_DIR), gives the same samples:
// to the bit where the voices do the same arithmetic on both machines, and within a few units in
// the last place where the vector kernels' instruction sets round differently (FM's sine).

#include "integration/FloatWav.h"
#include "integration/HostRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

namespace
{
using hosttest::runHost;
using hosttest::runHostProgram;
using hosttest::shellQuote;

const std::string reference = VELMO_REFERENCE_BUILD_DIR;

struct Format
{
    std::string name, bundle, referenceBundle;
};

std::vector<Format> formats()
{
    return {
        { "VST3", VELMO_BUNDLE_PATH, reference + "/VelmoDralk_artefacts/Release/VST3/Velmo Dralk.vst3" },
        { "LV2", VELMO_LV2_BUNDLE_PATH, reference + "/VelmoDralk_artefacts/Release/LV2/Velmo Dralk.lv2" },
    };
}

struct Patch
{
    std::string name;
    std::vector<std::string> params;
    double maxUlps; // 0: bit for bit
};

bool exists (const std::string& path)
{
    struct stat st;
    return ::stat (path.c_str(), &st) == 0;
}

// How far apart two samples are, in units in the last place of the larger of the two.
double ulpsApart (float a, float b)
{
    if (a == b)
        return 0.0;
    if (! std::isfinite (a) || ! std::isfinite (b))
        return std::numeric_limits<double>::infinity();
    const float larger = std::max (std::abs (a), std::abs (b));
    const float ulp = std::nextafter (larger, std::numeric_limits<float>::infinity()) - larger;
    return std::abs ((double) a - (double) b) / (double) ulp;
}

std::vector<float> render (const std::string& program, const std::string& bundle, const std::vector<std::string>& params,
                           const std::string& wav, int& channels)
{
    std::remove (wav.c_str());
    std::vector<std::string> args { "render", bundle, "--out", wav, "--rate", "44100", "--block", "256", "--tail", "0.5" };
    for (const auto& p : params)
    {
        args.push_back ("--param");
        args.push_back (p);
    }
    const auto r = runHostProgram (program, args);
    EXPECT_EQ (r.exitCode, 0) << r.out;
    return hosttest::readFloatWav (wav, channels);
}

TEST (ReferenceRender, BothMachinesRenderTheSamePhraseToTheSameSamples)
{
    const auto referenceHost = reference + "/tools/velmo-host";
    ASSERT_TRUE (exists (referenceHost)) << "the reference build has no host at " << referenceHost << " (build it first)";

    const std::vector<Patch> patches {
        { "pulse", { "Oscillator=Square", "Pulse Width=0.3", "Unison Detune=12" }, 0.0 },
        { "triangle", { "Oscillator=Triangle", "Unison Detune=12" }, 0.0 },
        { "fm", { "Oscillator=FM", "FM Index=5", "FM Ratio=3.5" }, 4.0 },
        { "heaviest", { "Oscillator=FM", "FM Index=5", "Unison Detune=10", "Oversampling=4x", "Analog Drive=8",
                        "SR Reduction=0.3", "Bit Depth=10" }, 4.0 },
    };
    const auto dir = hosttest::outputDir();
    for (const auto& format : formats())
    {
        ASSERT_TRUE (exists (format.referenceBundle)) << "the reference build has no bundle at " << format.referenceBundle;
        for (const auto& patch : patches)
        {
            SCOPED_TRACE (format.name + " " + patch.name);
            int channels = 0, referenceChannels = 0;
            const auto ours = render (VELMO_HOST_EMULATOR + shellQuote (VELMO_HOST_PATH), format.bundle, patch.params,
                                      dir + "/cross-" + format.name + "-" + patch.name + ".wav", channels);
            const auto theirs = render (shellQuote (referenceHost), format.referenceBundle, patch.params,
                                        dir + "/reference-" + format.name + "-" + patch.name + ".wav", referenceChannels);
            ASSERT_EQ (channels, referenceChannels);
            ASSERT_EQ (ours.size(), theirs.size());
            ASSERT_GT (ours.size(), 44100u);

            double worst = 0.0, peak = 0.0;
            size_t worstAt = 0, differing = 0;
            for (size_t i = 0; i < ours.size(); ++i)
            {
                const auto d = ulpsApart (ours[i], theirs[i]);
                differing += d > 0.0 ? 1 : 0;
                if (d > worst)
                {
                    worst = d;
                    worstAt = i;
                }
                peak = std::max (peak, (double) std::abs (theirs[i]));
            }
            EXPECT_GT (peak, 0.05) << "the reference render is silent";
            EXPECT_LE (worst, patch.maxUlps) << differing << " of " << ours.size() << " samples differ; the worst, at "
                                             << worstAt << ", by " << worst << " units in the last place ("
                                             << ours[worstAt] << " against " << theirs[worstAt] << ")";
        }
    }
}
} // namespace
