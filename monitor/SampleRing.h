#pragma once
// The usages of the last ticks, kept for whoever draws them later: a window
// that was hidden replays them into its history graphs when it shows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace monitor {

// One tick's usages.
struct TSample {
    std::uint64_t Sequence = 0;     // 1 for the first tick kept, then one more per tick
    std::uint8_t Count = 0;         // usages held: the processors the tick handed on, 0..4
    std::array<double, 4> Usages{}; // percent, as the statistics got them (negatives as 0)
};

struct TSampleRead {
    std::size_t Count = 0; // samples written to the front of `out`, oldest first
    // Samples after `since` that were not written: overwritten in the ring,
    // or older than the out.size() newest ones.
    std::uint64_t Lost = 0;
};

// The last Capacity ticks' samples. Not locked: its owner guards it.
class TSampleRing {
public:
    static constexpr std::size_t Capacity = 512; // more than a graph is wide

    // Keeps the next sample (usages beyond four are dropped); returns its sequence number.
    std::uint64_t Append(std::span<const double> usages);
    // The sequence number of the newest sample, 0 while there is none.
    std::uint64_t LastSequence() const { return m_last; }
    // The samples with a sequence number above `since`, oldest first; the
    // newest out.size() of them when there are more.
    TSampleRead ReadSince(std::uint64_t since, std::span<TSample> out) const;

private:
    static_assert((Capacity & (Capacity - 1)) == 0, "sequence numbers map onto slots by a mask");
    std::array<TSample, Capacity> m_samples{}; // sample s lives in slot (s - 1) mod Capacity
    std::uint64_t m_last = 0;
};

} // namespace monitor
