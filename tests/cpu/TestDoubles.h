#pragma once
// Scripted stand-ins for the registry and the system services that the
// sampler talks to. The registry answers the processor-object value "238"
// from a queue of replies and the dynamic-data keys from a small table,
// logging every call on those keys.
#include "platform/Registry.h"
#include "platform/System.h"
#include "tests/support/InertSystem.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cpu::test {

class ScriptedRegistry : public platform::Registry {
public:
    // Key handles handed out for the dynamic-data keys.
    static constexpr platform::HKEY kStartStat = 101;
    static constexpr platform::HKEY kStatData = 102;
    static constexpr platform::HKEY kStopStat = 103;

    ScriptedRegistry() {
        // Reserved so that a snapshot allocates nothing in here.
        requestedSizes.reserve(4096);
        m_replies.reserve(64);
    }

    // Next read of "238" delivers this block; while it is larger than the
    // buffer offered, the read answers ERROR_MORE_DATA.
    void PushBlock(std::vector<std::uint8_t> block) {
        m_replies.push_back({platform::ERROR_SUCCESS, std::move(block)});
    }
    // Next read of "238" fails with this code and leaves the buffer alone.
    void PushFailure(platform::LONG code) { m_replies.push_back({code, {}}); }
    // Every following read of "238" answers ERROR_MORE_DATA.
    void AlwaysMoreData() { m_alwaysMoreData = true; }

    // The data size offered by each read of "238", in order.
    std::vector<std::uint32_t> requestedSizes;

    // Dynamic-data keys: result of opening each (ERROR_SUCCESS by default)
    // and the values its "KERNEL\CPUUsage" reads return, one per read (the
    // last repeats).
    std::map<std::string, platform::LONG> openResults;
    std::map<std::string, std::vector<std::uint32_t>> values;
    std::vector<std::string> log;

    platform::LONG RegOpenKeyEx(platform::HKEY root, const char* subKey, std::uint32_t access,
                                platform::HKEY* result) override {
        const std::string name = subKey;
        const char* mode = access == platform::KEY_ALL_ACCESS ? " all"
                           : access == platform::KEY_READ     ? " read"
                                                              : " other";
        log.push_back("open " + name + mode);
        if (root != platform::HKEY_DYN_DATA) {
            return platform::ERROR_FILE_NOT_FOUND;
        }
        const auto found = openResults.find(name);
        if (found != openResults.end() && found->second != platform::ERROR_SUCCESS) {
            *result = 0xDEAD; // garbage the caller must not keep
            return found->second;
        }
        const platform::HKEY handle = HandleOf(name);
        if (handle == 0) {
            return platform::ERROR_FILE_NOT_FOUND;
        }
        *result = handle;
        return platform::ERROR_SUCCESS;
    }

    platform::LONG RegQueryValueEx(platform::HKEY key, const char* valueName, std::uint8_t* data,
                                   std::uint32_t* dataSize) override {
        if (key == platform::HKEY_PERFORMANCE_DATA) {
            return QueryPerfData(valueName, data, dataSize);
        }
        const std::string name = NameOf(key);
        log.push_back("query " + name + " " + valueName);
        if (name.empty() || std::string(valueName) != "KERNEL\\CPUUsage") {
            return platform::ERROR_FILE_NOT_FOUND;
        }
        if (*dataSize < 4) {
            *dataSize = 4;
            return platform::ERROR_MORE_DATA;
        }
        std::vector<std::uint32_t>& queue = values[name];
        if (queue.empty()) {
            return platform::ERROR_FILE_NOT_FOUND;
        }
        const std::uint32_t value = queue.front();
        if (queue.size() > 1) {
            queue.erase(queue.begin());
        }
        std::memcpy(data, &value, 4);
        *dataSize = 4;
        return platform::ERROR_SUCCESS;
    }

    platform::LONG RegCloseKey(platform::HKEY key) override {
        log.push_back("close " + NameOf(key));
        return NameOf(key).empty() ? platform::ERROR_INVALID_HANDLE : platform::ERROR_SUCCESS;
    }

private:
    struct Reply {
        platform::LONG result;
        std::vector<std::uint8_t> block;
    };

    platform::LONG QueryPerfData(const char* valueName, std::uint8_t* data, std::uint32_t* dataSize) {
        requestedSizes.push_back(*dataSize);
        if (std::string_view(valueName) != "238") {
            return platform::ERROR_FILE_NOT_FOUND;
        }
        if (m_alwaysMoreData) {
            *dataSize += 1;
            return platform::ERROR_MORE_DATA;
        }
        if (m_next == m_replies.size()) {
            return platform::ERROR_READ_FAULT;
        }
        const Reply& reply = m_replies[m_next];
        if (reply.result != platform::ERROR_SUCCESS) {
            ++m_next;
            return reply.result;
        }
        if (reply.block.size() > *dataSize) {
            *dataSize = static_cast<std::uint32_t>(reply.block.size());
            return platform::ERROR_MORE_DATA;
        }
        std::memcpy(data, reply.block.data(), reply.block.size());
        *dataSize = static_cast<std::uint32_t>(reply.block.size());
        ++m_next;
        return platform::ERROR_SUCCESS;
    }

    static platform::HKEY HandleOf(const std::string& name) {
        if (name == "PerfStats\\StartStat")
            return kStartStat;
        if (name == "PerfStats\\StatData")
            return kStatData;
        if (name == "PerfStats\\StopStat")
            return kStopStat;
        return 0;
    }

    static std::string NameOf(platform::HKEY key) {
        switch (key) {
        case kStartStat: return "PerfStats\\StartStat";
        case kStatData: return "PerfStats\\StatData";
        case kStopStat: return "PerfStats\\StopStat";
        default: return {};
        }
    }

    std::vector<Reply> m_replies;
    std::size_t m_next = 0;
    bool m_alwaysMoreData = false;
};

// System services: only the version query matters to the sampler.
class ScriptedSystem : public ::test_support::InertSystem {
public:
    bool versionAvailable = true;
    std::uint32_t platformId = platform::VER_PLATFORM_WIN32_NT;
    std::uint32_t offeredInfoSize = 0; // dwOSVersionInfoSize seen by the query

    bool GetVersionEx(platform::OSVERSIONINFOA* info) override {
        offeredInfoSize = info->dwOSVersionInfoSize;
        if (!versionAvailable) {
            return false;
        }
        info->dwMajorVersion = 5;
        info->dwMinorVersion = 1;
        info->dwPlatformId = platformId;
        return true;
    }
};

} // namespace cpu::test
