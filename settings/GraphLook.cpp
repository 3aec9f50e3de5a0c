#include "settings/GraphLook.h"

namespace settings {

namespace {

// The nine fields, each with its place in the look: the one list that both
// records and both directions use. `copy(field, lookField)` runs per field.
template <class Record, class Look, class Copy> void EachLookField(Record& record, Look& look, Copy copy) {
    copy(record.GraphBackColor, look.GraphBackColor);
    copy(record.TickMarkColor, look.TickMarkColor);
    copy(record.LowColor, look.LowColor);
    copy(record.MidColor, look.MidColor);
    copy(record.HighColor, look.HighColor);
    copy(record.UpperEdgeLineColor, look.UpperEdgeLineColor);
    copy(record.GradientOn, look.GradientOn);
    copy(record.GradientMode, look.GradientMode);
    copy(record.CurveMode, look.CurveMode);
}

template <class Record> common::TGraphLook Read(const Record& record) {
    common::TGraphLook look;
    EachLookField(record, look, [](const auto& field, auto& lookField) { lookField = field; });
    return look;
}

template <class Record> void Write(Record& record, const common::TGraphLook& look) {
    EachLookField(record, look, [](auto& field, const auto& lookField) { field = lookField; });
}

} // namespace

common::TGraphLook LookOf(const TConfigRecord& record) {
    return Read(record);
}

common::TGraphLook LookOf(const TPresetRecord& slot) {
    return Read(slot);
}

void SetLook(TConfigRecord& record, const common::TGraphLook& look) {
    Write(record, look);
}

void SetLook(TPresetRecord& slot, const common::TGraphLook& look) {
    Write(slot, look);
}

} // namespace settings
