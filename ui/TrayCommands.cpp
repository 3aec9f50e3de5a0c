// The commands of the tray's look: bar colour, frame colour, the
// four-processor layout and the detailed tooltip.
#include "ui/TrayCommands.h"

#include "common/ColorNames.h"
#include "common/hfunc.h"
#include "platform/Dialogs.h"
#include "settings/ConfigRecord.h"
#include "tray/TrayColors.h"

namespace ui {

namespace {

using platform::TMenuItem;

// The dialog's options as stored, which it has again after every use; and
// those it has while the frame colour is chosen (solid colours only, no
// custom colours).
const platform::TColorDialogOptions StoredDialogOptions{platform::cdFullOpen, platform::cdShowHelp,
                                                        platform::cdAnyColor};
const platform::TColorDialogOptions BorderDialogOptions{platform::cdPreventFullOpen, platform::cdShowHelp,
                                                        platform::cdSolidColor};

// The colour dialog's sixteen custom colours as stored ($BBGGRR).
const char* const StoredCustomColors[platform::TColorDialog::CustomColorCount] = {
    "ColorA=00FF00", "ColorB=FF0000", "ColorC=FFFF00", "ColorD=0000FF", "ColorE=FF00FF", "ColorF=00FFFF",
    "ColorG=C0C0C0", "ColorH=FFFFFF", "ColorI=008000", "ColorJ=800000", "ColorK=808000", "ColorL=000080",
    "ColorM=800080", "ColorN=008080", "ColorO=808080", "ColorP=000000"};

// A figure text "12.5 %" becomes "12.5% ": percent signs and blanks swap
// places through a marker (which, already in the text, becomes a blank).
QString SwapBlanksAndPercents(const QString& text) {
    constexpr char Marker = 64;
    std::string swapped = common::ReplaceChar(text.toStdString(), '%', Marker);
    swapped = common::ReplaceChar(swapped, ' ', '%');
    swapped = common::ReplaceChar(swapped, Marker, ' ');
    return QString::fromStdString(swapped);
}

} // namespace

QString DetailedTrayHintText(const std::array<QString, 8>& panels, const QString& clock) {
    QString current, average;
    for (int i = 0; i < 4; ++i) {
        average += panels[static_cast<std::size_t>(i)];
        current += panels[static_cast<std::size_t>(i + 4)];
    }
    return QStringLiteral("C ") + SwapBlanksAndPercents(current) + QStringLiteral("\r\nA ") +
           SwapBlanksAndPercents(average) + QStringLiteral("\r\n") + clock.left(4) + QStringLiteral("Mhz");
}

void TMain::BuildTrayCommands() {
    Trayiconcolor = PopupMenu_Main->Find(QStringLiteral("Trayiconcolor"));
    for (const platform::TBitmap& swatch : tray::TrayColorSwatches())
        ImageList_TrayColor.Add(swatch.Image());
    Trayiconcolor->SetSubMenuImages(&ImageList_TrayColor);
    PopupMenu_Main->Find(QStringLiteral("Aqua1"))->SetDefault(true);
    MainItems.X4_Off->SetChecked(true);

    ColorDialog.Options = StoredDialogOptions;
    ColorDialog.CustomColors.assign(std::begin(StoredCustomColors), std::end(StoredCustomColors));

    TrayIcons.Tray.SetOnMouseMove([this] { TrayMouseMove(); });
}

// A colour without a name matches no item: none is marked.
void TMain::RestoreTrayColorItems() {
    const QString name = QString::fromLatin1(common::ColorName(settings::Config.TrayColor)).toLower();
    for (const std::unique_ptr<TMenuItem>& item : Trayiconcolor->Items()) {
        const bool chosen = !name.isEmpty() && item->Hint == name;
        item->ImageIndex = chosen ? item->Tag + 1 : item->Tag;
        if (chosen)
            item->SetDefault(true);
    }
}

void TMain::Set_TrayColor(TMenuItem& item) {
    for (const std::unique_ptr<TMenuItem>& each : Trayiconcolor->Items())
        each->ImageIndex = each->Tag;
    item.ImageIndex = item.Tag + 1;
    // The hints are fixed names of the table: the conversion cannot fail.
    if (const std::optional<common::TColor> color = common::ColorFromName(item.Hint.toStdString()))
        settings::Config.TrayColor = *color;
    item.SetDefault(true);
    // The bars take it from the next tick on.
    const tray::BarColors colors{settings::Config.TrayColor, settings::Config.TrayBackColor};
    Sampling->Post([painter = TrayPainter.get(), colors] { painter->SetBarColors(colors); });
}

void TMain::CLick_TrayBorderColor(TMenuItem&) {
    common::TColor& border = settings::Config.TrayBorderColor;
    ColorDialog.Color = border;
    ColorDialog.Options = BorderDialogOptions;
    if (ColorDialog.Execute()) {
        Set_TrayBorderColor(border, ColorDialog.Color);
        border = ColorDialog.Color;
    }
    ColorDialog.Options = StoredDialogOptions;
}

void TMain::Set_TrayBorderColor(common::TColor oldColor, common::TColor newColor) {
    // The bitmaps are the sampler thread's: it recolours them before its next
    // tick, which then sends the icons with the new frame.
    Sampling->Post([tray = &TrayIcons, oldColor, newColor] { tray->ReplaceFrameColor(oldColor, newColor); });
    platform::TCanvas canvas(IconGenerator);
    canvas.SetBrushColor(newColor);
    canvas.FillRect({1, 1, 15, 15});
    ImageList_TrayColor.Replace(tray::BorderSwatch, IconGenerator);
}

void TMain::Set_X4SingleIcon(TMenuItem& item) {
    item.SetChecked(true);
    if (Graph[3]->isHidden()) {
        platform::MessageDlg("No Quad Core CPU detected!", platform::TMsgDlgType::Error, {platform::TMsgDlgBtn::OK});
        return;
    }
    const bool single = MainItems.X4_On->Checked();
    settings::Config.X4SingleIcon = single ? 1 : 0;
    // The four-processor layouts: the hints and Tray1 now, the other tick
    // (bars and icons) from the next one on.
    const common::TLayout* layout = common::LayoutFor(4, settings::Config.X4SingleIcon);
    TrayIcons.ShowEntries(layout);
    Sampling->Start(*layout);
}

void TMain::TrayMouseMove() {
    if (settings::Config.DetailedTrayHint == 1)
        ShowDetailedTrayHint();
}

void TMain::DetailedTrayHintChanged() {
    TrayPainter->SetDetailedHint(settings::Config.DetailedTrayHint == 1);
}

// The window's panels are not kept up to date while it is hidden: the
// figures come from the last tick, formatted as the panels show them.
void TMain::ShowDetailedTrayHint() {
    const monitor::TPublishedTick last = Sampling->LastTick();
    TrayIcons.Tray.SetHint(DetailedTrayHintText(TickView->CoreTexts(last.Layout, last.State), ClockText()));
}

} // namespace ui
