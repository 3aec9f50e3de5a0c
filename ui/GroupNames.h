#pragma once
// How the window and the tray name the four processor groups of a machine
// with more than four processors, shown where cores 0 to 3 would be.
#include "cpu/CpuUsage.h"

#include <QString>

#include <array>
#include <span>

namespace ui {

// "3" for a group of one processor, "0-1" for more; empty names without groups.
std::array<QString, 4> GroupNames(std::span<const cpu::TProcessorGroup> groups);

// The status-bar captions: "Core 0-1" while every name has three characters
// at most, which fits a 54-pixel panel in the panels' bold 11-pixel face;
// else the names alone ("12-15", "192-255"), alike in all four panels.
std::array<QString, 4> GroupCaptions(const std::array<QString, 4>& names);

} // namespace ui
