// The graphs' look read from and written into the settings record and its
// preset slots, checked against the file's offsets: every field lands in its
// own bytes, and no other byte of the record changes.
#include "settings/GraphLook.h"
#include "tests/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

using namespace settings_test;
using common::TGraphLook;
using settings::TConfigRecord;

// Nine values that differ from each other in every byte.
const TGraphLook Look{0x00A1B2C3, 0x00A4B5C6, 0x00A7B8C9, 0x00AABBCC, 0x00ADBECF, 0x00B0C1D2, 0xD3, 0xD4, 0xD5};

// Each field of Look, where the record and a slot keep it.
const struct Field {
    const char* name;
    std::size_t recordOffset;
    std::size_t slotOffset; // within the slot
    std::size_t size;
    std::uint32_t value;
} Fields[] = {
    {"GraphBackColor", 16, 1060, 4, Look.GraphBackColor},
    {"TickMarkColor", 20, 1064, 4, Look.TickMarkColor},
    {"LowColor", 28, 1068, 4, Look.LowColor},
    {"MidColor", 32, 1072, 4, Look.MidColor},
    {"HighColor", 36, 1076, 4, Look.HighColor},
    {"UpperEdgeLineColor", 12252, 1084, 4, Look.UpperEdgeLineColor},
    {"GradientOn", 41, 1080, 1, Look.GradientOn},
    {"GradientMode", 43, 1081, 1, Look.GradientMode},
    {"CurveMode", 12249, 1082, 1, Look.CurveMode},
};

constexpr std::size_t SlotOffset(int slot) {
    return 44 + settings::PresetRecordSize * static_cast<std::size_t>(slot);
}

// `bytes` with Look's fields put at `base` plus each field's offset.
Bytes WithLook(Bytes bytes, std::size_t base, bool slot) {
    for (const Field& field : Fields)
        for (std::size_t i = 0; i < field.size; ++i)
            bytes.at(base + (slot ? field.slotOffset : field.recordOffset) + i) =
                static_cast<std::uint8_t>(field.value >> (8 * i));
    return bytes;
}

TEST(GraphLook, RecordRoundTripsEveryFieldAndKeepsEveryOtherByte) {
    TConfigRecord record = PatternRecord(3);
    const Bytes before = BytesOf(record);
    const TGraphLook slotLook = settings::LookOf(record.PresetSlots[0]);

    settings::SetLook(record, Look);
    EXPECT_EQ(BytesOf(record), WithLook(before, 0, false));
    EXPECT_EQ(settings::LookOf(record), Look);
    EXPECT_EQ(settings::LookOf(record.PresetSlots[0]), slotLook) << "the record's look is not a slot's";
}

// A slot's look comes from that slot alone: the record's own fields, the
// other slots and the slot's name, icon, padding and reserved bytes stay.
TEST(GraphLook, PresetSlotRoundTripsEveryFieldAndKeepsEveryOtherByte) {
    for (const int slot : {0, 4, 9}) {
        TConfigRecord record = PatternRecord(static_cast<unsigned>(5 + slot));
        const Bytes before = BytesOf(record);
        const TGraphLook recordLook = settings::LookOf(record);

        settings::SetLook(record.PresetSlots[slot], Look);
        EXPECT_EQ(BytesOf(record), WithLook(before, SlotOffset(slot), true)) << "slot " << slot;
        EXPECT_EQ(settings::LookOf(record.PresetSlots[slot]), Look) << "slot " << slot;
        EXPECT_EQ(settings::LookOf(record), recordLook) << "slot " << slot;
    }
}

} // namespace
