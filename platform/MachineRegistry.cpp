#include "platform/PerfDataBuilder.h"

#include "platform/Registry.h"
#include "platform/System.h"
#include "platform/WinPerf.h"

#include <cstring>
#include <utility>

namespace platform {

ProcStatRegistry::ProcStatRegistry(std::string path, System& system) : m_perfData(std::move(path), system) {}

LONG ProcStatRegistry::RegOpenKeyEx(HKEY root, const char* subKey, std::uint32_t /*access*/, HKEY* result) {
    if (result)
        *result = 0;
    // The performance-data key is its own handle; opening it without a
    // subkey hands it back. There are no dynamic-data keys on Linux, and no
    // other keys at all.
    if (root == HKEY_PERFORMANCE_DATA && (!subKey || !*subKey) && result) {
        *result = HKEY_PERFORMANCE_DATA;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG ProcStatRegistry::RegQueryValueEx(HKEY key, const char* valueName, std::uint8_t* data, std::uint32_t* dataSize) {
    if (key != HKEY_PERFORMANCE_DATA)
        return ERROR_INVALID_HANDLE;
    if (!valueName || std::strcmp(valueName, PROCESSOR_OBJECT_VALUE.text) != 0)
        return ERROR_FILE_NOT_FOUND;
    return m_perfData.Query(data, dataSize);
}

LONG ProcStatRegistry::RegCloseKey(HKEY key) {
    // Only the predefined keys exist; nothing else was ever handed out.
    return key == HKEY_PERFORMANCE_DATA || key == HKEY_DYN_DATA ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

Registry& MachineRegistry() {
    static ProcStatRegistry registry("/proc/stat", MachineSystem());
    return registry;
}

} // namespace platform
