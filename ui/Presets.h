#pragma once
// The presets' pure parts: how a typed name is stored, and the slot icon.
#include "common/GraphLook.h"
#include "graphs/Gradient.h"
#include "platform/Bitmap.h"

#include <string>

namespace ui {

inline constexpr int PresetSlotCount = 10;
// Stored for a character that Latin-1 lacks.
inline constexpr char PresetNameReplacement = '?';

// A typed name (UTF-8) as a slot stores it: its first 32 characters, each
// one byte, Latin-1 where it has the character and the replacement where it
// has not. Read back as Latin-1, a name of Latin-1 characters is as typed.
std::string PresetNameBytes(const std::string& text);

// A slot's 16 x 16 icon: with the gradient on, rows 1..14 in entries 0, 3,
// 7, ..., 45, 49 of `table`, else the low colour; columns 1..14 only. Then a
// one-pixel frame in the graph background colour.
void DrawPresetIcon(platform::TBitmap& icon, const common::TGraphLook& slot, const graphs::TGradientTable& table);

} // namespace ui
