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

} // namespace settings
