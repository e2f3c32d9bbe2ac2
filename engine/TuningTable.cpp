/*
 * Builds the twelve-tone table at A4 = 440 Hz and runs the three-slot swap that passes tables from
 * one writer to the audio-thread reader.
 */
#include "TuningTable.h"

#include <cmath>

namespace velmo
{
TuningTable TuningTable::standardTable() noexcept
{
    TuningTable t;
    for (int k = 0; k < numKeys; ++k)
        t.hz[(size_t) k] = 440.0 * std::pow (2.0, (k - 69.0) / 12.0);
    return t;
}

double standardMiddleCHz() noexcept { return 440.0 * std::pow (2.0, -9.0 / 12.0); }

TuningTableExchange::TuningTableExchange() noexcept
{
    tables.fill (TuningTable::standardTable());
}

void TuningTableExchange::publish (const TuningTable& table) noexcept
{
    tables[(size_t) writerSlot] = table;
    // The fresh bit marks the middle slot as unread, and the writer takes back whichever slot was
    // in the middle.
    writerSlot = middle.exchange (writerSlot | freshBit, std::memory_order_acq_rel) & indexMask;
}

const TuningTable& TuningTableExchange::acquire() noexcept
{
    if ((middle.load (std::memory_order_acquire) & freshBit) != 0)
        readerSlot = middle.exchange (readerSlot, std::memory_order_acq_rel) & indexMask;
    return tables[(size_t) readerSlot];
}
} // namespace velmo
