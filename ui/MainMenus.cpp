// The main window's popup menus, built from their tables.
#include "common/Exception.h"
#include "settings/ConfigRecord.h"
#include "settings/GraphLook.h"
#include "ui/MenuTable.h"
#include "ui/Palette.h"
#include "ui/Pictures.h"
#include "ui/Presets.h"
#include "ui/TrayCommands.h"
#include "ui/fmTest.h"

#include <QIcon>
#include <QPixmap>

#include <string>

namespace ui {

using platform::TMenuItem;

// Turns constant tables of rows into the main window's two popup menus and ties their clicks,
// pictures and looked-up items to the window. A row becomes an item here, and its child rows are
// built by the same function, so Presets, Load and Preset #0 nest three deep; a row without a name
// ends early as a separator. BuildMenus fills a menu first and then finds items in it by name, so
// the row names are keys as well as labels for the code. Clicks reach the window through plain
// function pointers stored in the rows.
std::unique_ptr<TMenuItem> MakeMenuItem(const MenuRow& row, TMain& main) {
    if (!row.name)
        return TMenuItem::Separator();
    auto item = std::make_unique<TMenuItem>(QString::fromLatin1(row.name), QString::fromLatin1(row.caption));
    item->Tag = row.tag;
    // A row without a hint leaves the item's Hint as it was constructed. The graph commands
    // compare hints with their own lists of mode names, so the text must arrive unchanged.
    if (row.hint)
        item->Hint = QString::fromLatin1(row.hint);
    item->ImageIndex = row.image;
    item->GroupIndex = row.group;
    // Being a radio item follows from the group alone: group 1 gives a radio item, group 0 a plain
    // one. A row therefore cannot ask for one without the other.
    item->RadioItem = row.group != 0;
    item->SetChecked(row.checked);
    item->SetEnabled(row.enabled);
    // The handler pointer is copied into the closure, so a click does not need the row any more,
    // but `main` is held by reference and must outlive the item. Rows that only open a submenu
    // have no handler and get none here.
    if (row.onClick)
        item->SetOnClick([&main, onClick = row.onClick](TMenuItem& clicked) { onClick(main, clicked); });
    // The recursion ends at rows whose `items` span is empty. Children are added in table order,
    // which is the order shown.
    for (const MenuRow& child : row.items)
        item->Add(MakeMenuItem(child, main));
    return item;
}

// Adds the top-level rows; MakeMenuItem brings in everything below them. The menu takes over each
// item, so later code holds only plain pointers to them.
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
constexpr void (*SetGraphColors)(TMain&, TMenuItem&) = [](TMain& main, TMenuItem& item) { main.Set_GraphColors(item); };
// Set_GraphColors uses the tag as an index into GraphColorFields and ignores a tag outside it,
// while MakeGraphCurveColorIcons draws colour k into image k. Tag and image must therefore stay
// equal, or an entry would show one colour and change another.
constexpr MenuRow GraphColorRows[] = {
    {.name = "Background", .caption = "Background", .tag = 0, .image = 0, .onClick = SetGraphColors},
    {.name = "Tickmarks", .caption = "Tick Marks", .tag = 1, .image = 1, .onClick = SetGraphColors},
};

// The enabled flags fit the items checked at first: a two-colour gradient uses low and high but
// not mid, and the Line style has no upper edge line. EnableCurveColorEntries and
// MarkGradientAndStyle set them anew from the settings.
constexpr MenuRow CurveColorRows[] = {
    {.name = "MI_LowColor", .caption = "Low Color", .tag = 2, .image = 2, .onClick = SetGraphColors},
    {.name = "MI_MidColor", .caption = "Mid Color", .tag = 3, .image = 3, .enabled = false, .onClick = SetGraphColors},
    {.name = "MI_HighColor", .caption = "High Color", .tag = 4, .image = 4, .onClick = SetGraphColors},
    MenuSeparator,
    {.name = "MI_UpperEdgeLine",
     .caption = "Upper Edge Line",
     .tag = 5,
     .image = 5,
     .enabled = false,
     .onClick = SetGraphColors},
};

// The hint names the gradient kind; "Off" has none.
constexpr int GradientGroup = 1;
// A lambda without captures converts to the plain function pointer that MenuRow holds and can be a
// compile-time constant; that is why the window comes in as an argument.
constexpr void (*SetGradientCurve)(TMain&, TMenuItem&) = [](TMain& main, TMenuItem& item) {
    main.Set_GradientCurve(item);
};
// The hints must match GradientHints letter for letter, because the position found there becomes
// GradientMode: "gm3colors" is at index 1 and stores 1. "Off" needs no hint, as its handler then
// only clears GradientOn and keeps the mode.
constexpr MenuRow GradientRows[] = {
    {.name = "Gradient_On2",
     .caption = "On (2 Colors)",
     .hint = "gm2colors",
     .group = GradientGroup,
     .checked = true,
     .onClick = SetGradientCurve},
    {.name = "Gradient_On3",
     .caption = "On (3 Colors)",
     .hint = "gm3colors",
     .group = GradientGroup,
     .onClick = SetGradientCurve},
    {.name = "Gradient_Rainbow",
     .caption = "Rainbow",
     .hint = "gmRainbow",
     .group = GradientGroup,
     .onClick = SetGradientCurve},
    {.name = "Gradient_Off", .caption = "Off", .group = GradientGroup, .onClick = SetGradientCurve},
};

constexpr int CurveStyleGroup = 2;
constexpr void (*SetCurveStyle)(TMain&, TMenuItem&) = [](TMain& main, TMenuItem& item) { main.Set_CurveStyle(item); };
// Set_CurveStyle looks the hint up in CurveHints before it does anything else, so "cmSolidUEL"
// stores 2, and a hint missing from that list would make the click do nothing, not even move the
// check mark.
constexpr MenuRow CurveStyleRows[] = {
    {.name = "CurveStyle_Line",
     .caption = "Line",
     .hint = "cmLine",
     .group = CurveStyleGroup,
     .checked = true,
     .onClick = SetCurveStyle},
    {.name = "CurveStyle_Solid",
     .caption = "Solid",
     .hint = "cmSolid",
     .group = CurveStyleGroup,
     .onClick = SetCurveStyle},
    {.name = "CurveStyle_SolidUEL",
     .caption = "Solid + Upper Edge Line",
     .hint = "cmSolidUEL",
     .group = CurveStyleGroup,
     .onClick = SetCurveStyle},
};

// Slot n's item in each presets submenu shows image n of the presets' icons,
// which is also how its handler finds the slot. Load and Delete stay disabled
// until the slot is used.
using TClick = void (*)(TMain&, TMenuItem&);
// The slot travels in `image`, not in `tag`, which stays 0: SlotRow("LPreset3", "Preset #3", 3,
// ...) yields image 3. Reordering the presets' pictures would thus also change which slot a click
// means.
constexpr MenuRow SlotRow(const char* name, const char* caption, int slot, bool enabled, TClick onClick) {
    return {.name = name, .caption = caption, .image = slot, .enabled = enabled, .onClick = onClick};
}
constexpr TClick LoadClick = [](TMain& main, TMenuItem& item) { main.Preset_Load_Click(item); };
constexpr TClick SaveClick = [](TMain& main, TMenuItem& item) { main.Preset_Save_Click(item); };
constexpr TClick DeleteClick = [](TMain& main, TMenuItem& item) { main.Preset_Delete_Click(item); };

// "Default" uses image 10, right after slots 0 to 9, so its picture must directly follow the
// slots' pictures in the list BuildPresets makes. It starts enabled because it depends on no saved
// slot.
constexpr MenuRow LoadPresetRows[] = {
    SlotRow("LPreset0", "Preset #0", 0, false, LoadClick),
    SlotRow("LPreset1", "Preset #1", 1, false, LoadClick),
    SlotRow("LPreset2", "Preset #2", 2, false, LoadClick),
    SlotRow("LPreset3", "Preset #3", 3, false, LoadClick),
    SlotRow("LPreset4", "Preset #4", 4, false, LoadClick),
    SlotRow("LPreset5", "Preset #5", 5, false, LoadClick),
    SlotRow("LPreset6", "Preset #6", 6, false, LoadClick),
    SlotRow("LPreset7", "Preset #7", 7, false, LoadClick),
    SlotRow("LPreset8", "Preset #8", 8, false, LoadClick),
    SlotRow("LPreset9", "Preset #9", 9, false, LoadClick),
    MenuSeparator, // N2
    {.name = "LDefault",
     .caption = "Default",
     .image = 10,
     .onClick = [](TMain& main, TMenuItem& item) { main.Preset_Load_Default_Click(item); }},
};

// Saving does not need a used slot, so these rows start enabled. The captions repeat across the
// three submenus, but the first letter keeps the names apart, which matters because lookups search
// the whole menu by name.
constexpr MenuRow SavePresetRows[] = {
    SlotRow("SPreset0", "Preset #0", 0, true, SaveClick), SlotRow("SPreset1", "Preset #1", 1, true, SaveClick),
    SlotRow("SPreset2", "Preset #2", 2, true, SaveClick), SlotRow("SPreset3", "Preset #3", 3, true, SaveClick),
    SlotRow("SPreset4", "Preset #4", 4, true, SaveClick), SlotRow("SPreset5", "Preset #5", 5, true, SaveClick),
    SlotRow("SPreset6", "Preset #6", 6, true, SaveClick), SlotRow("SPreset7", "Preset #7", 7, true, SaveClick),
    SlotRow("SPreset8", "Preset #8", 8, true, SaveClick), SlotRow("SPreset9", "Preset #9", 9, true, SaveClick),
};

constexpr MenuRow DeletePresetRows[] = {
    SlotRow("DPreset0", "Preset #0", 0, false, DeleteClick), SlotRow("DPreset1", "Preset #1", 1, false, DeleteClick),
    SlotRow("DPreset2", "Preset #2", 2, false, DeleteClick), SlotRow("DPreset3", "Preset #3", 3, false, DeleteClick),
    SlotRow("DPreset4", "Preset #4", 4, false, DeleteClick), SlotRow("DPreset5", "Preset #5", 5, false, DeleteClick),
    SlotRow("DPreset6", "Preset #6", 6, false, DeleteClick), SlotRow("DPreset7", "Preset #7", 7, false, DeleteClick),
    SlotRow("DPreset8", "Preset #8", 8, false, DeleteClick), SlotRow("DPreset9", "Preset #9", 9, false, DeleteClick),
};

// Images index the main menu's list: save 6, load 7, delete 8.
constexpr MenuRow PresetRows[] = {
    {.name = "LoadPreset", .caption = "Load", .image = 7, .items = LoadPresetRows},
    {.name = "SavePreset", .caption = "Save", .image = 6, .items = SavePresetRows},
    {.name = "DeletePreset", .caption = "Delete", .image = 8, .items = DeletePresetRows},
};

// The tag is the window's opacity, 0 (invisible) to 255 (opaque).
constexpr int TransparencyGroup = 5;
constexpr void (*SetAlphaBlend)(TMain&, TMenuItem&) = [](TMain& main, TMenuItem& item) { main.Set_AlphaBlend(item); };
// The caption gives transparency, the tag its opposite: 30 % leaves 70 % of 255, which is 178.5,
// stored as 178. Not each tag follows from its caption this way, 20 % carrying 200, so opacity
// must be read from the tag and not worked out from the text.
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
    {.name = "Presets", .caption = "Presets", .image = 2, .items = PresetRows},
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

// The item of that name, anywhere in the menu; a name the table lacks is a
// fault of the program, found at the start.
platform::TMenuItem* Required(const platform::TPopupMenu& menu, const char* name) {
    // The pointer returned belongs to the menu and is good only as long as the menu keeps the
    // item.
    platform::TMenuItem* item = menu.Find(QLatin1String(name));
    if (!item)
        throw common::Exception(std::string("The menu has no item ") + name);
    return item;
}

} // namespace

// Keeps the order of the images, since the rows refer to icons by position. QPixmap needs a
// running GUI application, so this cannot be called before one exists.
std::vector<QIcon> TMain::Icons(const std::vector<QImage>& images) {
    std::vector<QIcon> icons;
    for (const QImage& image : images)
        icons.emplace_back(QPixmap::fromImage(image));
    return icons;
}

void TMain::BuildMenus() {
    PopupMenu_Main = std::make_unique<platform::TPopupMenu>();
    PopupMenu_Main->SetColors(MenuColors(palette::MainMenuFont, palette::MainMenuDisabledFont));
    // The rows must be in the menu before the first Required call below, which throws for an item
    // it cannot find.
    AddMenuRows(*PopupMenu_Main, MainMenuRows, *this);
    PopupMenu_Main->SetImages(Icons(MainMenuIcons(false)));
    X4singleicon = Required(*PopupMenu_Main, "X4singleicon");
// One word serves as both the field of MainItems and the row name to search for, so a row and its
// field must be renamed together. Designated initialisers must also follow the order in which the
// fields are declared.
#define QUELLIX_ITEM(name) .name = Required(*PopupMenu_Main, #name)
    MainItems = {QUELLIX_ITEM(Gradientgraphcurve),
                 QUELLIX_ITEM(Gradient_Off),
                 QUELLIX_ITEM(Gradient_On2),
                 QUELLIX_ITEM(Gradient_On3),
                 QUELLIX_ITEM(Gradient_Rainbow),
                 QUELLIX_ITEM(MI_LowColor),
                 QUELLIX_ITEM(MI_MidColor),
                 QUELLIX_ITEM(MI_HighColor),
                 QUELLIX_ITEM(CurveStyle),
                 QUELLIX_ITEM(MI_UpperEdgeLine),
                 QUELLIX_ITEM(X4_On),
                 QUELLIX_ITEM(X4_Off),
                 QUELLIX_ITEM(Transparency)};
#undef QUELLIX_ITEM
    // The colour submenus show swatches of their colours, at first the defaults.
    settings::TConfigRecord defaults;
    settings::SetDefaults(defaults);
    // The list gets its full count of empty entries first, because MakeGraphCurveColorIcons
    // replaces entries by index and adds none.
    ImageList_GrCuColor =
        std::make_unique<platform::TMenuImageList>(std::vector<QImage>(settings::GraphColorCount, QImage()));
    MakeGraphCurveColorIcons(defaults);
    // Both submenus share one list: the graph colours use images 0 and 1, the curve colours 2 to
    // 5. They get a plain pointer while the window owns the list, so later swatches must be
    // replaced inside it rather than in a new list.
    for (const char* name : {"GraphColors", "CurveColors"})
        Required(*PopupMenu_Main, name)->SetSubMenuImages(ImageList_GrCuColor.get());
    // Both steps run once the main menu is complete; BuildPresets looks up its submenus there.
    BuildTrayCommands();
    BuildPresets();

    PopupMenu_Tray = std::make_unique<platform::TPopupMenu>();
    PopupMenu_Tray->SetColors(MenuColors(palette::TrayMenuFont, palette::TrayMenuDisabledFont));
    AddMenuRows(*PopupMenu_Tray, TrayMenuRows, *this);
    PopupMenu_Tray->SetImages(Icons(TrayMenuIcons()));
    ShowTool = Required(*PopupMenu_Tray, "ShowTool");

    // The two tray entries share one menu that the window owns, and a double click does the same
    // as "Unhide Tool".
    for (platform::TSysTray* entry : {&TrayIcons.Tray, &TrayIcons.Tray1}) {
        entry->SetPopupMenu(PopupMenu_Tray.get());
        entry->SetOnDblClick([this] { ShowToolClick(); });
    }
}

// The slots' icons are black until a slot is used or a file is read;
// "Default" shows the icon of the default look.
void TMain::BuildPresets() {
    LoadPreset = Required(*PopupMenu_Main, "LoadPreset");
    SavePreset = Required(*PopupMenu_Main, "SavePreset");
    DeletePreset = Required(*PopupMenu_Main, "DeletePreset");
    settings::TConfigRecord defaults;
    settings::SetDefaults(defaults);
    const common::TGraphLook look = settings::LookOf(defaults);
    graphs::TGradientTable table{};
    // The table has to be filled before DrawPresetIcon, which takes its gradient colours from it.
    graphs::Fill_GradientColors(table, look.GradientMode, look.LowColor, look.MidColor, look.HighColor);
    platform::TBitmap defaultIcon(16, 16, common::clBlack);
    DrawPresetIcon(defaultIcon, look, table);
    std::vector<QImage> icons(PresetSlotCount, platform::TBitmap(16, 16, common::clBlack).Image());
    // Appended after PresetSlotCount black icons, this one lands at index PresetSlotCount, which
    // must equal the image number in the "LDefault" row.
    icons.push_back(defaultIcon.Image());
    ImageList_PresetIcons = std::make_unique<platform::TMenuImageList>(icons);
    // Load, Save and Delete share one list, so slot n has the same picture in all three.
    for (platform::TMenuItem* submenu : {LoadPreset, SavePreset, DeletePreset})
        submenu->SetSubMenuImages(ImageList_PresetIcons.get());
    Required(*PopupMenu_Main, "LDefault")->SetDefault(true);
}

} // namespace ui
