/*
 * Gives the platform tests a machine they control and an independent check of binary output. A
 * fake system answers time queries from two plain fields that move only when a test moves them,
 * and a temporary folder holds input files for the life of one object. The block reader walks a
 * byte buffer from header to object, then through the counter definitions, then through the
 * instances, whose values can be located only with the definitions read before them. It fills a
 * plain view struct for the test to compare. Every byte it takes passes one bounds check, which
 * records the first failure and yields zero.
 */
#pragma once
// Helpers for the platform tests: a System with settable clocks, a
// scratch folder, and a reader of performance-data blocks that trusts no
// length in them and knows nothing of the builder.
#include "platform/System.h"
#include "tests/support/InertSystem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace platform_test {

// The two clocks are separate public fields, so a test can make them disagree: Advance moves both,
// StepWallClock only the wall clock. Neither moves by itself, so repeated queries without a step
// give equal times.
class FakeSystem : public ::test_support::InertSystem {
public:
    platform::SYSTEMTIME now{2024, 2, 4, 29, 13, 45, 6, 789}; // the wall clock
    // Starts at exactly one day, which still fits in 32 bits, so both tick queries agree at first.
    std::uint64_t ticks = 86'400'000;                         // milliseconds since boot

    // Time passes: both clocks move by whole milliseconds (the wall clock
    // within one day, enough for the tests' few seconds).
    void Advance(int milliseconds) {
        ticks += static_cast<std::uint64_t>(milliseconds);
        StepWallClock(milliseconds);
    }

    // Only the wall clock moves, as when it is set.
    void StepWallClock(int milliseconds) {
        // Works in milliseconds since midnight and splits the sum again from the smallest unit up.
        // 13:45:06.789 is 49506789; a step of 300 gives 49507089, which becomes 13:45:07.089. A
        // negative step works too as long as the sum stays at or above 0. The date fields are not
        // touched, so a step must not cross midnight.
        int total = ((now.wHour * 60 + now.wMinute) * 60 + now.wSecond) * 1000 + now.wMilliseconds + milliseconds;
        now.wMilliseconds = static_cast<std::uint16_t>(total % 1000);
        total /= 1000;
        now.wSecond = static_cast<std::uint16_t>(total % 60);
        total /= 60;
        now.wMinute = static_cast<std::uint16_t>(total % 60);
        now.wHour = static_cast<std::uint16_t>(total / 60);
    }

    bool GetVersionEx(platform::OSVERSIONINFOA*) override { return false; }
    bool SetPriorityClass(std::uint32_t) override { return false; }
    bool SetThreadPriority(int) override { return false; }
    void GetSystemTime(platform::SYSTEMTIME* time) override { *time = now; }
    std::uint64_t GetTickCount64() override { return ticks; }
    // Keeps the low 32 bits, so this count starts again from 0 after 2^32 ms, about 49.7 days,
    // while the 64-bit one goes on.
    std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(ticks); }
};

class ScratchFolder {
public:
    ScratchFolder() {
        // A writable array, because mkdtemp replaces the six X characters in place. The pointer it
        // returns is this same local array, so the path is copied into the member.
        char pattern[] = "/tmp/quellix-platform-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_path = made ? made : "";
    }
    ~ScratchFolder() {
        // An empty path means that no folder was made, so there is nothing to remove.
        if (!m_path.empty()) {
            // The error_code overload reports a failed removal here instead of throwing out of the
            // destructor.
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    // The object owns the folder on disk; a copy's destructor would delete it while the other
    // object still used it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes text to name in the folder (replacing it) and returns the path.
    std::string Write(const std::string& name, std::string_view text) const {
        const std::string path = m_path + "/" + name;
        // Truncating keeps an existing file the same file, so a reader that already holds it open
        // sees the new content. The stream is closed on return, so the text has been handed to the
        // system before the caller uses the path.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return path;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string FixturePath(const std::string& name) {
    return std::string(QUELLIX_FIXTURES) + "/procstat/" + name;
}

// jiffies in 100-ns units, with this machine's USER_HZ; small values only.
inline std::int64_t HundredNs(std::uint64_t jiffies) {
    // Multiplies before dividing so that a rate that does not divide 10,000,000 loses as little as
    // possible. At 100 per second, 7 jiffies become 700,000 units. The product must fit in 64
    // bits, hence the small values.
    const auto hz = static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
    return static_cast<std::int64_t>(jiffies * 10'000'000u / hz);
}

struct CounterDefinition {
    std::uint32_t byteLength = 0;
    std::uint32_t titleIndex = 0;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

struct InstanceView {
    std::uint32_t definitionLength = 0;
    std::int32_t uniqueId = 0;
    std::uint32_t nameOffset = 0;
    // In bytes, with the terminating zero included; the name field below holds the text without
    // it.
    std::uint32_t nameLength = 0;
    std::u16string name;
    std::uint32_t counterBlockLength = 0;
    // By counter title index: 142 user, 6 idle, 144 privileged; by type the
    // 64-bit base (0x40030500).
    std::int64_t user = 0;
    std::int64_t idle = 0;
    std::int64_t privileged = 0;
    std::int64_t timeBase = 0;
};

struct BlockView {
    std::u16string signature;
    std::uint32_t littleEndian = 0, version = 0, revision = 0;
    std::uint32_t totalByteLength = 0, headerLength = 0, numObjectTypes = 0;
    std::int32_t defaultObject = 0;
    std::uint16_t systemTime[8] = {};
    std::int64_t perfTime100nSec = 0;
    std::uint32_t systemNameLength = 0;

    std::uint32_t objectTotalByteLength = 0, objectDefinitionLength = 0, objectHeaderLength = 0;
    std::uint32_t objectTitleIndex = 0, numCounters = 0, codePage = 0;
    std::int32_t defaultCounter = 0, numInstances = 0;
    std::vector<CounterDefinition> counters;
    std::vector<InstanceView> instances;
    std::size_t instancesEnd = 0; // offset just past the last counter block
};

// Reads a block by the byte offsets of the published 32-bit layout.
// Returns an empty string on success, else what was wrong.
class BlockReader {
public:
    // Keeps only the pointer, so the buffer must outlive the reader. Use a new reader for each
    // block: a recorded error is not cleared.
    BlockReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::string Read(BlockView* view) {
        for (int i = 0; i < 4; ++i)
            view->signature.push_back(static_cast<char16_t>(U16(2 * static_cast<std::size_t>(i))));
        view->littleEndian = U32(8);
        view->version = U32(12);
        view->revision = U32(16);
        view->totalByteLength = U32(20);
        view->headerLength = U32(24);
        view->numObjectTypes = U32(28);
        view->defaultObject = static_cast<std::int32_t>(U32(32));
        for (std::size_t i = 0; i < 8; ++i)
            view->systemTime[i] = U16(36 + 2 * i);
        view->perfTime100nSec = static_cast<std::int64_t>(U64(72));
        view->systemNameLength = U32(80);
        // The reads above run on after a failure and yield zeros, so one check here covers them
        // all before headerLength is used as an offset.
        if (!m_error.empty())
            return m_error;

        const std::size_t object = view->headerLength;
        view->objectTotalByteLength = U32(object + 0);
        view->objectDefinitionLength = U32(object + 4);
        view->objectHeaderLength = U32(object + 8);
        view->objectTitleIndex = U32(object + 12);
        view->numCounters = U32(object + 32);
        view->defaultCounter = static_cast<std::int32_t>(U32(object + 36));
        view->numInstances = static_cast<std::int32_t>(U32(object + 40));
        view->codePage = U32(object + 44);
        if (!m_error.empty())
            return m_error;
        // Bounds both loops below before they start. A negative instance count is refused here as
        // well.
        if (view->numCounters > 64 || view->numInstances < 0 || view->numInstances > 100000)
            return "implausible counts";

        std::size_t at = object + view->objectHeaderLength;
        for (std::uint32_t i = 0; i < view->numCounters && m_error.empty(); ++i) {
            CounterDefinition counter;
            counter.byteLength = U32(at);
            counter.titleIndex = U32(at + 4);
            counter.type = U32(at + 28);
            counter.size = U32(at + 32);
            counter.offset = U32(at + 36);
            view->counters.push_back(counter);
            // A zero length would leave the position where it is, and the same bytes would be read
            // again as the next counter.
            if (counter.byteLength == 0)
                return "counter definition of length 0";
            at += counter.byteLength;
        }

        // Instances are found through the object's definition length, not from where the counter
        // loop stopped.
        at = object + view->objectDefinitionLength;
        for (std::int32_t i = 0; i < view->numInstances && m_error.empty(); ++i) {
            InstanceView instance;
            instance.definitionLength = U32(at);
            instance.uniqueId = static_cast<std::int32_t>(U32(at + 12));
            instance.nameOffset = U32(at + 16);
            instance.nameLength = U32(at + 20);
            // The sum is made in size_t, so where that has 64 bits a huge offset cannot wrap round
            // to a small, acceptable value.
            if (instance.nameLength % 2 != 0 || instance.nameLength < 2 ||
                instance.nameOffset + std::size_t{instance.nameLength} > instance.definitionLength)
                return "instance name outside its definition";
            // Stops one unit before the end: a name of 14 bytes has 7 units, of which 6 are text
            // and the last must be zero.
            for (std::size_t c = 0; c + 1 < instance.nameLength / 2; ++c)
                instance.name.push_back(static_cast<char16_t>(U16(at + instance.nameOffset + 2 * c)));
            if (U16(at + instance.nameOffset + instance.nameLength - 2) != 0)
                return "instance name without terminating zero";
            const std::size_t counters = at + instance.definitionLength;
            instance.counterBlockLength = U32(counters);
            // Each offset counts from the start of this instance's counter block, so one set of
            // definitions serves all instances.
            for (const CounterDefinition& counter : view->counters) {
                if (counter.size != 8 || counter.offset + std::size_t{8} > instance.counterBlockLength)
                    return "counter value outside its counter block";
                const auto value = static_cast<std::int64_t>(U64(counters + counter.offset));
                if (counter.type == 0x40030500)
                    instance.timeBase = value;
                else if (counter.titleIndex == 142)
                    instance.user = value;
                else if (counter.titleIndex == 6)
                    instance.idle = value;
                else if (counter.titleIndex == 144)
                    instance.privileged = value;
            }
            // With no counters defined, the loop above checks nothing, and an empty counter block
            // is caught only here.
            if (instance.definitionLength == 0 || instance.counterBlockLength == 0)
                return "instance of length 0";
            at = counters + instance.counterBlockLength;
            view->instances.push_back(instance);
        }
        view->instancesEnd = at;
        return m_error;
    }

private:
    std::uint64_t Bytes(std::size_t at, std::size_t count) {
        // Compares with the bytes left instead of adding, since at + count could wrap. With 102
        // bytes, a read of 4 at 100 fails because only 2 are left.
        if (at > m_size || count > m_size - at) {
            // Only the first failure is kept; later ones may merely follow from the zero it
            // returned.
            if (m_error.empty())
                m_error = "read of " + std::to_string(count) + " bytes at " + std::to_string(at) + " outside the block";
            return 0;
        }
        // Builds the value from the lowest byte up, so neither alignment nor the host's byte order
        // matters: E8 03 gives 1000.
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value |= std::uint64_t{m_data[at + i]} << (8 * i);
        return value;
    }
    std::uint16_t U16(std::size_t at) { return static_cast<std::uint16_t>(Bytes(at, 2)); }
    std::uint32_t U32(std::size_t at) { return static_cast<std::uint32_t>(Bytes(at, 4)); }
    std::uint64_t U64(std::size_t at) { return Bytes(at, 8); }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::string m_error;
};

} // namespace platform_test
