#pragma once
// The floor of a tray monitor's running cost on this machine: wake at fixed
// 500 ms deadlines and read /proc/stat whole, nothing else. Returns only on a
// failed read.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>

inline int FloorLoop() {
    const int fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror("/proc/stat");
        return 1;
    }
    static std::array<char, 65536> buffer;
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        next.tv_nsec += 500'000'000;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        if (::pread(fd, buffer.data(), buffer.size(), 0) < 0)
            return 1;
    }
}
