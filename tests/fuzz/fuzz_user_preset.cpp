// Any bytes as a user preset file (see UserPresetTarget.h).
#include "FuzzSupport.h"
#include "UserPresetTarget.h"

extern "C" int LLVMFuzzerInitialize (int*, char***) { fuzzsupport::setUp(); return 0; }

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::File folder (fuzzsupport::scratchSubfolder ("presets"));
    fuzzsupport::check (userpresettarget::checkInput (data, size, folder));
    return 0;
}
