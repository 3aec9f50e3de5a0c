#pragma once
// The settings record: everything the program remembers between runs, kept in
// memory exactly as it lies in the configuration file (12264 bytes, no header,
// little-endian). Padding and reserved bytes are carried through untouched.
#include "common/Colors.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace settings {

static_assert(std::endian::native == std::endian::little,
              "the record is the file's bytes; a big-endian host would need byte swapping");

using common::TColor;

// Short strings: a length byte, then up to N single-byte characters. Bytes
// after the last character are left as they were when a shorter text is stored.
template <std::size_t N> struct ShortString {
    std::uint8_t Length;
    char Chars[N];
    std::string Text() const;           // the first min(Length, N) characters
    void Assign(std::string_view text); // cut to N characters
};

template <std::size_t N> std::string ShortString<N>::Text() const {
    return std::string(Chars, Length < N ? Length : N);
}

template <std::size_t N> void ShortString<N>::Assign(std::string_view text) {
    const std::size_t count = text.size() < N ? text.size() : N;
    text.copy(Chars, count);
    Length = static_cast<std::uint8_t>(count);
}

struct TPresetRecord {
    ShortString<32> Name;
    std::uint8_t Padding1[3];
    TColor Icon[16][16]; // [column][row]
    TColor GraphBackColor;
    TColor TickMarkColor;
    TColor LowColor;
    TColor MidColor;
    TColor HighColor;
    std::uint8_t GradientOn;
    std::uint8_t GradientMode;
    std::uint8_t CurveMode;
    std::uint8_t Padding2;
    TColor UpperEdgeLineColor;
    std::uint8_t Reserved[132];
};

struct TConfigRecord {
    ShortString<10> VersionStamp;
    std::uint8_t Padding1;
    TColor TrayBackColor;
    TColor GraphBackColor;
    TColor TickMarkColor;
    TColor TrayColor;
    TColor LowColor;
    TColor MidColor;
    TColor HighColor;
    std::uint8_t X4SingleIcon;
    std::uint8_t GradientOn;
    std::uint8_t AlphaBlendValue;
    std::uint8_t GradientMode;
    TPresetRecord PresetSlots[10];
    std::int16_t WindowLeft;
    std::int16_t WindowTop;
    std::uint8_t WindowFormStyle; // 0 fsNormal, 3 fsStayOnTop
    std::uint8_t CurveMode;
    std::uint8_t Padding2[2];
    TColor UpperEdgeLineColor;
    TColor TrayBorderColor;
    std::uint8_t DetailedTrayHint;
    std::uint8_t Padding3[3];
};

inline constexpr std::size_t ConfigRecordSize = 12264;
inline constexpr std::size_t PresetRecordSize = 1220;

// The file is the record's memory image, so the layout is fixed here: every
// offset below is a file offset and must never move.
static_assert(std::is_standard_layout_v<TPresetRecord> && std::is_trivially_copyable_v<TPresetRecord>);
static_assert(std::is_standard_layout_v<TConfigRecord> && std::is_trivially_copyable_v<TConfigRecord>);
static_assert(sizeof(TPresetRecord) == PresetRecordSize);
static_assert(offsetof(TPresetRecord, Name) == 0 && sizeof(TPresetRecord::Name) == 33);
static_assert(offsetof(TPresetRecord, Padding1) == 33);
static_assert(offsetof(TPresetRecord, Icon) == 36 && sizeof(TPresetRecord::Icon) == 1024);
static_assert(offsetof(TPresetRecord, GraphBackColor) == 1060);
static_assert(offsetof(TPresetRecord, TickMarkColor) == 1064);
static_assert(offsetof(TPresetRecord, LowColor) == 1068);
static_assert(offsetof(TPresetRecord, MidColor) == 1072);
static_assert(offsetof(TPresetRecord, HighColor) == 1076);
static_assert(offsetof(TPresetRecord, GradientOn) == 1080);
static_assert(offsetof(TPresetRecord, GradientMode) == 1081);
static_assert(offsetof(TPresetRecord, CurveMode) == 1082);
static_assert(offsetof(TPresetRecord, Padding2) == 1083);
static_assert(offsetof(TPresetRecord, UpperEdgeLineColor) == 1084);
static_assert(offsetof(TPresetRecord, Reserved) == 1088 && sizeof(TPresetRecord::Reserved) == 132);

static_assert(sizeof(TConfigRecord) == ConfigRecordSize);
static_assert(offsetof(TConfigRecord, VersionStamp) == 0 && sizeof(TConfigRecord::VersionStamp) == 11);
static_assert(offsetof(TConfigRecord, Padding1) == 11);
static_assert(offsetof(TConfigRecord, TrayBackColor) == 12);
static_assert(offsetof(TConfigRecord, GraphBackColor) == 16);
static_assert(offsetof(TConfigRecord, TickMarkColor) == 20);
static_assert(offsetof(TConfigRecord, TrayColor) == 24);
static_assert(offsetof(TConfigRecord, LowColor) == 28);
static_assert(offsetof(TConfigRecord, MidColor) == 32);
static_assert(offsetof(TConfigRecord, HighColor) == 36);
static_assert(offsetof(TConfigRecord, X4SingleIcon) == 40);
static_assert(offsetof(TConfigRecord, GradientOn) == 41);
static_assert(offsetof(TConfigRecord, AlphaBlendValue) == 42);
static_assert(offsetof(TConfigRecord, GradientMode) == 43);
static_assert(offsetof(TConfigRecord, PresetSlots) == 44 && sizeof(TConfigRecord::PresetSlots) == 12200);
static_assert(offsetof(TConfigRecord, WindowLeft) == 12244);
static_assert(offsetof(TConfigRecord, WindowTop) == 12246);
static_assert(offsetof(TConfigRecord, WindowFormStyle) == 12248);
static_assert(offsetof(TConfigRecord, CurveMode) == 12249);
static_assert(offsetof(TConfigRecord, Padding2) == 12250);
static_assert(offsetof(TConfigRecord, UpperEdgeLineColor) == 12252);
static_assert(offsetof(TConfigRecord, TrayBorderColor) == 12256);
static_assert(offsetof(TConfigRecord, DetailedTrayHint) == 12260);
static_assert(offsetof(TConfigRecord, Padding3) == 12261 && sizeof(TConfigRecord::Padding3) == 3);
inline constexpr std::uint8_t fsNormal = 0;
inline constexpr std::uint8_t fsStayOnTop = 3;

// The one settings record of the run; all bytes 0 until loaded or defaulted.
extern TConfigRecord Config;

// The executable's path without its last four characters, plus ".cfg".
std::string ConfigFileNameFor(std::string_view executablePath);

// Fills every byte with 0, then the defaults of a first run; the window's place
// is the designed one (464, 264) until the first save.
void SetDefaults(TConfigRecord& record);

enum class LoadResult { NoFile, Loaded, Unreadable };
// NoFile: no regular file at path (nothing, a dangling link, a folder, a FIFO,
// a device); record untouched, the caller sets defaults.
// Loaded: the first 12264 bytes of the file are in record, the rest 0.
// Unreadable: a file exists but could not be opened or read; record all 0, and
// the caller must not save over the file this run. Never throws.
LoadResult LoadConfig(const std::string& path, TConfigRecord& record);

// Removes what saves killed part-way left beside the configuration file.
void RemoveInterruptedSaves(const std::string& path);

// The save's refresh: VersionStamp from the caption less the product name and
// its blank, WindowLeft/Top from the window (low 16 bits).
void StampConfig(TConfigRecord& record, std::string_view caption, int windowLeft, int windowTop);

// Writes the whole record. The old file is replaced only by a complete new
// one, and never where it is write-protected or not a regular file. Returns
// false on failure; callers stay silent.
bool WriteConfig(const std::string& path, const TConfigRecord& record);

// The transparency menu offers 25 to 255. A lower stored value (a damaged
// file; 0 would make the window invisible) shows the window at the default
// until the user picks a value; the record keeps what it holds.
inline constexpr std::uint8_t LowestAlphaBlendValue = 25;
inline constexpr std::uint8_t DefaultAlphaBlendValue = 200;
std::uint8_t ShownAlphaBlendValue(const TConfigRecord& record);

} // namespace settings
