/*
 * Fixes the split into groups at the first count or usage query, then routes by it: ungrouped
 * indices pass straight to the sampler, and group indices become ranges for GroupUsage.
 */
#include "cpu/ProcessorGroups.h"

#include "common/Exception.h"

namespace cpu {

std::array<TProcessorGroup, GroupCount> GroupsOf(std::int32_t processors) {
    std::array<TProcessorGroup, GroupCount> groups{};
    if (processors <= GroupCount)
        return groups;
    // Six processors give boundaries 0, 1, 3, 4, 6, so sizes 1, 2, 1, 2; the 64-bit product cannot
    // overflow.
    const auto boundary = [&](int g) {
        return static_cast<std::int32_t>(static_cast<std::int64_t>(g) * processors / GroupCount);
    };
    for (int g = 0; g < GroupCount; ++g)
        groups[static_cast<std::size_t>(g)] = {boundary(g), boundary(g + 1) - boundary(g)};
    return groups;
}

void GroupedUsage::FixGroups() {
    if (m_instances >= 0)
        return;
    // If this throws, m_instances stays -1 and the next call counts again.
    const std::int32_t instances = m_usage.CountProcessors();
    // Instances less the total.
    const std::int32_t processors = instances - 1;
    m_grouped = processors > GroupCount;
    m_groups = GroupsOf(processors);
    m_instances = instances;
}

std::int32_t GroupedUsage::CountProcessors() {
    FixGroups();
    return m_grouped ? GroupCount + 1 : m_instances;
}

double GroupedUsage::ProcessorUsage(std::int32_t index) {
    FixGroups();
    if (!m_grouped)
        return m_usage.ProcessorUsage(index);
    if (index >= 0 && index < GroupCount) {
        const TProcessorGroup& group = m_groups[static_cast<std::size_t>(index)];
        return m_usage.GroupUsage(group.First, group.Count);
    }
    // With six processors, index 4 reads instance 6, the total.
    if (index == GroupCount)
        return m_usage.ProcessorUsage(m_instances - 1);
    throw common::Exception("CPU index out of bounds");
}

std::span<const TProcessorGroup> GroupedUsage::Groups() const {
    // Also empty before the first count; otherwise the span views m_groups and must not outlive
    // this object.
    if (!m_grouped)
        return {};
    return m_groups;
}

} // namespace cpu
