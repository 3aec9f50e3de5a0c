#pragma once
// The graphs' look as the settings record and each of its preset slots hold
// it: the same nine fields in both, at their own offsets. Reading and writing
// touch those fields only; every other byte (padding, reserved bytes, a
// slot's name and icon) stays as it is.
#include "common/GraphLook.h"
#include "settings/ConfigRecord.h"

namespace settings {

common::TGraphLook LookOf(const TConfigRecord& record);
common::TGraphLook LookOf(const TPresetRecord& slot);
void SetLook(TConfigRecord& record, const common::TGraphLook& look);
void SetLook(TPresetRecord& slot, const common::TGraphLook& look);

// The six colours of the graph and curve colour entries, by their tags: 0
// graph background, 1 tick marks, 2 low, 3 mid, 4 high, 5 upper edge line.
inline constexpr int GraphColorCount = 6;
inline constexpr common::TColor TConfigRecord::*GraphColorFields[GraphColorCount] = {
    &TConfigRecord::GraphBackColor, &TConfigRecord::TickMarkColor, &TConfigRecord::LowColor,
    &TConfigRecord::MidColor,       &TConfigRecord::HighColor,     &TConfigRecord::UpperEdgeLineColor};

} // namespace settings
