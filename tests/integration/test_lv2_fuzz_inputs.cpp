// The LV2 state fuzz target's kept inputs (its seeds and every input that once failed), handed to
// the built LV2 plug-in through its state interface in this process, with the target's checks.
#include "FuzzInputs.h"
#include "fuzz/Lv2StateTarget.h"

#include <gtest/gtest.h>

TEST (KeptFuzzInputs, Lv2StateEntriesPassEveryCheck)
{
    lv2statetarget::Plugin plugin (VELMO_LV2_BINARY_PATH, VELMO_LV2_URI);
    ASSERT_EQ (plugin.getProblem(), "");
    const auto inputs = fuzzinputs::keptInputs (VELMO_FUZZ_DIR, "lv2-state");
    ASSERT_FALSE (inputs.empty());
    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.name);
        EXPECT_EQ (plugin.checkInput (fuzzinputs::data (input), input.bytes.size()), "");
    }
}
