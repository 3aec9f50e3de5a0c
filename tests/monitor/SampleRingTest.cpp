// The ring of the last ticks' usages: sequence numbers, reads since a
// sequence number, wrapping and what a late reader lost.
#include "monitor/SampleRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using monitor::TSample;
using monitor::TSampleRing;

// A ring with samples 1..n, each usage telling its sequence number and slot.
void Fill(TSampleRing& ring, std::uint64_t n) {
    for (std::uint64_t s = 1; s <= n; ++s) {
        const double usages[] = {static_cast<double>(s), s + 0.25};
        ASSERT_EQ(ring.Append(usages), s);
    }
}

TEST(SampleRing, ReadsSinceASequenceNumberAcrossTheWrap) {
    constexpr std::uint64_t cap = TSampleRing::Capacity;
    struct Case {
        std::uint64_t appended, since;
        std::size_t outSize;
        std::size_t count;
        std::uint64_t lost, first; // first: sequence number of out[0]
    };
    const Case cases[] = {
        {0, 0, cap, 0, 0, 0},
        {3, 0, cap, 3, 0, 1},
        {3, 2, cap, 1, 0, 3},
        {3, 3, cap, 0, 0, 0},
        {3, 7, cap, 0, 0, 0}, // a reader ahead of the ring loses nothing
        {cap, 0, cap, cap, 0, 1},
        {cap + 1, 0, cap, cap, 1, 2}, // sample 1 was overwritten
        {cap + 100, 0, cap, cap, 100, 101},
        {cap + 100, 99, cap, cap, 1, 101},
        {cap + 100, 100, cap, cap, 0, 101},
        {cap + 100, 600, cap, 12, 0, 601},
        {5 * cap + 3, 2 * cap, cap, cap, 2 * cap + 3, 4 * cap + 4},
        {20, 0, 10, 10, 10, 11}, // a short buffer gets the newest
        {20, 15, 10, 5, 0, 16},
        {20, 0, 0, 0, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.appended << " appended, since " << c.since << ", room " << c.outSize);
        TSampleRing ring;
        Fill(ring, c.appended);
        EXPECT_EQ(ring.LastSequence(), c.appended);
        std::vector<TSample> out(c.outSize);
        const monitor::TSampleRead read = ring.ReadSince(c.since, out);
        EXPECT_EQ(read.Count, c.count);
        EXPECT_EQ(read.Lost, c.lost);
        for (std::size_t i = 0; i < read.Count; ++i) {
            const std::uint64_t s = c.first + i;
            ASSERT_EQ(out[i].Sequence, s) << i;
            ASSERT_EQ(out[i].Count, 2);
            ASSERT_EQ(out[i].Usages[0], static_cast<double>(s)) << i;
            ASSERT_EQ(out[i].Usages[1], s + 0.25) << i;
        }
    }
}

// A slot that held four usages and then one holds only the one; more than
// four are cut to four.
TEST(SampleRing, EachSampleKeepsItsOwnCount) {
    TSampleRing ring;
    const double four[] = {1, 2, 3, 4};
    ring.Append(four);
    for (std::size_t i = 1; i < TSampleRing::Capacity; ++i)
        ring.Append(four);
    const double one[] = {0.5};
    const double five[] = {5, 6, 7, 8, 9};
    EXPECT_EQ(ring.Append(one), TSampleRing::Capacity + 1); // into the first slot again
    ring.Append(five);
    ring.Append({});
    std::vector<TSample> out(3);
    ASSERT_EQ(ring.ReadSince(TSampleRing::Capacity, out).Count, 3u);
    EXPECT_EQ(out[0].Count, 1);
    EXPECT_EQ(out[0].Usages, (std::array<double, 4>{0.5, 0, 0, 0}));
    EXPECT_EQ(out[1].Count, 4);
    EXPECT_EQ(out[1].Usages, (std::array<double, 4>{5, 6, 7, 8}));
    EXPECT_EQ(out[2].Count, 0);
    EXPECT_EQ(out[2].Usages, (std::array<double, 4>{}));
}

} // namespace
