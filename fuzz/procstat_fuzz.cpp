// Feeds arbitrary bytes through the stat-file parser and through the block
// builder: the input, split in two by its first byte, is the file's content
// at two successive reads, each queried into a small and then a large buffer.
// Then the sampler reads the same two contents: every block the builder makes
// must be one it walks, with finite figures.
#include "common/Exception.h"
#include "cpu/CpuUsage.h"
#include "platform/PerfDataBuilder.h"
#include "platform/ProcStat.h"
#include "platform/System.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform;

class ClockOnly : public System {
public:
    SYSTEMTIME now{2024, 6, 6, 14, 8, 30, 15, 250};
    std::uint64_t ticks = 3'600'000;

    bool GetVersionEx(OSVERSIONINFOA* info) override {
        info->dwPlatformId = VER_PLATFORM_WIN32_NT;
        return true;
    }
    std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(ticks); }
    std::uint64_t GetTickCount64() override { return ticks; }
    void Sleep(std::uint32_t) override {}
    std::uint32_t GetPriorityClass() override { return NORMAL_PRIORITY_CLASS; }
    bool SetPriorityClass(std::uint32_t) override { return false; }
    int GetThreadPriority() override { return THREAD_PRIORITY_NORMAL; }
    bool SetThreadPriority(int) override { return false; }
    std::uint64_t ReadTimeStampCounter() override { return 0; }
    void GetSystemTime(SYSTEMTIME* time) override { *time = now; }
};

class StatFile {
public:
    StatFile() {
        char pattern[] = "/tmp/quellix-procstat-fuzz-XXXXXX";
        m_fd = ::mkstemp(pattern);
        if (m_fd < 0)
            std::abort();
        m_path = pattern;
    }
    ~StatFile() {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    void Write(std::string_view text) {
        if (::ftruncate(m_fd, 0) != 0)
            std::abort();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::pwrite(m_fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
            if (n <= 0)
                std::abort();
            done += static_cast<std::size_t>(n);
        }
    }
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// A small buffer first, then one of the size asked for; the results must
// keep the contract whatever the input.
void QueryTwice(ProcStatPerfData& perf, std::vector<std::uint8_t>& large) {
    std::uint8_t small[64];
    std::memset(small, 0xA5, sizeof small);
    std::uint32_t size = sizeof small;
    const LONG first = perf.Query(small, &size);
    Check(first == ERROR_MORE_DATA || first == ERROR_INVALID_DATA || first == ERROR_READ_FAULT);
    if (first != ERROR_MORE_DATA) {
        Check(!perf.LastError().empty());
        return;
    }
    for (std::uint8_t b : small)
        Check(b == 0xA5);
    Check(size > sizeof small);

    large.assign(size, 0);
    const LONG second = perf.Query(large.data(), &size);
    Check(second == ERROR_SUCCESS);
    Check(size == large.size());
    std::uint32_t total = 0;
    std::memcpy(&total, large.data() + 20, sizeof total);
    Check(total == size);
    Check(std::memcmp(large.data(), u"PERF", 8) == 0);
}

// The sampler on the builder's blocks of first, then second; firstGood: the
// builder made a block of first.
void Sample(StatFile& file, std::string_view first, std::string_view second, bool firstGood) {
    ClockOnly system;
    ProcStatRegistry registry(file.Path(), system);
    cpu::CpuUsage usage(registry, system);
    file.Write(first);
    std::int32_t count = 0;
    try {
        count = usage.CountProcessors();
    } catch (const common::Exception&) {
        Check(!firstGood);
        return;
    }
    Check(firstGood);
    file.Write(second);
    system.ticks += 500;
    system.now.wSecond = 16;
    usage.SampleProcessors(); // a file that does not parse keeps the last block
    for (std::int32_t i = 0; i < count; ++i)
        Check(std::isfinite(usage.ProcessorUsage(i)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static StatFile file;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<CpuTimes> cpus;
    std::string error;
    if (ParseProcStat(text, cpus, &error))
        Check(!cpus.empty());
    else
        Check(cpus.empty() && !error.empty());

    const std::size_t split = size == 0 ? 0 : 1 + (size - 1) * data[0] / 256;
    ClockOnly system;
    ProcStatPerfData perf(file.Path(), system);
    std::vector<std::uint8_t> large;

    file.Write(text.substr(size == 0 ? 0 : 1, split == 0 ? 0 : split - 1));
    QueryTwice(perf, large);
    const std::size_t instances = perf.InstanceNumbers().size();

    system.now.wSecond = 17;
    system.ticks += 1500;
    file.Write(text.substr(split));
    QueryTwice(perf, large);
    Check(instances == 0 || perf.InstanceNumbers().size() == instances);

    Sample(file, text.substr(size == 0 ? 0 : 1, split == 0 ? 0 : split - 1), text.substr(split), instances != 0);
    return 0;
}
