/*
 * Checks Win32-style system calls against what Linux itself reports: time conversions against
 * tables, the version against uname, the clocks against clock_gettime, and priorities and time
 * slices against the scheduler's own values. The test of the current time relies on the conversion
 * tested before it. Linux keeps nice values and scheduling attributes per thread, and lowering a
 * nice value again may need privilege, so those checks run in a child process or on short-lived
 * threads. Steps that need privilege are skipped, or accept a refusal as long as the state agrees
 * with it.
 */
#include "platform/System.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace platform;

TEST(SystemTimeToFileTime, ConvertsValidTimesAndRejectsOthers) {
    const struct {
        SYSTEMTIME time; // year, month, day of week, day, hour, minute, second, ms
        bool valid;
        // Counted in 100 ns units from the start of 1601, so a second is 10'000'000 and a
        // millisecond 10'000. The first day of 1970 is 134'774 days later, times 864'000'000'000
        // units a day: 116444736000000000. Rows that are not valid hold 0 here, which is never
        // compared.
        std::int64_t fileTime;
    } cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, true, 0},
        {{1601, 1, 0, 1, 0, 0, 1, 0}, true, 10'000'000},
        {{1601, 1, 0, 1, 0, 0, 0, 1}, true, 10'000},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, true, 116444736000000000},
        {{2000, 2, 2, 29, 23, 59, 59, 999}, true, 125963423999990000},
        {{2024, 2, 4, 29, 13, 45, 6, 789}, true, 133536879067890000},
        {{1900, 3, 4, 1, 0, 0, 0, 0}, true, 94405824000000000},
        {{30827, 12, 0, 31, 23, 59, 59, 999}, true, 9223149887999990000},
        // day of week is not checked
        {{1970, 1, 6, 1, 0, 0, 0, 0}, true, 116444736000000000},
        {{1600, 12, 0, 31, 23, 59, 59, 999}, false, 0},
        {{30828, 1, 0, 1, 0, 0, 0, 0}, false, 0},
        {{2024, 0, 0, 1, 0, 0, 0, 0}, false, 0},
        {{2024, 13, 0, 1, 0, 0, 0, 0}, false, 0},
        {{2024, 1, 0, 0, 0, 0, 0, 0}, false, 0},
        {{2024, 4, 0, 31, 0, 0, 0, 0}, false, 0},
        {{2023, 2, 0, 29, 0, 0, 0, 0}, false, 0},
        {{1900, 2, 0, 29, 0, 0, 0, 0}, false, 0},
        {{2024, 2, 0, 30, 0, 0, 0, 0}, false, 0},
        {{2024, 1, 0, 1, 24, 0, 0, 0}, false, 0},
        {{2024, 1, 0, 1, 0, 60, 0, 0}, false, 0},
        {{2024, 1, 0, 1, 0, 0, 60, 0}, false, 0},
        {{2024, 1, 0, 1, 0, 0, 0, 1000}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.time.wYear << "-" << c.time.wMonth << "-" << c.time.wDay << " " << c.time.wHour << ":"
                     << c.time.wMinute << ":" << c.time.wSecond << "." << c.time.wMilliseconds);
        // No valid row expects -1, so a call that reports success without writing a result fails
        // even in the row whose answer is 0.
        std::int64_t fileTime = -1;
        EXPECT_EQ(SystemTimeToFileTime(c.time, &fileTime), c.valid);
        if (c.valid) {
            EXPECT_EQ(fileTime, c.fileTime);
        }
    }
}

TEST(FileTimeToSystemTime, ConvertsBackToTheMillisecondWithTheDayOfWeek) {
    const struct {
        std::int64_t fileTime;
        bool valid;
        // The last valid count is the final unit of year 30827; one more starts year 30828 and is
        // refused, just as the conversion the other way refuses that year. The day of week counts
        // from Sunday as 0.
        SYSTEMTIME time;
    } cases[] = {
        {0, true, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {9'999'999, true, {1601, 1, 1, 1, 0, 0, 0, 999}}, // the rest of the millisecond is dropped
        {116444736000000000, true, {1970, 1, 4, 1, 0, 0, 0, 0}},
        {94405824000000000, true, {1900, 3, 4, 1, 0, 0, 0, 0}},
        {125963423999990000, true, {2000, 2, 2, 29, 23, 59, 59, 999}},
        {133536879067890000, true, {2024, 2, 4, 29, 13, 45, 6, 789}},
        {133537275087890000, true, {2024, 3, 5, 1, 0, 45, 8, 789}},
        {9223149887999999999, true, {30827, 12, 5, 31, 23, 59, 59, 999}},
        {9223149888000000000, false, {}},
        {std::numeric_limits<std::int64_t>::max(), false, {}},
        {-1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileTime);
        SYSTEMTIME time{};
        ASSERT_EQ(FileTimeToSystemTime(c.fileTime, &time), c.valid);
        if (!c.valid)
            continue;
        // Compares every field at once, the day of week included. This relies on the structure
        // having no padding between its fields.
        EXPECT_EQ(std::memcmp(&time, &c.time, sizeof time), 0)
            << time.wYear << "-" << time.wMonth << "-" << time.wDay << " (" << time.wDayOfWeek << ") " << time.wHour
            << ":" << time.wMinute << ":" << time.wSecond << "." << time.wMilliseconds;
        std::int64_t back = -1;
        EXPECT_TRUE(SystemTimeToFileTime(time, &back));
        // The way back can only restore whole milliseconds: 9'999'999 becomes 999 ms and returns
        // as 9'990'000.
        EXPECT_EQ(back, c.fileTime / 10'000 * 10'000);
    }
}

TEST(MachineSystem, VersionQueryNeedsTheRecordSizeAndReportsTheKernel) {
    System& system = MachineSystem();
    // Only the exact record size is accepted: one byte less fails, and so does a larger record.
    for (std::uint32_t size : {0u, 147u, 156u}) {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = size;
        EXPECT_FALSE(system.GetVersionEx(&info)) << size;
    }
    EXPECT_FALSE(system.GetVersionEx(nullptr));

    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 148;
    // Dirties the text first, so that the empty string found afterwards must have been written by
    // the call and not left by the initializer.
    info.szCSDVersion[0] = 'x';
    ASSERT_TRUE(system.GetVersionEx(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.szCSDVersion[0], '\0');
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    unsigned major = 0, minor = 0;
    // Only the two leading numbers count: a release such as "6.8.0-generic" gives 6 and 8.
    ASSERT_EQ(std::sscanf(names.release, "%u.%u", &major, &minor), 2) << names.release;
    EXPECT_EQ(info.dwMajorVersion, major);
    EXPECT_EQ(info.dwMinorVersion, minor);
}

TEST(MachineSystem, ClocksMoveWithSleep) {
    System& system = MachineSystem();
    const std::uint64_t ticksBefore = system.GetTickCount64();
    const std::uint64_t stampBefore = system.ReadTimeStampCounter();
    system.Sleep(30);
    const std::uint64_t ticksAfter = system.GetTickCount64();
    EXPECT_GE(ticksAfter - ticksBefore, 30u);
    // The upper bound is loose on purpose, since a busy machine may wake the thread late.
    EXPECT_LT(ticksAfter - ticksBefore, 5000u);
    EXPECT_GT(system.ReadTimeStampCounter(), stampBefore);
    // The 32-bit count is the low half of the 64-bit one.
    const auto low = static_cast<std::uint32_t>(system.GetTickCount64());
    // The 32-bit count is read second, so it may be slightly ahead. Unsigned subtraction keeps the
    // difference small across a wrap: 1 minus 0xFFFFFFFF is 2. A count that lagged behind would
    // give a huge number and fail.
    EXPECT_LE(static_cast<std::uint32_t>(system.GetTickCount() - low), 5u);
}

TEST(MachineSystem, SystemTimeIsUtcNow) {
    // The bounds come from the clock GetSystemTime reads: time() reads a
    // coarse copy that can lag it by a tick, across a second boundary too.
    const auto seconds = [] {
        timespec t{};
        ::clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec;
    };
    SYSTEMTIME now{};
    const std::time_t before = seconds();
    MachineSystem().GetSystemTime(&now);
    const std::time_t after = seconds();
    std::int64_t fileTime = 0;
    ASSERT_TRUE(SystemTimeToFileTime(now, &fileTime));
    const std::int64_t unixEpoch = 116444736000000000;
    EXPECT_GE(fileTime, unixEpoch + std::int64_t{before} * 10'000'000);
    // `after` is a whole second that was still running when it was read, so the time may lie
    // anywhere before the next one. The lower bound needs no such allowance, because `before` is
    // already rounded down.
    EXPECT_LT(fileTime, unixEpoch + (std::int64_t{after} + 1) * 10'000'000);
    if (before != after)
        return; // a second boundary passed: the fields may belong to either
    std::tm parts{};
    ASSERT_NE(::gmtime_r(&before, &parts), nullptr);
    EXPECT_EQ(now.wYear, parts.tm_year + 1900);
    EXPECT_EQ(now.wMonth, parts.tm_mon + 1);
    EXPECT_EQ(now.wDay, parts.tm_mday);
    EXPECT_EQ(now.wDayOfWeek, parts.tm_wday);
    EXPECT_EQ(now.wHour, parts.tm_hour);
    EXPECT_EQ(now.wMinute, parts.tm_min);
    EXPECT_EQ(now.wSecond, parts.tm_sec);
}

// Priorities change this process's nice value, so they run in a child.
// The child's exit code is the number of the first check that failed.
int PriorityChecks() {
    System& system = MachineSystem();
    const auto nice = [] { return ::getpriority(PRIO_PROCESS, 0); };
    int step = 0;
    // Counts before answering, so the first check is number 1 and 0 is left to mean success.
    // Inserting a check shifts the numbers of those after it.
    const auto check = [&step](bool ok) {
        ++step;
        return ok;
    };
    if (!check(system.GetPriorityClass() == NORMAL_PRIORITY_CLASS))
        return step;
    if (!check(system.SetPriorityClass(BELOW_NORMAL_PRIORITY_CLASS)))
        return step;
    if (!check(nice() == 10 && system.GetPriorityClass() == BELOW_NORMAL_PRIORITY_CLASS))
        return step;
    if (!check(system.SetThreadPriority(THREAD_PRIORITY_LOWEST)))
        return step;
    // The thread priority is an offset on the class: the class gives nice 10 and the lowest thread
    // priority adds 4. The class must still read as it was set, although the nice value has moved.
    if (!check(nice() == 14 && system.GetThreadPriority() == THREAD_PRIORITY_LOWEST))
        return step;
    if (!check(system.GetPriorityClass() == BELOW_NORMAL_PRIORITY_CLASS))
        return step;
    if (!check(system.SetThreadPriority(THREAD_PRIORITY_IDLE) && nice() == 19))
        return step;
    // Unknown values are refused, and the next check makes sure that a refusal changed nothing.
    if (!check(!system.SetPriorityClass(0x1234) && !system.SetThreadPriority(7)))
        return step;
    if (!check(system.GetThreadPriority() == THREAD_PRIORITY_IDLE && nice() == 19))
        return step;
    // Raising the priority needs privilege; either way the answer matches the nice value.
    const bool raised = system.SetThreadPriority(THREAD_PRIORITY_NORMAL);
    // Back at normal thread priority only the class's 10 remains; if the raise was refused, the 19
    // must still stand.
    if (!check(raised ? nice() == 10 : nice() == 19))
        return step;
    if (raised) {
        const bool high = system.SetPriorityClass(HIGH_PRIORITY_CLASS);
        // The right to raise may reach only part of the way, so this step can be refused even
        // though the previous one succeeded. The nice value then has to stay at 10.
        if (!check(high ? nice() == -10 && system.GetPriorityClass() == HIGH_PRIORITY_CLASS : nice() == 10))
            return step;
        if (high) {
            if (!check(system.SetThreadPriority(THREAD_PRIORITY_TIME_CRITICAL) && nice() == -20))
                return step;
            // The class set through this interface is remembered: nice -20 reads as high here,
            // whereas the same value set from outside reads as realtime in the table below.
            if (!check(system.GetPriorityClass() == HIGH_PRIORITY_CLASS))
                return step;
            if (!check(system.SetThreadPriority(THREAD_PRIORITY_NORMAL) && nice() == -10))
                return step;
            // A nice value set from outside maps to the nearest class.
            const struct {
                int nice;
                std::uint32_t priorityClass;
            } nearest[] = {{-20, REALTIME_PRIORITY_CLASS},    {-16, REALTIME_PRIORITY_CLASS},
                           {-15, HIGH_PRIORITY_CLASS},        {-8, HIGH_PRIORITY_CLASS},
                           {-3, ABOVE_NORMAL_PRIORITY_CLASS}, {2, NORMAL_PRIORITY_CLASS},
                           {5, NORMAL_PRIORITY_CLASS},        {8, BELOW_NORMAL_PRIORITY_CLASS},
                           {14, BELOW_NORMAL_PRIORITY_CLASS}, {15, IDLE_PRIORITY_CLASS}};
            // These values bypass the interface, so the class has to be worked out from the nice
            // value alone. The rows sit close to the borders: 5 is as far from normal's 0 as from
            // below normal's 10 and counts as normal, while 14 and 15 fall on different sides.
            for (const auto& n : nearest) {
                ::setpriority(PRIO_PROCESS, 0, n.nice);
                if (!check(system.GetPriorityClass() == n.priorityClass))
                    return step;
            }
        }
    }
    return 0;
}

TEST(MachineSystemDeathTest, PrioritiesMapToNiceValues) {
    errno = 0;
    // The second call runs only if the nice value is not 0, and then tries to bring it there. The
    // child inherits the result.
    if (::getpriority(PRIO_PROCESS, 0) != 0 && ::setpriority(PRIO_PROCESS, 0, 0) != 0)
        GTEST_SKIP() << "the checks start from nice 0, and this process runs niced without the right to undo it";
    // This style starts the test program anew for the child instead of continuing in a bare fork,
    // so the checks begin without any priorities remembered from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(PriorityChecks()), ::testing::ExitedWithCode(0), "");
}

// Each thread keeps its own priorities: what one thread sets is neither seen
// nor undone by another's calls. And a class set back to the one read puts
// back the very nice value it was read from, also one between two classes;
// that part needs the right to raise a priority again.
int PerThreadChecks() {
    System& system = MachineSystem();
    const auto nice = [] { return ::getpriority(PRIO_PROCESS, 0); };
    // Finds out by trying whether a nice value may be lowered, and returns to 0. If the first call
    // is refused nothing has changed, and the second is not made.
    const bool mayRaise = ::setpriority(PRIO_PROCESS, 0, -1) == 0 && ::setpriority(PRIO_PROCESS, 0, 0) == 0;
    int step = 0;
    int failed = 0;
    // Unlike the checks above, this goes on after a failure and keeps the number of the first one.
    // Every thread is joined before the next check, so the plain counters are never used by two
    // threads at once.
    const auto check = [&](bool ok) {
        ++step;
        if (!ok && !failed)
            failed = step;
    };
    // Neither start value is one a class sets by itself: 3 reads as normal and 15 as idle.
    // Restoring just the class's usual nice value would therefore not give the start value back.
    for (const int start : {3, 15}) {
        std::thread([&] {
            ::setpriority(PRIO_PROCESS, 0, start);
            const std::uint32_t kept = system.GetPriorityClass();
            const int keptThread = system.GetThreadPriority();
            system.SetPriorityClass(IDLE_PRIORITY_CLASS);
            system.SetThreadPriority(THREAD_PRIORITY_IDLE);
            check(nice() == 19 && system.GetThreadPriority() == THREAD_PRIORITY_IDLE);
            // The new thread inherits nice 19 from its creator, but has set no thread priority
            // itself and so must report normal.
            std::thread([&] { check(system.GetThreadPriority() == THREAD_PRIORITY_NORMAL); }).join();
            if (mayRaise) {
                // Going from 19 back to 3 or 15 is a raise, which is why this part depends on
                // `mayRaise`. The exact start value must return, not merely one of the same class.
                system.SetThreadPriority(keptThread);
                system.SetPriorityClass(kept);
                check(nice() == start && system.GetThreadPriority() == THREAD_PRIORITY_NORMAL);
            }
        }).join();
    }
    // The outer thread made no changes of its own, so nothing the others did may show here.
    check(nice() == 0 && system.GetThreadPriority() == THREAD_PRIORITY_NORMAL);
    return failed;
}

TEST(MachineSystemDeathTest, EachThreadKeepsItsOwnPriorities) {
    errno = 0;
    if (::getpriority(PRIO_PROCESS, 0) != 0 && ::setpriority(PRIO_PROCESS, 0, 0) != 0)
        GTEST_SKIP() << "the checks start from nice 0, and this process runs niced without the right to undo it";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(PerThreadChecks()), ::testing::ExitedWithCode(0), "");
}

// The kernel's struct sched_attr, first version.
struct SchedAttr {
    // The layout is passed straight to the kernel, so field order and widths must stay as they
    // are. `size` tells the kernel which version the caller uses; this one takes 48 bytes.
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
};

SchedAttr CurrentSched() {
    SchedAttr attr{};
    // A thread id of 0 means the calling thread, so this has to run on the very thread whose
    // attributes are wanted.
    EXPECT_EQ(::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0), 0) << std::strerror(errno);
    return attr;
}

bool KernelTakesSlices() {
    utsname names{};
    unsigned major = 0, minor = 0;
    // 6.11 is too old, while 6.12 and 7.0 qualify. If the release cannot be read the answer is no,
    // and the test then expects the request to be refused.
    return ::uname(&names) == 0 && std::sscanf(names.release, "%u.%u", &major, &minor) == 2 &&
           (major > 6 || (major == 6 && minor >= 12));
}

// Each case on a thread of its own, so that what it sets ends with it. A
// deadline reservation's runtime shares the field with the fair slice, so it
// must stay as it was; setting one needs privilege, and is skipped without.
TEST(AskLongTimeSlice, FairPoliciesTakeItAndHandItOnOthersAreLeftAlone) {
    constexpr std::uint32_t kDeadline = 6; // SCHED_DEADLINE
    const bool kernelTakes = KernelTakesSlices();
    // The fair rows only raise the nice value from 0, which needs no privilege. The last row
    // reserves 1 ms of every 100 ms, in nanoseconds.
    const SchedAttr cases[] = {
        {sizeof(SchedAttr), SCHED_OTHER, 0, 3, 0, 0, 0, 0},
        {sizeof(SchedAttr), SCHED_BATCH, 0, 5, 0, 0, 0, 0},
        {sizeof(SchedAttr), kDeadline, 0, 0, 0, 1'000'000, 100'000'000, 100'000'000},
    };
    for (const SchedAttr& chosen : cases) {
        std::thread([&] {
            SchedAttr set = chosen;
            if (::syscall(SYS_sched_setattr, 0, &set, 0) != 0) {
                // Only the deadline row may be refused; a failure to set a fair policy is a test
                // failure. The assertion leaves just this thread's function, so the remaining rows
                // still run.
                ASSERT_EQ(chosen.policy, kDeadline) << std::strerror(errno);
                std::printf("no deadline policy here (%s): that case is skipped\n", std::strerror(errno));
                return;
            }
            const SchedAttr before = CurrentSched();

            const bool taken = AskLongTimeSlice();
            const SchedAttr after = CurrentSched();
            // The kernel takes scheduling attributes as one whole record, so a request for a slice
            // could easily reset the policy or the nice value along with it.
            EXPECT_EQ(after.policy, chosen.policy);
            EXPECT_EQ(after.nice, chosen.nice) << chosen.policy;
            if (chosen.policy == kDeadline || !kernelTakes) {
                EXPECT_FALSE(taken) << chosen.policy;
                // Compared with what the kernel reported beforehand, not with the row, whose
                // runtime of 0 need not be what a fair policy reads back.
                EXPECT_EQ(after.runtime, before.runtime) << chosen.policy;
                return;
            }
            EXPECT_TRUE(taken) << chosen.policy;
            EXPECT_EQ(after.runtime, kLongTimeSliceNs) << chosen.policy;
            SchedAttr started{};
            // A thread started afterwards must inherit the slice without asking. Only fair
            // policies get this far; a deadline thread may not normally start another.
            std::thread([&] { started = CurrentSched(); }).join();
            EXPECT_EQ(started.runtime, kLongTimeSliceNs) << chosen.policy;
            EXPECT_EQ(started.policy, chosen.policy);
        }).join();
    }
}

} // namespace
