// Feeds arbitrary bytes as the settings file to the loader, and checks what
// it promises whatever the file holds: any file loads, its first 12264 bytes
// become the record and the rest of the record is 0; the transparency shown
// is one the menu offers; the graphs draw modes they know; names come out no
// longer than their fields; a save of what was loaded loads back the same
// bytes. The same bytes as an executable's path give a settings file name.
#include "common/GraphLook.h"
#include "settings/ConfigRecord.h"
#include "settings/GraphLook.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// A folder of our own for the run, in memory where there is /dev/shm: every
// input is written once and a save syncs its file.
class Folder {
public:
    Folder() {
        char pattern[] = "/dev/shm/quellix-settings-fuzz-XXXXXX";
        char fallback[] = "/tmp/quellix-settings-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made)
            made = ::mkdtemp(fallback);
        if (!made)
            std::abort();
        m_path = made;
    }
    ~Folder() {
        ::unlink(File("in.cfg").c_str());
        ::unlink(File("saved.cfg").c_str());
        ::rmdir(m_path.c_str());
    }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size != 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    if (std::fclose(file) != 0)
        std::abort();
}

// The look as drawn: modes above the last count as the last, all else as stored.
void CheckDrawnLook(const common::TGraphLook& stored) {
    const common::TGraphLook drawn = common::DrawnLook(stored);
    Check(drawn.GradientMode == std::min<std::uint8_t>(stored.GradientMode, common::gmRainbow));
    Check(drawn.CurveMode == std::min<std::uint8_t>(stored.CurveMode, common::cmSolidUEL));
    common::TGraphLook rest = drawn;
    rest.GradientMode = stored.GradientMode;
    rest.CurveMode = stored.CurveMode;
    Check(rest == stored);
}

template <std::size_t N> void CheckName(const settings::ShortString<N>& name) {
    const std::string text = name.Text();
    Check(text.size() == std::min<std::size_t>(name.Length, N));
    Check(std::memcmp(text.data(), name.Chars, text.size()) == 0);
}

// A look written into a record touches its nine fields only.
template <class Record> void CheckSetLookKeepsTheRest(const Record& record, const common::TGraphLook& look) {
    Record written = record;
    settings::SetLook(written, look);
    Check(settings::LookOf(written) == look);
    Record back = written;
    settings::SetLook(back, settings::LookOf(record));
    Check(std::memcmp(&back, &record, sizeof record) == 0);
}

// "x.exe" -> "x.cfg": the path less its last four characters (a well-formed
// UTF-8 sequence counts as one, any other byte by itself), plus ".cfg".
void CheckConfigFileName(std::string_view path) {
    const std::string name = settings::ConfigFileNameFor(path);
    Check(name.size() >= 4 && name.compare(name.size() - 4, 4, ".cfg") == 0);
    const std::size_t kept = name.size() - 4;
    Check(kept <= path.size() && path.compare(0, kept, name, 0, kept) == 0);
    const std::size_t removed = path.size() - kept;
    Check(removed >= std::min<std::size_t>(path.size(), 4) && removed <= 16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder folder;
    static const std::string input = folder.File("in.cfg");
    static const std::string saved = folder.File("saved.cfg");
    using settings::TConfigRecord;

    WriteFile(input, data, size);
    TConfigRecord record;
    std::memset(&record, 0xA5, sizeof record);
    Check(settings::LoadConfig(input, record) == settings::LoadResult::Loaded);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    const std::size_t kept = std::min(size, settings::ConfigRecordSize);
    Check(std::memcmp(bytes, data, kept) == 0);
    for (std::size_t i = kept; i < sizeof record; ++i)
        Check(bytes[i] == 0);

    const std::uint8_t alpha = settings::ShownAlphaBlendValue(record);
    Check(alpha >= settings::LowestAlphaBlendValue);
    Check(alpha == (record.AlphaBlendValue >= settings::LowestAlphaBlendValue ? record.AlphaBlendValue
                                                                             : settings::DefaultAlphaBlendValue));

    CheckName(record.VersionStamp);
    CheckDrawnLook(settings::LookOf(record));
    for (const settings::TPresetRecord& slot : record.PresetSlots) {
        CheckName(slot.Name);
        CheckDrawnLook(settings::LookOf(slot));
    }
    // A preset's look loaded into the record, as "Load" does, and the drawn
    // look stored back, as a menu command does.
    const settings::TPresetRecord& slot = record.PresetSlots[size % 10];
    CheckSetLookKeepsTheRest(record, settings::LookOf(slot));
    CheckSetLookKeepsTheRest(slot, common::DrawnLook(settings::LookOf(record)));

    // What was loaded saves and loads back byte for byte.
    Check(settings::WriteConfig(saved, record));
    TConfigRecord again;
    std::memset(&again, 0x5A, sizeof again);
    Check(settings::LoadConfig(saved, again) == settings::LoadResult::Loaded);
    Check(std::memcmp(&again, &record, sizeof record) == 0);

    CheckConfigFileName(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
