#pragma once
// Machines with more than four processors are shown as four: four contiguous
// groups of processors in instance order, each shown where a processor of a
// four-processor machine would be. One to four processors are shown as they
// are.
#include "cpu/CpuUsage.h"

#include <array>
#include <cstdint>
#include <span>

namespace cpu {

inline constexpr int GroupCount = 4;

// For more than four processors, group g holds processors floor(g·N/4) to
// floor((g+1)·N/4) - 1, so the sizes differ by one at most; fewer than five
// are not grouped (all four groups empty).
std::array<TProcessorGroup, GroupCount> GroupsOf(std::int32_t processors);

// The machine's sampler as the rest of the program sees it: with more than
// four processors, four processors (the groups) and the total, instance 4;
// otherwise the sampler's own instances. The groups are fixed by the first
// instance count, which the sampler keeps for the whole run.
class GroupedUsage final : public Sampler {
public:
    explicit GroupedUsage(CpuUsage& usage) : m_usage(usage) {}

    std::int32_t CountProcessors() override;
    void SampleProcessors() override { m_usage.SampleProcessors(); }
    double ProcessorUsage(std::int32_t index) override;
    std::span<const TProcessorGroup> Groups() const override;

private:
    void FixGroups();

    CpuUsage& m_usage;
    std::int32_t m_instances = -1; // the sampler's, total included; -1 before the first count
    bool m_grouped = false;
    std::array<TProcessorGroup, GroupCount> m_groups{};
};

} // namespace cpu
