#include "platform/System.h"


#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform {

namespace {

constexpr std::int64_t kDaysFrom1601To1970 = 134774;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr unsigned kFirstYear = 1601;
constexpr unsigned kLastYear = 30827;

constexpr int kNiceHighest = -20;
constexpr int kNiceLowest = 19;
// One thread priority step below or above normal moves the nice value by this.
constexpr int kNicePerThreadStep = 2;

struct ClassNice {
    std::uint32_t priorityClass;
    int nice;
};
// Searched in this order, so a nice value halfway between two classes maps
// to the one nearer normal.
constexpr ClassNice kClassNice[] = {
    {NORMAL_PRIORITY_CLASS, 0},         {BELOW_NORMAL_PRIORITY_CLASS, 10}, {ABOVE_NORMAL_PRIORITY_CLASS, -5},
    {IDLE_PRIORITY_CLASS, kNiceLowest}, {HIGH_PRIORITY_CLASS, -10},        {REALTIME_PRIORITY_CLASS, kNiceHighest},
};

bool NiceOfClass(std::uint32_t priorityClass, int* nice) {
    for (const ClassNice& entry : kClassNice) {
        if (entry.priorityClass == priorityClass) {
            *nice = entry.nice;
            return true;
        }
    }
    return false;
}

std::uint32_t ClassOfNice(int nice) {
    const ClassNice* best = &kClassNice[0];
    for (const ClassNice& entry : kClassNice) {
        const int distance = entry.nice > nice ? entry.nice - nice : nice - entry.nice;
        const int bestDistance = best->nice > nice ? best->nice - nice : nice - best->nice;
        if (distance < bestDistance)
            best = &entry;
    }
    return best->priorityClass;
}

// The nice value of a thread of the given priority in a process whose class
// has classNice. IDLE and TIME_CRITICAL are the ends of the range whatever
// the class; the steps in between move around the class's value.
bool NiceOfThread(int classNice, int priority, int* nice) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE: *nice = kNiceLowest; return true;
    case THREAD_PRIORITY_TIME_CRITICAL: *nice = kNiceHighest; return true;
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST: {
        const int value = classNice - priority * kNicePerThreadStep;
        *nice = value < kNiceHighest ? kNiceHighest : value > kNiceLowest ? kNiceLowest : value;
        return true;
    }
    default: return false;
    }
}

int CurrentNice() {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// "6.1.0-18-amd64" -> 6, 1, 0: up to three dot-separated numbers, the rest
// ignored; missing parts stay 0.
void ParseKernelRelease(const char* release, std::uint32_t (&parts)[3]) {
    const char* p = release;
    const char* end = release + std::strlen(release);
    for (std::uint32_t& part : parts) {
        const auto result = std::from_chars(p, end, part);
        if (result.ec != std::errc()) {
            part = 0;
            return;
        }
        p = result.ptr;
        if (p == end || *p != '.')
            return;
        ++p;
    }
}

std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Days since 1970-01-01 of a proleptic Gregorian date (eras of 400 years).
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The reverse of DaysFromCivil.
void CivilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 = March
    *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    *year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

bool IsLeapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Linux keeps one nice value per thread, and the priority calls below read
// and set the calling thread's: that one value carries both the class and the
// thread priority. What each thread has asked for is kept here, by thread, so
// that a thread that raises and restores its priorities (the clock's) changes
// nothing of another's.
struct ThreadPriorities {
    int ClassNice = CurrentNice(); // the class's part of the nice value
    int ThreadPriority = THREAD_PRIORITY_NORMAL;
    // The class GetPriorityClass last reported and the nice value it was read
    // from: setting that class again puts back that very value, which need
    // not be one of a class's own (a program started with nice 3 or 15).
    std::uint32_t ReadClass = 0;
    int ReadNice = 0;
};

ThreadPriorities& OwnPriorities() {
    thread_local ThreadPriorities priorities;
    return priorities;
}

class MachineServices final : public System {
public:
    bool GetVersionEx(OSVERSIONINFOA* info) override {
        if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
            return false;
        utsname names{};
        if (::uname(&names) != 0)
            return false;
        std::uint32_t parts[3] = {};
        ParseKernelRelease(names.release, parts);
        info->dwMajorVersion = parts[0];
        info->dwMinorVersion = parts[1];
        info->dwBuildNumber = parts[2];
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
        return true;
    }

    std::uint32_t GetTickCount() override {
        return static_cast<std::uint32_t>(GetTickCount64()); // wraps after 2^32 ms
    }

    std::uint64_t GetTickCount64() override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
    }

    void Sleep(std::uint32_t milliseconds) override {
        timespec remaining{static_cast<time_t>(milliseconds / 1000),
                           static_cast<long>(milliseconds % 1000) * 1'000'000L};
        while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
        }
    }

    std::uint32_t GetPriorityClass() override {
        ThreadPriorities& own = OwnPriorities();
        if (own.ThreadPriority == THREAD_PRIORITY_NORMAL)
            own.ClassNice = CurrentNice();
        own.ReadClass = ClassOfNice(own.ClassNice);
        own.ReadNice = own.ClassNice;
        return own.ReadClass;
    }

    bool SetPriorityClass(std::uint32_t priorityClass) override {
        ThreadPriorities& own = OwnPriorities();
        int classNice = 0;
        int nice = 0;
        if (!NiceOfClass(priorityClass, &classNice))
            return false;
        if (priorityClass == own.ReadClass)
            classNice = own.ReadNice;
        if (!NiceOfThread(classNice, own.ThreadPriority, &nice))
            return false;
        if (::setpriority(PRIO_PROCESS, 0, nice) != 0)
            return false; // raising the priority needs privilege
        own.ClassNice = classNice;
        return true;
    }

    int GetThreadPriority() override { return OwnPriorities().ThreadPriority; }

    bool SetThreadPriority(int priority) override {
        ThreadPriorities& own = OwnPriorities();
        if (own.ThreadPriority == THREAD_PRIORITY_NORMAL)
            own.ClassNice = CurrentNice();
        int nice = 0;
        if (!NiceOfThread(own.ClassNice, priority, &nice))
            return false;
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) != 0)
            return false;
        own.ThreadPriority = priority;
        return true;
    }

    std::uint64_t ReadTimeStampCounter() override {
#if defined(__x86_64__) || defined(__i386__)
        return __rdtsc();
#else
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC_RAW, &now);
        return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
#endif
    }

    void GetSystemTime(SYSTEMTIME* time) override {
        *time = SYSTEMTIME{};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::tm parts{};
        if (!::gmtime_r(&now.tv_sec, &parts))
            return;
        time->wYear = static_cast<std::uint16_t>(parts.tm_year + 1900);
        time->wMonth = static_cast<std::uint16_t>(parts.tm_mon + 1);
        time->wDayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
        time->wDay = static_cast<std::uint16_t>(parts.tm_mday);
        time->wHour = static_cast<std::uint16_t>(parts.tm_hour);
        time->wMinute = static_cast<std::uint16_t>(parts.tm_min);
        // A leap second (60) is folded into the second before.
        time->wSecond = static_cast<std::uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
        time->wMilliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1'000'000);
    }

};

// The kernel's struct sched_attr, as far as the first version of it goes.
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime; // for the fair policies, the time slice asked for
    std::uint64_t deadline;
    std::uint64_t period;
};
static_assert(sizeof(SchedAttr) == 48);
constexpr std::uint64_t kSchedResetOnFork = 0x01;

bool GetSchedAttr(SchedAttr* attr) {
    *attr = SchedAttr{};
    return ::syscall(SYS_sched_getattr, 0, attr, sizeof *attr, 0) == 0;
}

} // namespace

bool AskLongTimeSlice() {
    SchedAttr attr;
    if (!GetSchedAttr(&attr) || (attr.policy != SCHED_OTHER && attr.policy != SCHED_BATCH))
        return false;
    attr.size = sizeof attr;
    attr.flags &= kSchedResetOnFork; // the one flag the kernel reports back
    attr.runtime = kLongTimeSliceNs;
    if (::syscall(SYS_sched_setattr, 0, &attr, 0) != 0)
        return false;
    return GetSchedAttr(&attr) && attr.runtime == kLongTimeSliceNs;
}

System& MachineSystem() {
    static MachineServices services;
    return services;
}

bool SystemTimeToFileTime(const SYSTEMTIME& time, std::int64_t* fileTime) {
    if (time.wYear < kFirstYear || time.wYear > kLastYear || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 ||
        time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 ||
        time.wMilliseconds > 999)
        return false;
    const std::int64_t days = DaysFromCivil(time.wYear, time.wMonth, time.wDay) + kDaysFrom1601To1970;
    const std::int64_t seconds = days * kSecondsPerDay + time.wHour * 3600 + time.wMinute * 60 + time.wSecond;
    *fileTime = seconds * kHundredNsPerSecond + std::int64_t{time.wMilliseconds} * kHundredNsPerMillisecond;
    return true;
}

bool FileTimeToSystemTime(std::int64_t fileTime, SYSTEMTIME* time) {
    // 31 December 30827, 23:59:59.999 is the last time with a 16-bit year.
    constexpr std::int64_t kLastFileTime = 9223149887999999999;
    if (fileTime < 0 || fileTime > kLastFileTime)
        return false;
    const std::int64_t seconds = fileTime / kHundredNsPerSecond;
    const std::int64_t days = seconds / kSecondsPerDay;
    const std::int64_t secondOfDay = seconds % kSecondsPerDay;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days - kDaysFrom1601To1970, &year, &month, &day);
    time->wYear = static_cast<std::uint16_t>(year);
    time->wMonth = static_cast<std::uint16_t>(month);
    // 1 January 1601 was a Monday (1).
    time->wDayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);
    time->wDay = static_cast<std::uint16_t>(day);
    time->wHour = static_cast<std::uint16_t>(secondOfDay / 3600);
    time->wMinute = static_cast<std::uint16_t>(secondOfDay / 60 % 60);
    time->wSecond = static_cast<std::uint16_t>(secondOfDay % 60);
    time->wMilliseconds = static_cast<std::uint16_t>(fileTime % kHundredNsPerSecond / kHundredNsPerMillisecond);
    return true;
}

} // namespace platform
