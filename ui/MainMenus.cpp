// The main window's popup menus, built from their tables.
#include "settings/ConfigRecord.h"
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
    item->SetChecked(row.checked);
    item->SetEnabled(row.enabled);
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

// The colour entries carry the slot of their colour in the tag (0 graph
// background, 1 tick marks, 2 low, 3 mid, 4 high, 5 upper edge line) and show
// its swatch, image `tag` of the colour submenus' own list.
constexpr MenuRow GraphColorRows[] = {
    {.name = "Background", .caption = "Background", .tag = 0, .image = 0},
    {.name = "Tickmarks", .caption = "Tick Marks", .tag = 1, .image = 1},
};

constexpr MenuRow CurveColorRows[] = {
    {.name = "MI_LowColor", .caption = "Low Color", .tag = 2, .image = 2},
    {.name = "MI_MidColor", .caption = "Mid Color", .tag = 3, .image = 3, .enabled = false},
    {.name = "MI_HighColor", .caption = "High Color", .tag = 4, .image = 4},
    MenuSeparator,
    {.name = "MI_UpperEdgeLine", .caption = "Upper Edge Line", .tag = 5, .image = 5, .enabled = false},
};

// The hint names the gradient kind; "Off" has none.
constexpr int GradientGroup = 1;
constexpr MenuRow GradientRows[] = {
    {.name = "Gradient_On2", .caption = "On (2 Colors)", .hint = "gm2colors", .group = GradientGroup, .checked = true},
    {.name = "Gradient_On3", .caption = "On (3 Colors)", .hint = "gm3colors", .group = GradientGroup},
    {.name = "Gradient_Rainbow", .caption = "Rainbow", .hint = "gmRainbow", .group = GradientGroup},
    {.name = "Gradient_Off", .caption = "Off", .group = GradientGroup},
};

constexpr int CurveStyleGroup = 2;
constexpr MenuRow CurveStyleRows[] = {
    {.name = "CurveStyle_Line", .caption = "Line", .hint = "cmLine", .group = CurveStyleGroup, .checked = true},
    {.name = "CurveStyle_Solid", .caption = "Solid", .hint = "cmSolid", .group = CurveStyleGroup},
    {.name = "CurveStyle_SolidUEL",
     .caption = "Solid + Upper Edge Line",
     .hint = "cmSolidUEL",
     .group = CurveStyleGroup},
};

// The tag is the window's opacity, 0 (invisible) to 255 (opaque).
constexpr int TransparencyGroup = 5;
constexpr void (*SetAlphaBlend)(TMain&, TMenuItem&) = [](TMain& main, TMenuItem& item) { main.Set_AlphaBlend(item); };
constexpr MenuRow TransparencyRows[] = {
    {.name = "T0", .caption = "  0 %", .tag = 255, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T10", .caption = "10 %", .tag = 229, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T15", .caption = "15 %", .tag = 217, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T20",
     .caption = "20 %",
     .tag = 200,
     .group = TransparencyGroup,
     .checked = true,
     .onClick = SetAlphaBlend},
    {.name = "T30", .caption = "30 %", .tag = 178, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T40", .caption = "40 %", .tag = 153, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T50", .caption = "50 %", .tag = 127, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T60", .caption = "60 %", .tag = 102, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T70", .caption = "70 %", .tag = 76, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T80", .caption = "80 %", .tag = 51, .group = TransparencyGroup, .onClick = SetAlphaBlend},
    {.name = "T90", .caption = "90 %", .tag = 25, .group = TransparencyGroup, .onClick = SetAlphaBlend},
};

// Images index the list of MainMenuIcons.
constexpr MenuRow MainMenuRows[] = {
    {.name = "Trayiconcolor", .caption = "Tray Icon Color", .image = 0, .items = TrayColorRows},
    MenuSeparator,
    MenuSeparator,
    {.name = "GraphColors", .caption = "Graph Colors", .items = GraphColorRows},
    {.name = "CurveColors", .caption = "Curve Colors", .items = CurveColorRows},
    {.name = "Gradientgraphcurve", .caption = "Color Gradient", .image = 1, .items = GradientRows},
    {.name = "CurveStyle", .caption = "Drawing Style", .image = 3, .items = CurveStyleRows},
    MenuSeparator,
    {.name = "Presets", .caption = "Presets", .image = 2},
    MenuSeparator,
    MenuSeparator,
    {.name = "X4singleicon", .caption = "Quad Core Single Icon", .image = 4, .items = SingleIconRows},
    {.name = "Transparency", .caption = "Transparency", .image = 5, .items = TransparencyRows},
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
    // The colour submenus show swatches of their colours, at first the defaults.
    settings::TConfigRecord defaults;
    settings::SetDefaults(defaults);
    std::vector<QImage> swatches;
    for (const common::TColor color : {defaults.GraphBackColor, defaults.TickMarkColor, defaults.LowColor,
                                       defaults.MidColor, defaults.HighColor, defaults.UpperEdgeLineColor})
        swatches.push_back(ColorSwatch(color));
    ImageList_GrCuColor = std::make_unique<platform::TMenuImageList>(swatches);
    for (const char* name : {"GraphColors", "CurveColors"})
        PopupMenu_Main->Find(QString::fromLatin1(name))->SetSubMenuImages(ImageList_GrCuColor.get());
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
