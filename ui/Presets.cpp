// The ten presets of the graphs' look: save, load, delete and the defaults,
// the slots' names and icons in the three submenus, and the main menu brought
// into line with a settings file just read.
#include "ui/Presets.h"

#include "settings/ConfigRecord.h"
#include "settings/GraphLook.h"
#include "tray/TrayIcons.h"
#include "ui/fmTest.h"

#include <QString>

#include <string>

namespace ui {

namespace {

using platform::TMenuItem;

constexpr std::size_t NameChars = 32;

std::string DefaultPresetName(int slot) {
    return "Preset #" + std::to_string(slot);
}

bool SlotUsed(int slot) {
    return settings::Config.PresetSlots[slot].Name.Text() != DefaultPresetName(slot);
}

// The slot number of a clicked item is its image index.
int SlotOf(const TMenuItem& item) {
    const int slot = item.ImageIndex;
    return slot >= 0 && slot < PresetSlotCount ? slot : -1;
}

} // namespace

std::string PresetNameBytes(const std::string& text) {
    std::string bytes;
    for (const char32_t c : QString::fromStdString(text).toUcs4()) {
        if (bytes.size() == NameChars)
            break;
        bytes += c <= 0xFF ? static_cast<char>(c) : PresetNameReplacement;
    }
    return bytes;
}

void DrawPresetIcon(platform::TBitmap& icon, const common::TGraphLook& slot, const graphs::TGradientTable& table) {
    platform::TCanvas canvas(icon);
    if (slot.GradientOn != 1) {
        canvas.SetBrushColor(slot.LowColor);
        canvas.FillRect({1, 1, 15, 15});
    } else {
        // Rows 1..14 take entries 0, 3, 7, ..., 45, 49 of the table.
        for (int y = 1; y <= 14; ++y) {
            canvas.SetPenColor(table[static_cast<std::size_t>((y - 1) * 49 / 13)]);
            canvas.MoveTo(1, y);
            canvas.LineTo(15, y);
        }
    }
    canvas.SetBrushStyle(platform::TBrushStyle::Clear);
    canvas.SetPenColor(slot.GraphBackColor);
    canvas.Rectangle({0, 0, 16, 16});
}

void TMain::Preset_Save_Click(TMenuItem& item) {
    const int n = SlotOf(item);
    if (n < 0)
        return;
    settings::TPresetRecord& slot = settings::Config.PresetSlots[n];
    const std::string defaultName = DefaultPresetName(n);
    std::string name = QString::fromLatin1(slot.Name.Text()).toStdString();
    for (;;) {
        if (!platform::InputQuery(defaultName, "Please enter a preset name:", name))
            return;
        if (name != defaultName)
            break;
        using platform::TMsgDlgBtn;
        if (platform::MessageDlg("Please use a specific preset name.", platform::TMsgDlgType::Error,
                                 {TMsgDlgBtn::Abort, TMsgDlgBtn::Retry}, TMsgDlgBtn::Retry) != TMsgDlgBtn::Retry)
            return;
    }
    slot.Name.Assign(PresetNameBytes(name));
    settings::SetLook(slot, settings::LookOf(settings::Config));
    RefreshPresetNameOnPopupMenu(static_cast<std::uint8_t>(n));
    GenerateAndStorePresetIcon(static_cast<std::uint8_t>(n));
    LoadPreset->Items()[static_cast<std::size_t>(n)]->SetEnabled(true);
    DeletePreset->Items()[static_cast<std::size_t>(n)]->SetEnabled(true);
}

// The marks of the gradient and style items follow at the menu's next opening.
void TMain::Preset_Load_Click(TMenuItem& item) {
    const int n = SlotOf(item);
    if (n < 0)
        return;
    settings::SetLook(settings::Config, settings::LookOf(settings::Config.PresetSlots[n]));
    RedrawGraphs(true);
    MakeGraphCurveColorIcons();
}

// The defaults of a first run; the slots stay as they are.
void TMain::Preset_Load_Default_Click(TMenuItem&) {
    settings::TConfigRecord defaults;
    settings::SetDefaults(defaults);
    settings::SetLook(settings::Config, settings::LookOf(defaults));
    RedrawGraphs(true);
    MakeGraphCurveColorIcons();
}

// The slot's name and look go; its reserved and padding bytes stay.
void TMain::Preset_Delete_Click(TMenuItem& item) {
    const int n = SlotOf(item);
    if (n < 0)
        return;
    settings::TPresetRecord& slot = settings::Config.PresetSlots[n];
    slot.Name.Assign(DefaultPresetName(n));
    settings::SetLook(slot, common::TGraphLook{});
    LoadPreset->Items()[static_cast<std::size_t>(n)]->SetEnabled(false);
    DeletePreset->Items()[static_cast<std::size_t>(n)]->SetEnabled(false);
    RefreshPresetNameOnPopupMenu(static_cast<std::uint8_t>(n));
    // Every field 0: all black.
    GenerateAndStorePresetIcon(static_cast<std::uint8_t>(n));
}

// Names are single bytes, Latin-1 to the menus.
void TMain::RefreshPresetNameOnPopupMenu(std::uint8_t index) {
    if (index >= PresetSlotCount)
        return;
    const QString caption = QString::fromLatin1(settings::Config.PresetSlots[index].Name.Text());
    for (const TMenuItem* submenu : {LoadPreset, SavePreset, DeletePreset})
        submenu->Items()[index]->SetCaption(caption);
}

// The gradient rows come from the present table, not from the slot's look.
void TMain::GenerateAndStorePresetIcon(std::uint8_t index) {
    if (index >= PresetSlotCount)
        return;
    settings::TPresetRecord& slot = settings::Config.PresetSlots[index];
    DrawPresetIcon(IconGenerator, settings::LookOf(slot), Graphs->GradientTable);
    ImageList_PresetIcons->Replace(index, IconGenerator);
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            slot.Icon[x][y] = IconGenerator.GetPixel(x, y);
}

// After a settings file was read: the slots, the colour swatches, the
// single-icon switch, the grid, the tray colour and the transparency.
void TMain::RestorePopupMenu_Main() {
    for (int n = 0; n < PresetSlotCount; ++n) {
        RefreshPresetNameOnPopupMenu(static_cast<std::uint8_t>(n));
        std::array<common::TColor, 256> colors{};
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y)
                colors[static_cast<std::size_t>(16 * x + y)] = settings::Config.PresetSlots[n].Icon[x][y];
        tray::MakeIcons(colors, IconGenerator);
        ImageList_PresetIcons->Replace(n, IconGenerator);
        if (SlotUsed(n)) {
            LoadPreset->Items()[static_cast<std::size_t>(n)]->SetEnabled(true);
            DeletePreset->Items()[static_cast<std::size_t>(n)]->SetEnabled(true);
        }
    }
    MakeGraphCurveColorIcons();
    if (settings::Config.X4SingleIcon == 1)
        MainItems.X4_On->SetChecked(true);
    else if (settings::Config.X4SingleIcon == 0)
        MainItems.X4_Off->SetChecked(true);
    Graphs->Look = common::DrawnLook(settings::LookOf(settings::Config));
    Graphs->MakeNewGraphs(2);
    RestoreTrayColorItems();
    CheckTransparencyItem();
}

} // namespace ui
