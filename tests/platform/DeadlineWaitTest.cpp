#include "platform/DeadlineWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using platform::TDeadlineWait;
using namespace std::chrono_literals;

TEST(DeadlineWait, NowIsTheSteadyClock) {
    const auto before = std::chrono::steady_clock::now();
    const auto now = TDeadlineWait::Now();
    const auto after = std::chrono::steady_clock::now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(DeadlineWait, SleepsUntilTheDeadlineWithoutAWake) {
    TDeadlineWait wait;
    const auto deadline = TDeadlineWait::Now() + 30ms;
    EXPECT_FALSE(wait.WaitUntil(deadline));
    EXPECT_GE(TDeadlineWait::Now(), deadline);
    // A deadline already past returns at once, still without a wake.
    EXPECT_FALSE(wait.WaitUntil(deadline - 1s));
}

TEST(DeadlineWait, AWakeFromAnotherThreadEndsTheSleepAndStaysUntilReset) {
    TDeadlineWait wait;
    // Far beyond the wake: a sleep that the wake did not end returns false.
    const auto far = TDeadlineWait::Now() + 10s;
    std::thread waker([&] {
        std::this_thread::sleep_for(20ms);
        wait.Wake();
    });
    EXPECT_TRUE(wait.WaitUntil(far));
    waker.join();
    EXPECT_TRUE(wait.WaitUntil(far));                         // still woken
    EXPECT_TRUE(wait.WaitUntil(TDeadlineWait::Now() - 1s));   // even past its deadline
    wait.Reset();
    EXPECT_FALSE(wait.WaitUntil(TDeadlineWait::Now() + 10ms));
}

} // namespace
