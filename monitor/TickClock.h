#pragma once
// The clock the statistics and the sampler thread read the elapsed time from.
#include <cstdint>

namespace monitor {

// The millisecond tick count, from the 64-bit count that does not wrap.
class TickClock {
public:
    virtual ~TickClock() = default;
    virtual std::uint64_t Milliseconds() = 0;
};

} // namespace monitor
