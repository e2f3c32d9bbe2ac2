// Any bytes as a scale and a keyboard mapping (see TuningFuzzTarget.h).
#include "FuzzSupport.h"
#include "TuningFuzzTarget.h"

extern "C" int LLVMFuzzerInitialize (int*, char***) { fuzzsupport::setUp(); return 0; }

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::check (tuningfuzz::checkInput (data, size));
    return 0;
}
