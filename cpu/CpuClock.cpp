/*
 * Estimates the clock by counting time-stamp ticks across a sleep. Both priorities are read before
 * they are raised, so that the same values can be put back after the second reading.
 */
#include "cpu/CpuClock.h"

namespace cpu {

double MeasureCpuClock(platform::System& system, std::int32_t sleepMs) {
    constexpr std::uint32_t SettleMs = 10; // lets the raised priority take hold before the first reading
    const std::uint32_t priorityClass = system.GetPriorityClass();
    const int threadPriority = system.GetThreadPriority();
    system.SetPriorityClass(platform::REALTIME_PRIORITY_CLASS);
    system.SetThreadPriority(platform::THREAD_PRIORITY_TIME_CRITICAL);
    system.Sleep(SettleMs);
    const std::uint64_t t1 = system.ReadTimeStampCounter();
    system.Sleep(static_cast<std::uint32_t>(sleepMs));
    const std::uint64_t t2 = system.ReadTimeStampCounter();
    const std::uint64_t ticks = t2 - t1;
    system.SetThreadPriority(threadPriority);
    system.SetPriorityClass(priorityClass);
    const auto low = static_cast<std::uint32_t>(ticks);
    // 3,000,000,000 ticks over 1000 ms give 3e9 / 1e6 = 3000 MHz.
    return static_cast<double>(static_cast<long double>(low) / (static_cast<long double>(sleepMs) * 1000.0L));
}

} // namespace cpu
