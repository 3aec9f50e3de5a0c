#pragma once
// The registry as the CPU sampler knows it: the performance-data key, whose
// value "238" is the processor object, and the dynamic-data keys of the old
// consumer systems. MachineRegistry() is this machine's: performance data
// built from /proc/stat, no dynamic-data keys. Tests hand the sampler a
// scripted Registry instead.
#include <cstdint>

namespace platform {

using LONG = std::int32_t;
using HKEY = std::uintptr_t;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_DATA = 13;
inline constexpr LONG ERROR_READ_FAULT = 30;
inline constexpr LONG ERROR_MORE_DATA = 234;

inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

inline constexpr std::uint32_t KEY_READ = 0x00020019u;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0x000F003Fu;

class Registry {
public:
    virtual ~Registry() = default;
    // Opens root\subKey. HKEY_PERFORMANCE_DATA needs no opening.
    virtual LONG RegOpenKeyEx(HKEY root, const char* subKey, std::uint32_t access, HKEY* result) = 0;
    // Reads a value into data[0..*dataSize). ERROR_MORE_DATA when the block does
    // not fit; then *dataSize holds the size needed and data is left alone.
    // On success *dataSize holds the bytes written.
    virtual LONG RegQueryValueEx(HKEY key, const char* valueName, std::uint8_t* data, std::uint32_t* dataSize) = 0;
    virtual LONG RegCloseKey(HKEY key) = 0;
};

// This machine's registry; lives for the whole run.
Registry& MachineRegistry();

} // namespace platform
