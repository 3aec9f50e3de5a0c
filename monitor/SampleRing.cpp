#include "monitor/SampleRing.h"

#include <algorithm>

namespace monitor {

std::uint64_t TSampleRing::Append(std::span<const double> usages) {
    ++m_last;
    TSample& sample = m_samples[(m_last - 1) & (Capacity - 1)];
    sample.Sequence = m_last;
    sample.Count = static_cast<std::uint8_t>(std::min(usages.size(), sample.Usages.size()));
    // Element by element over the fixed four: inline code, where a copy and
    // a fill of variable length call the C library on every tick.
    for (std::size_t i = 0; i < sample.Usages.size(); ++i)
        sample.Usages[i] = i < sample.Count ? usages[i] : 0.0;
    return m_last;
}

TSampleRead TSampleRing::ReadSince(std::uint64_t since, std::span<TSample> out) const {
    const std::uint64_t newer = m_last > since ? m_last - since : 0;
    const std::uint64_t kept = std::min<std::uint64_t>(newer, Capacity);
    const std::uint64_t count = std::min<std::uint64_t>(kept, out.size());
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t sequence = m_last - count + 1 + i;
        out[i] = m_samples[(sequence - 1) & (Capacity - 1)];
    }
    return {static_cast<std::size_t>(count), newer - count};
}

} // namespace monitor
