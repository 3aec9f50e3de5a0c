#pragma once
// Operating-system services the program asks for by their usual names: the
// version query, tick counts, sleep, priorities, the time-stamp counter and
// the wall clock. MachineSystem() is this machine's; tests derive from
// System to script a failing version query or a settable tick count.
#include <cstdint>

namespace platform {

inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    std::uint32_t dwOSVersionInfoSize;
    std::uint32_t dwMajorVersion;
    std::uint32_t dwMinorVersion;
    std::uint32_t dwBuildNumber;
    std::uint32_t dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

struct SYSTEMTIME {
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

// Priority classes and thread priorities.
inline constexpr std::uint32_t IDLE_PRIORITY_CLASS = 0x40;
inline constexpr std::uint32_t BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr std::uint32_t NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr std::uint32_t ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr std::uint32_t HIGH_PRIORITY_CLASS = 0x80;
inline constexpr std::uint32_t REALTIME_PRIORITY_CLASS = 0x100;
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

class System {
public:
    virtual ~System() = default;
    // False when the version cannot be had; info->dwOSVersionInfoSize must be 148.
    virtual bool GetVersionEx(OSVERSIONINFOA* info) = 0;
    // Milliseconds since boot: the 32-bit count wraps after about 49.7 days,
    // the 64-bit one does not.
    virtual std::uint32_t GetTickCount() = 0;
    virtual std::uint64_t GetTickCount64() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    virtual std::uint32_t GetPriorityClass() = 0;
    virtual bool SetPriorityClass(std::uint32_t priorityClass) = 0;
    virtual int GetThreadPriority() = 0;
    virtual bool SetThreadPriority(int priority) = 0;
    virtual std::uint64_t ReadTimeStampCounter() = 0;
    // UTC wall-clock time to the millisecond.
    virtual void GetSystemTime(SYSTEMTIME* time) = 0;
};

// This machine's services; lives for the whole run.
System& MachineSystem();

// The time slice asked for by AskLongTimeSlice, in nanoseconds.
inline constexpr std::uint64_t kLongTimeSliceNs = 30'000'000;

// Run first, before any thread starts: threads take the slice over from the
// thread that starts them. Asks the kernel's fair scheduler (Linux 6.12 and
// later) for a time slice of 30 ms instead of its default of one to three
// milliseconds. A tick's writes to the X server wake the server; with our
// slice the longer one, the server runs at once on our processor instead of
// beside us on another one. Our threads are then interrupted more often, yet
// both we and the server spent less time on a tick, in every kind of measured
// run that writes to the server. The slice itself is never used up: a tick
// runs for well under a millisecond. Keeps the policy and the nice value, and
// leaves any policy but the normal and the batch one alone (a deadline policy
// keeps its reservation in the same field). True when the kernel now reports
// the slice for the calling thread.
bool AskLongTimeSlice();

// The unit of file times and of the performance counters' times: 100 ns.
inline constexpr std::int64_t kHundredNsPerSecond = 10'000'000;
inline constexpr std::int64_t kHundredNsPerMillisecond = 10'000;

// 100-ns units since 1 January 1601 (UTC). False for a time whose fields are
// out of range (month 13, day 31 of April, ...) or before 1601.
bool SystemTimeToFileTime(const SYSTEMTIME& time, std::int64_t* fileTime);

// The reverse, to the millisecond (the rest is dropped), day of week filled
// in. False for a negative time or one past the end of year 30827.
bool FileTimeToSystemTime(std::int64_t fileTime, SYSTEMTIME* time);

} // namespace platform
