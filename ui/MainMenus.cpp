// The main window's popup menus, built from their tables.
#include "ui/MenuTable.h"
#include "ui/Palette.h"
#include "ui/Pictures.h"
#include "ui/TrayCommands.h"
#include "ui/fmTest.h"

#include <QIcon>
#include <QPixmap>

namespace ui {

using platform::TMenuItem;

std::unique_ptr<TMenuItem> MakeMenuItem(const MenuRow& row, TMain& main) {
    if (!row.name)
        return TMenuItem::Separator();
    auto item = std::make_unique<TMenuItem>(QString::fromLatin1(row.name), QString::fromLatin1(row.caption));
    item->Tag = row.tag;
    if (row.hint)
        item->Hint = QString::fromLatin1(row.hint);
    item->ImageIndex = row.image;
    item->GroupIndex = row.group;
    item->RadioItem = row.group != 0;
    if (row.onClick)
        item->SetOnClick([&main, onClick = row.onClick](TMenuItem& clicked) { onClick(main, clicked); });
    for (const MenuRow& child : row.items)
        item->Add(MakeMenuItem(child, main));
    return item;
}

void AddMenuRows(platform::TPopupMenu& menu, std::span<const MenuRow> rows, TMain& main) {
    for (const MenuRow& row : rows)
        menu.Add(MakeMenuItem(row, main));
}

namespace {

// Both popup menus wear the window's blues; only their text colours differ.
platform::TMenuColors MenuColors(common::TColor font, common::TColor disabledFont) {
    platform::TMenuColors colors;
    colors.SeparatorBackground = palette::MenuSeparatorBack;
    colors.SeparatorLine = palette::MenuSeparatorLine;
    colors.ItemBackground = palette::MenuItemBack;
    colors.SelectedItem = palette::MenuSelectedItem;
    colors.GradientStart = palette::MenuGradientStart;
    colors.GradientEnd = palette::MenuGradientEnd;
    colors.FontColor = font;
    colors.DisabledFontColor = disabledFont;
    return colors;
}

// The menus' tables, one per menu and submenu; a click goes to the window's
// handler of that name.

// Images index the list of MainMenuIcons.
constexpr MenuRow MainMenuRows[] = {
    {.name = "Trayiconcolor", .caption = "Tray Icon Color", .image = 0, .items = TrayColorRows},
    MenuSeparator,
    MenuSeparator,
    {.name = "GraphColors", .caption = "Graph Colors"},
    {.name = "CurveColors", .caption = "Curve Colors"},
    {.name = "Gradientgraphcurve", .caption = "Color Gradient", .image = 1},
    {.name = "CurveStyle", .caption = "Drawing Style", .image = 3},
    MenuSeparator,
    {.name = "Presets", .caption = "Presets", .image = 2},
    MenuSeparator,
    MenuSeparator,
    {.name = "X4singleicon", .caption = "Quad Core Single Icon", .image = 4, .items = SingleIconRows},
    {.name = "Transparency", .caption = "Transparency", .image = 5},
};

// Images index the list of TrayMenuIcons.
constexpr MenuRow TrayMenuRows[] = {
    {.name = "ShowTool",
     .caption = "Unhide Tool",
     .image = 0,
     .onClick = [](TMain& main, TMenuItem&) { main.ShowToolClick(); }},
    MenuSeparator,
    {.name = "Exit1", .caption = "Exit", .image = 1, .onClick = [](TMain& main, TMenuItem&) { main.ExitClick(); }},
};

} // namespace

std::vector<QIcon> TMain::Icons(const std::vector<QImage>& images) {
    std::vector<QIcon> icons;
    for (const QImage& image : images)
        icons.emplace_back(QPixmap::fromImage(image));
    return icons;
}

void TMain::BuildMenus() {
    PopupMenu_Main = std::make_unique<platform::TPopupMenu>();
    PopupMenu_Main->SetColors(MenuColors(palette::MainMenuFont, palette::MainMenuDisabledFont));
    AddMenuRows(*PopupMenu_Main, MainMenuRows, *this);
    PopupMenu_Main->SetImages(Icons(MainMenuIcons(false)));
    X4singleicon = PopupMenu_Main->Find(QStringLiteral("X4singleicon"));
    BuildTrayCommands();

    PopupMenu_Tray = std::make_unique<platform::TPopupMenu>();
    PopupMenu_Tray->SetColors(MenuColors(palette::TrayMenuFont, palette::TrayMenuDisabledFont));
    AddMenuRows(*PopupMenu_Tray, TrayMenuRows, *this);
    PopupMenu_Tray->SetImages(Icons(TrayMenuIcons()));
    ShowTool = PopupMenu_Tray->Find(QStringLiteral("ShowTool"));

    for (platform::TSysTray* entry : {&TrayIcons.Tray, &TrayIcons.Tray1}) {
        entry->SetPopupMenu(PopupMenu_Tray.get());
        entry->SetOnDblClick([this] { ShowToolClick(); });
    }
}

} // namespace ui
