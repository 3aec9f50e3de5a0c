#pragma once
// The processor clock estimate: time-stamp-counter ticks across a short
// sleep, at raised priority.
#include "platform/System.h"

#include <cstdint>

namespace cpu {

// Keeps the calling thread's priorities, raises them (the system may refuse:
// nothing is checked), sleeps 10 ms, reads the counter, sleeps sleepMs, reads
// it again and restores the thread's priority, then the class. The estimate
// in MHz is the low 32 bits of the tick difference over sleepMs * 1000: the
// sleep alone is the time base, and above 2^32 ticks per sleep the figure
// wraps. Blocks for about sleepMs + 10 ms. sleepMs must be above 0.
double MeasureCpuClock(platform::System& system, std::int32_t sleepMs);

} // namespace cpu
