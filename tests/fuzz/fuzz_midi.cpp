// Any bytes as a MIDI stream with parameter changes, played block by block (see MidiTarget.h);
// the sanitizer's allocation hooks count what processBlock allocates.
#include "FuzzSupport.h"
#include "MidiTarget.h"

#include <sanitizer/allocator_interface.h>

namespace
{
thread_local bool armed = false;
thread_local long allocations = 0;

// Counts from its making on, only while armed.
struct HookProbe final : miditarget::AllocationProbe
{
    HookProbe() { allocations = 0; }
    void arm (bool on) override { armed = on; }
    long count() const override { return allocations; }
};

void onMalloc (const volatile void*, std::size_t)
{
    if (armed)
        ++allocations;
}

void onFree (const volatile void* pointer)
{
    if (armed && pointer != nullptr)
        ++allocations;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::setUp();
    __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    HookProbe probe;
    fuzzsupport::check (miditarget::checkInput (data, size, &probe));
    return 0;
}
