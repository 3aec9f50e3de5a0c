#pragma once
// Menus as tables: one row per item, in the order shown. A row without a name
// is a separator; a row with rows of its own opens a submenu.
#include "platform/Menus.h"

#include <memory>
#include <span>

namespace ui {

class TMain;

struct MenuRow {
    const char* name = nullptr;
    const char* caption = nullptr;
    int tag = 0;
    const char* hint = nullptr;
    int image = -1; // index into the menu's image list; -1 none
    int group = 0;  // radio group; 0 for an item that is no radio item
    bool checked = false;
    bool enabled = true;
    void (*onClick)(TMain&, platform::TMenuItem&) = nullptr;
    std::span<const MenuRow> items{};
};

inline constexpr MenuRow MenuSeparator{};

// The item of one row, with its submenu; clicks go to `main`.
std::unique_ptr<platform::TMenuItem> MakeMenuItem(const MenuRow& row, TMain& main);
void AddMenuRows(platform::TPopupMenu& menu, std::span<const MenuRow> rows, TMain& main);

} // namespace ui
