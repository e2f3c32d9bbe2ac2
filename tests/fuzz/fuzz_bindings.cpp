// Any bytes as the controller bindings, in their file and in a state (see BindingsTarget.h).
#include "BindingsTarget.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize (int*, char***) { fuzzsupport::setUp(); return 0; }

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::File folder (fuzzsupport::scratchSubfolder ("bindings"));
    fuzzsupport::check (bindingstarget::checkInput (data, size, folder));
    return 0;
}
