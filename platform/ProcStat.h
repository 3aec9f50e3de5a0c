#pragma once
// /proc/stat: read whole, then parse the per-processor "cpuN" lines.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One "cpuN" line, in jiffies (1/USER_HZ s).
struct CpuTimes {
    std::uint32_t number = 0; // N of "cpuN"
    std::uint64_t idle = 0;   // idle + iowait
    std::uint64_t user = 0;   // user + nice (guest time is already inside)
    std::uint64_t system = 0; // system + irq + softirq
    std::uint64_t steal = 0;  // busy time taken by the hypervisor
};

// Reads a whole file, whatever its size (proc files report 0), again and
// again through one descriptor kept open: every read starts at offset 0,
// where a proc file produces fresh contents, so a snapshot costs no open and
// close. After a failed read the file is opened anew on the next call.
class WholeFileReader {
public:
    explicit WholeFileReader(std::string path) : m_path(std::move(path)) {}
    ~WholeFileReader();
    WholeFileReader(const WholeFileReader&) = delete;
    WholeFileReader& operator=(const WholeFileReader&) = delete;
    // text: the file's contents, in the reader's own buffer; valid until the
    // next Read or the reader's end. Empty after a failed read.
    bool Read(std::string_view& text, std::string* error);
    const std::string& Path() const { return m_path; }

private:
    bool ReadAll(std::string_view& text, std::string* error);

    std::string m_path;
    int m_fd = -1;
    // Grows (doubling, up to 64 MiB + 1) only when a file fills it, and never
    // shrinks: a read into it writes nothing but the file's bytes, where
    // resizing a string would first write zeros over the whole room.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_room = 0;
};

// Parses the "cpuN" lines of text, in file order, into cpus (cleared first,
// capacity reused). False with a reason in *error when the text has no usable
// "cpuN" line or a "cpuN" line is malformed.
bool ParseProcStat(std::string_view text, std::vector<CpuTimes>& cpus, std::string* error);

} // namespace platform
