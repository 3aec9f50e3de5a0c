#include "platform/ProcStat.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A stat file beyond this is not a stat file: 64 MiB holds the lines of far
// more processors and interrupts than any machine has.
constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;
constexpr std::size_t kFirstChunk = 16384;
// Far above any machine's processor count; keeps a damaged file from
// producing a block of hundreds of megabytes.
constexpr std::size_t kMaxProcessors = 65536;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Splits off the next blank-separated word of line, starting at *pos.
// Empty when only blanks are left.
std::string_view NextWord(std::string_view line, std::size_t* pos) {
    std::size_t i = *pos;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i]))
        ++i;
    *pos = i;
    return line.substr(start, i - start);
}

// A whole word of decimal digits that fits in T; no sign, no other characters.
template <typename T> bool ParseUnsigned(std::string_view word, T* value) {
    if (word.empty())
        return false;
    const char* end = word.data() + word.size();
    const auto [ptr, ec] = std::from_chars(word.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

bool AddChecked(std::uint64_t a, std::uint64_t b, std::uint64_t* sum) {
    return !__builtin_add_overflow(a, b, sum);
}

// line starts with "cpu" and a digit: a processor's own line. The aggregate
// "cpu " line and everything else are not. Compared letter by letter: built
// for size, a comparison of strings calls the C library's memcmp, a code
// page of its own at every tick.
bool IsProcessorLine(std::string_view line) {
    return line.size() > 3 && line[0] == 'c' && line[1] == 'p' && line[2] == 'u' && IsDigit(line[3]);
}

// "cpuN user nice system idle [iowait irq softirq [steal [guest [guest_nice]]]]".
// Fields past the tenth are taken to be later additions and ignored.
// Returns nullptr on success, else the reason.
const char* ParseProcessorLine(std::string_view line, CpuTimes* times) {
    std::size_t pos = 3;
    std::size_t digitsEnd = pos;
    while (digitsEnd < line.size() && IsDigit(line[digitsEnd]))
        ++digitsEnd;
    if (digitsEnd < line.size() && !IsBlank(line[digitsEnd]))
        return "the processor number is followed by something other than a blank";
    if (!ParseUnsigned(line.substr(pos, digitsEnd - pos), &times->number))
        return "the processor number is too large";
    pos = digitsEnd;

    // Positions: 0 user, 1 nice, 2 system, 3 idle, 4 iowait, 5 irq,
    // 6 softirq, 7 steal, 8 guest, 9 guest_nice.
    std::uint64_t fields[10] = {};
    std::size_t count = 0;
    for (;;) {
        const std::string_view word = NextWord(line, &pos);
        if (word.empty())
            break;
        std::uint64_t value = 0;
        if (!ParseUnsigned(word, &value)) {
            for (char c : word)
                if (!IsDigit(c))
                    return "a field is not an unsigned decimal number";
            return "a field does not fit in 64 bits";
        }
        if (count < 10)
            fields[count] = value;
        ++count;
    }
    if (count < 4)
        return "fewer than 4 numbers";

    // guest and guest_nice are already counted in user and nice: not added.
    times->steal = fields[7];
    if (!AddChecked(fields[0], fields[1], &times->user) || !AddChecked(fields[3], fields[4], &times->idle) ||
        !AddChecked(fields[2], fields[5], &times->system) || !AddChecked(times->system, fields[6], &times->system))
        return "the sum of its fields does not fit in 64 bits";
    return nullptr;
}

// Finds a processor number listed twice. Only called when the numbers are not
// ascending, which the kernel never writes, so the copy costs nothing in use.
[[gnu::cold, gnu::noinline]] bool HasRepeatedNumber(const std::vector<CpuTimes>& cpus, std::uint32_t* repeated) {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(cpus.size());
    for (const CpuTimes& cpu : cpus)
        numbers.push_back(cpu.number);
    std::sort(numbers.begin(), numbers.end());
    const auto it = std::adjacent_find(numbers.begin(), numbers.end());
    if (it == numbers.end())
        return false;
    *repeated = *it;
    return true;
}

} // namespace

WholeFileReader::~WholeFileReader() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WholeFileReader::Read(std::string_view& text, std::string* error) {
    text = {};
    if (m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            if (error)
                *error = "cannot open " + m_path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (ReadAll(text, error))
        return true;
    ::close(m_fd);
    m_fd = -1;
    return false;
}

// Reads the file whole from offset 0. Proc files report size 0, so it reads
// until end of file, doubling the room as needed.
bool WholeFileReader::ReadAll(std::string_view& text, std::string* error) {
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(kFirstChunk);
        m_room = kFirstChunk;
    }
    std::size_t used = 0;
    for (;;) {
        if (used == m_room) {
            if (m_room >= kMaxFileSize + 1) {
                if (error)
                    *error = m_path + " is larger than 64 MiB";
                return false;
            }
            const std::size_t room = std::min(m_room * 2, kMaxFileSize + 1);
            auto grown = std::make_unique_for_overwrite<char[]>(room);
            std::memcpy(grown.get(), m_buffer.get(), used);
            m_buffer = std::move(grown);
            m_room = room;
        }
        const ssize_t got = ::pread(m_fd, m_buffer.get() + used, m_room - used, static_cast<off_t>(used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = "cannot read " + m_path + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > kMaxFileSize) {
        if (error)
            *error = m_path + " is larger than 64 MiB";
        return false;
    }
    text = std::string_view(m_buffer.get(), used);
    return true;
}

bool ParseProcStat(std::string_view text, std::vector<CpuTimes>& cpus, std::string* error) {
    cpus.clear();
    bool ascending = true;
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNumber;
        if (!IsProcessorLine(line))
            continue;

        if (cpus.size() == kMaxProcessors) {
            cpus.clear();
            if (error)
                *error = "more than 65536 \"cpuN\" lines";
            return false;
        }
        CpuTimes times;
        const char* reason = ParseProcessorLine(line, &times);
        if (reason) {
            cpus.clear();
            if (error)
                *error = "line " + std::to_string(lineNumber) + ": malformed \"cpuN\" line: " + reason;
            return false;
        }
        if (!cpus.empty() && times.number <= cpus.back().number)
            ascending = false;
        cpus.push_back(times);
    }
    if (cpus.empty()) {
        if (error)
            *error = text.empty() ? "the file is empty" : "no \"cpuN\" line";
        return false;
    }
    std::uint32_t repeated = 0;
    if (!ascending && HasRepeatedNumber(cpus, &repeated)) {
        cpus.clear();
        if (error)
            *error = "processor " + std::to_string(repeated) + " has two \"cpuN\" lines";
        return false;
    }
    return true;
}

} // namespace platform
