// The fuzz targets' kept inputs (seeds and every input that once failed), replayed through the
// same checks as the targets make. The LV2 target's inputs are replayed by the integration tests,
// which have the built LV2 plug-in; the MIDI inputs are also counted for allocations by the
// real-time test.
#include "FuzzInputs.h"
#include "ScratchFolder.h"
#include "TuningFuzzTarget.h"
#include "fuzz/BindingsTarget.h"
#include "fuzz/MidiTarget.h"
#include "fuzz/StateTarget.h"
#include "fuzz/UserPresetTarget.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Check = std::function<std::string (const std::uint8_t*, std::size_t)>;

struct Target
{
    const char* name;
    Check check;
};

class KeptFuzzInputs : public ::testing::TestWithParam<Target>
{
};

TEST_P (KeptFuzzInputs, PassEveryCheckOfTheirTarget)
{
    const auto inputs = fuzzinputs::keptInputs (VELMO_FUZZ_DIR, GetParam().name);
    ASSERT_FALSE (inputs.empty()) << "no seeds for " << GetParam().name;
    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name);
        EXPECT_EQ (GetParam().check (fuzzinputs::data (input), input.bytes.size()), "");
    }
}

INSTANTIATE_TEST_SUITE_P (
    Targets, KeptFuzzInputs,
    ::testing::Values (Target { "state", statetarget::checkInput },
                       Target { "user-preset", [] (const std::uint8_t* d, std::size_t n) {
                                   const ScratchFolder scratch { "velmo-presets" };
                                   return userpresettarget::checkInput (d, n, scratch.folder); } },
                       Target { "tuning", tuningfuzz::checkInput },
                       Target { "bindings", [] (const std::uint8_t* d, std::size_t n) {
                                   const ScratchFolder scratch { "velmo-bindings" };
                                   return bindingstarget::checkInput (d, n, scratch.folder); } },
                       Target { "midi", [] (const std::uint8_t* d, std::size_t n) { return miditarget::checkInput (d, n); } }),
    [] (const ::testing::TestParamInfo<Target>& param) {
        std::string name = param.param.name;
        std::replace (name.begin(), name.end(), '-', '_');
        return name;
    });
} // namespace
