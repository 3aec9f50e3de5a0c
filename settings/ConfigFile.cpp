#include "settings/ConfigRecord.h"

#include "common/Program.h"
#include "platform/FileStore.h"

#include <cstring>

namespace settings {

TConfigRecord Config{};

namespace {

// Product name in the window caption; the version stamp is what follows it.
constexpr char CaptionBlank = ' ';
constexpr std::size_t VersionStampChars = 10;
// Designed place of the main window; the first save replaces it.
constexpr std::int16_t DesignedLeft = common::DesignedLeft;
constexpr std::int16_t DesignedTop = common::DesignedTop;

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// True when c starts a UTF-8 sequence of exactly length bytes (2 to 4).
bool IsUtf8LeadOf(char c, std::size_t length) {
    const auto b = static_cast<unsigned char>(c);
    switch (length) {
    case 2: return (b & 0xE0) == 0xC0;
    case 3: return (b & 0xF0) == 0xE0;
    case 4: return (b & 0xF8) == 0xF0;
    default: return false;
    }
}

// Byte index where the last character before end starts. A well-formed UTF-8
// sequence is one character; any other byte counts as a character by itself.
std::size_t StartOfLastChar(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (end - start < 4 && start > 0 && IsUtf8Continuation(text[start]))
        --start;
    if (start + 1 < end && !IsUtf8LeadOf(text[start], end - start))
        start = end - 1;
    return start;
}

} // namespace

std::string ConfigFileNameFor(std::string_view executablePath) {
    std::size_t end = executablePath.size();
    for (int removed = 0; removed < 4 && end > 0; ++removed)
        end = StartOfLastChar(executablePath, end);
    return std::string(executablePath.substr(0, end)) + ".cfg";
}

void SetDefaults(TConfigRecord& record) {
    std::memset(&record, 0, sizeof record);
    record.TrayBackColor = common::clFuchsia;
    record.GraphBackColor = common::clBlack;
    record.TickMarkColor = common::clTeal;
    record.TrayColor = common::clAqua;
    record.LowColor = common::clYellow;
    record.MidColor = common::clAqua;
    record.HighColor = common::clRed;
    record.X4SingleIcon = 0;
    record.GradientOn = 1;
    record.AlphaBlendValue = DefaultAlphaBlendValue;
    record.GradientMode = 0;
    record.UpperEdgeLineColor = common::clAqua;
    record.TrayBorderColor = 0;
    for (int n = 0; n < 10; ++n)
        record.PresetSlots[n].Name.Assign("Preset #" + std::to_string(n));
    record.WindowLeft = DesignedLeft;
    record.WindowTop = DesignedTop;
}

LoadResult LoadConfig(const std::string& path, TConfigRecord& record) {
    TConfigRecord read{};
    const platform::FileRead result = platform::ReadFilePrefix(path, &read, sizeof read);
    switch (result.outcome) {
    case platform::ReadOutcome::NoFile:
    case platform::ReadOutcome::NotRegular: return LoadResult::NoFile;
    case platform::ReadOutcome::Unreadable: std::memset(&record, 0, sizeof record); return LoadResult::Unreadable;
    case platform::ReadOutcome::Read: break;
    }
    // A short file: the bytes present, the rest 0.
    std::memset(reinterpret_cast<unsigned char*>(&read) + result.bytes, 0, sizeof read - result.bytes);
    record = read;
    return LoadResult::Loaded;
}

void RemoveInterruptedSaves(const std::string& path) {
    platform::RemoveLeftoverTemporaries(path);
}

void StampConfig(TConfigRecord& record, std::string_view caption, int windowLeft, int windowTop) {
    // "Quellix v1.3.2 PR" -> "v1.3.2 PR". A caption without a blank is the
    // product name alone, which leaves an empty stamp.
    const std::size_t blank = caption.find(CaptionBlank);
    const std::string_view version = blank == std::string_view::npos ? std::string_view{} : caption.substr(blank + 1);
    record.VersionStamp.Assign(version.substr(0, VersionStampChars));
    // Low 16 bits, read back sign-extended: 70000 is stored as 4464.
    record.WindowLeft = static_cast<std::int16_t>(static_cast<std::uint16_t>(windowLeft));
    record.WindowTop = static_cast<std::int16_t>(static_cast<std::uint16_t>(windowTop));
}

bool WriteConfig(const std::string& path, const TConfigRecord& record) {
    return platform::ReplaceFile(path, &record, sizeof record);
}

std::uint8_t ShownAlphaBlendValue(const TConfigRecord& record) {
    return record.AlphaBlendValue < LowestAlphaBlendValue ? DefaultAlphaBlendValue : record.AlphaBlendValue;
}

} // namespace settings
