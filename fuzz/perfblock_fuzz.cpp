// Arbitrary bytes as the processor object's performance data. The sampler
// must raise its exceptions, never crash, hang or read outside the bytes a
// read delivered. The last check is made by running every input twice, with
// the buffer past the delivered bytes filled with 0x00 and then with 0xFF:
// anything the sampler reports must come out the same.
#include "cpu/CpuUsage.h"

#include "common/Exception.h"
#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/WinPerf.h"
#include "tests/support/InertSystem.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Delivers a prefix of the input as the processor object's value, or fails
// the read.
class BlockRegistry : public platform::Registry {
public:
    BlockRegistry(const std::uint8_t* data, std::size_t size, std::uint8_t fill)
        : m_data(data), m_size(size), m_length(size), m_fill(fill) {}

    void Deliver(std::size_t length) {
        m_length = length < m_size ? length : m_size;
        m_fail = false;
    }
    void Fail() { m_fail = true; }

    platform::LONG RegOpenKeyEx(platform::HKEY, const char*, std::uint32_t, platform::HKEY*) override {
        return platform::ERROR_FILE_NOT_FOUND;
    }

    platform::LONG RegQueryValueEx(platform::HKEY key, const char* valueName, std::uint8_t* data,
                                   std::uint32_t* dataSize) override {
        if (key != platform::HKEY_PERFORMANCE_DATA ||
            std::strcmp(valueName, platform::PROCESSOR_OBJECT_VALUE.text) != 0 || m_fail) {
            return platform::ERROR_READ_FAULT;
        }
        if (m_length > *dataSize) {
            *dataSize = static_cast<std::uint32_t>(m_length);
            return platform::ERROR_MORE_DATA;
        }
        if (m_length > 0) {
            std::memcpy(data, m_data, m_length);
        }
        // The rest of the buffer is not part of the value.
        std::memset(data + m_length, m_fill, *dataSize - m_length);
        *dataSize = static_cast<std::uint32_t>(m_length);
        return platform::ERROR_SUCCESS;
    }

    platform::LONG RegCloseKey(platform::HKEY) override { return platform::ERROR_INVALID_HANDLE; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_length;
    std::uint8_t m_fill;
    bool m_fail = false;
};

using NTSystem = ::test_support::InertSystem;

// Everything the sampler reports for one input, as text.
std::string Run(const std::uint8_t* data, std::size_t size, std::uint8_t fill) {
    NTSystem system;
    BlockRegistry registry(data, size, fill);
    cpu::CpuUsage usage(registry, system);
    std::string report;
    const auto attempt = [&](auto&& call) {
        try {
            call();
            report += "ok;";
        } catch (const common::Exception& e) {
            report += e.what();
            report += ';';
        }
    };

    std::int32_t count = 0;
    attempt([&] { count = usage.CountProcessors(); });
    const auto queryAll = [&] {
        for (std::int32_t index = -1; index <= count; ++index) {
            attempt([&] {
                const double value = usage.ProcessorUsage(index);
                char bits[sizeof value];
                std::memcpy(bits, &value, sizeof value);
                report.append(bits, sizeof bits);
            });
        }
        count = count < 0 ? 0 : count;
    };
    // The whole input, again, a failed read (the previous block stays), the
    // first half (the buffer still holds the rest of the earlier block), and
    // the whole input once more.
    queryAll();
    attempt([&] { usage.SampleProcessors(); });
    attempt([&] { count = usage.CountProcessors(); });
    queryAll();
    registry.Fail();
    attempt([&] { usage.SampleProcessors(); });
    queryAll();
    registry.Deliver(size / 2);
    attempt([&] { usage.SampleProcessors(); });
    queryAll();
    registry.Deliver(size);
    attempt([&] { usage.SampleProcessors(); });
    queryAll();
    report += std::to_string(usage.BufferSize());
    return report;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (Run(data, size, 0x00) != Run(data, size, 0xFF)) {
        __builtin_trap(); // a result depended on bytes the read did not deliver
    }
    return 0;
}
