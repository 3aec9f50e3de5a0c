#pragma once
// A System that answers every service inertly: an NT version, ticks and the
// time-stamp counter at 0, sleeps that return at once, normal priorities that
// can be set, the wall clock at its zero value. Tests and fuzz targets derive
// from it and override only what they script.
#include "platform/System.h"

namespace test_support {

class InertSystem : public platform::System {
public:
    bool GetVersionEx(platform::OSVERSIONINFOA* info) override {
        info->dwPlatformId = platform::VER_PLATFORM_WIN32_NT;
        return true;
    }
    std::uint32_t GetTickCount() override { return 0; }
    std::uint64_t GetTickCount64() override { return 0; }
    void Sleep(std::uint32_t) override {}
    std::uint32_t GetPriorityClass() override { return platform::NORMAL_PRIORITY_CLASS; }
    bool SetPriorityClass(std::uint32_t) override { return true; }
    int GetThreadPriority() override { return platform::THREAD_PRIORITY_NORMAL; }
    bool SetThreadPriority(int) override { return true; }
    std::uint64_t ReadTimeStampCounter() override { return 0; }
    void GetSystemTime(platform::SYSTEMTIME* time) override { *time = {}; }
};

} // namespace test
