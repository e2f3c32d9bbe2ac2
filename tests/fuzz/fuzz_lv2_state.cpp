// Any bytes as the LV2 state entries of a project, handed to the built LV2 plug-in (see
// Lv2StateTarget.h).
#include "FuzzSupport.h"
#include "Lv2StateTarget.h"

namespace
{
lv2statetarget::Plugin& plugin()
{
    static lv2statetarget::Plugin instance (VELMO_LV2_BINARY_PATH, VELMO_LV2_URI);
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::setUp();
    fuzzsupport::check (plugin().getProblem());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::check (plugin().checkInput (data, size));
    return 0;
}
