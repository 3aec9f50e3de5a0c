#include "monitor/SampleRing.h"

#include <algorithm>

namespace monitor {

std::uint64_t TSampleRing::Append(std::span<const double> usages) {
    ++m_last;
    TSample& sample = m_samples[(m_last - 1) & (Capacity - 1)];
    sample.Sequence = m_last;
    sample.Count = static_cast<std::uint8_t>(std::min(usages.size(), sample.Usages.size()));
    std::copy_n(usages.begin(), sample.Count, sample.Usages.begin());
    std::fill(sample.Usages.begin() + sample.Count, sample.Usages.end(), 0.0);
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
