// Any bytes as a state blob (see StateTarget.h).
#include "FuzzSupport.h"
#include "StateTarget.h"

extern "C" int LLVMFuzzerInitialize (int*, char***) { fuzzsupport::setUp(); return 0; }

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::check (statetarget::checkInput (data, size));
    return 0;
}
