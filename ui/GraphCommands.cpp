// The commands of the graphs' look: the six colours, the gradient and the
// drawing style, the rule that enables the curve colour entries, and the
// swatches of the colour entries.
#include "settings/ConfigRecord.h"
#include "settings/GraphLook.h"
#include "ui/fmTest.h"

#include <array>
#include <memory>
#include <optional>

namespace ui {

namespace {

using platform::TMenuItem;

// The values the hints name, in order: GradientMode 0..2, CurveMode 0..2.
constexpr std::array<const char*, 3> GradientHints{"gm2colors", "gm3colors", "gmRainbow"};
constexpr std::array<const char*, 3> CurveHints{"cmLine", "cmSolid", "cmSolidUEL"};

std::optional<std::uint8_t> HintValue(const QString& hint, const std::array<const char*, 3>& hints) {
    for (std::size_t i = 0; i < hints.size(); ++i)
        if (hint == QLatin1String(hints[i]))
            return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

// The gradient recolours every pixel of exactly LowColor: a background or
// tick colour equal to it would be recoloured too. Rainbow is left out.
const char* GraphColorWarning(int tag, common::TColor color, const settings::TConfigRecord& config) {
    if (common::DrawnLook(settings::LookOf(config)).GradientMode == common::gmRainbow)
        return nullptr;
    if ((tag == 0 || tag == 1) && color == config.LowColor)
        return "Please don't use a color which belongs to the curve (Low Color).";
    if (tag == 2 && (color == config.GraphBackColor || color == config.TickMarkColor))
        return "Please don't use a color which belongs to the graph.";
    return nullptr;
}

} // namespace

void TMain::Set_GraphColors(TMenuItem& item) {
    if (item.Tag < 0 || item.Tag >= settings::GraphColorCount)
        return;
    common::TColor& setting = settings::Config.*settings::GraphColorFields[item.Tag];
    ColorDialog.Color = setting;
    // Retry opens the dialog again on the refused colour.
    for (;;) {
        if (!ColorDialog.Execute())
            return;
        const char* warning = GraphColorWarning(item.Tag, ColorDialog.Color, settings::Config);
        if (!warning)
            break;
        using platform::TMsgDlgBtn;
        if (platform::MessageDlg(warning, platform::TMsgDlgType::Error, {TMsgDlgBtn::Abort, TMsgDlgBtn::Retry},
                                 TMsgDlgBtn::Retry) != TMsgDlgBtn::Retry)
            return;
    }
    setting = ColorDialog.Color;
    MakeGraphCurveColorIcons();
    RedrawGraphs(true);
}

void TMain::Set_GradientCurve(TMenuItem& item) {
    item.SetChecked(true);
    settings::TConfigRecord& config = settings::Config;
    const bool on =
        MainItems.Gradient_On2->Checked() || MainItems.Gradient_On3->Checked() || MainItems.Gradient_Rainbow->Checked();
    config.GradientOn = on ? 1 : 0;
    // "Off" keeps the kind for the next "On".
    if (on)
        if (const std::optional<std::uint8_t> mode = HintValue(item.Hint, GradientHints))
            config.GradientMode = *mode;
    EnableCurveColorEntries();
    // The curves are drawn again over the grid as it is.
    RedrawGraphs(false);
}

void TMain::Set_CurveStyle(TMenuItem& item) {
    const std::optional<std::uint8_t> mode = HintValue(item.Hint, CurveHints);
    if (!mode)
        return;
    item.SetChecked(true);
    settings::Config.CurveMode = *mode;
    RedrawGraphs(true);
}

// Low on, mid and high off; with the gradient on, high for two and three
// colours, mid for three, and nothing for the rainbow, which has no colours
// of its own.
void TMain::EnableCurveColorEntries() {
    const common::TGraphLook look = common::DrawnLook(settings::LookOf(settings::Config));
    const bool on = look.GradientOn == 1;
    const auto mode = look.GradientMode;
    MainItems.MI_LowColor->SetEnabled(!on || mode != common::gmRainbow);
    MainItems.MI_MidColor->SetEnabled(on && mode == common::gm3colors);
    MainItems.MI_HighColor->SetEnabled(on && mode != common::gmRainbow);
}

// The items whose hints name the drawn modes are marked ("Off" instead while
// the gradient is off, as only 1 draws one); the curve colour entries follow,
// and "Upper Edge Line" is enabled with "Solid + Upper Edge Line". A damaged
// file's mode above the last marks the last, as it is drawn.
void TMain::MarkGradientAndStyle() {
    const common::TGraphLook look = common::DrawnLook(settings::LookOf(settings::Config));
    const auto markHint = [](const TMenuItem* submenu, const char* hint) {
        for (const std::unique_ptr<TMenuItem>& item : submenu->Items())
            if (item->Hint == QLatin1String(hint))
                item->SetChecked(true);
    };
    markHint(MainItems.Gradientgraphcurve, GradientHints[look.GradientMode]);
    if (look.GradientOn != 1)
        MainItems.Gradient_Off->SetChecked(true);
    EnableCurveColorEntries();
    markHint(MainItems.CurveStyle, CurveHints[look.CurveMode]);
    MainItems.MI_UpperEdgeLine->SetEnabled(look.CurveMode == common::cmSolidUEL);
}

void TMain::MakeGraphCurveColorIcons() {
    MakeGraphCurveColorIcons(settings::Config);
}

// Swatch k: the colour of tag k on rows and columns 1..14 inside a black
// one-pixel frame, drawn on IconGenerator.
void TMain::MakeGraphCurveColorIcons(const settings::TConfigRecord& config) {
    for (int k = 0; k < settings::GraphColorCount; ++k) {
        platform::TCanvas canvas(IconGenerator);
        canvas.SetBrushColor(config.*settings::GraphColorFields[k]);
        canvas.FillRect({1, 1, 15, 15});
        canvas.SetBrushStyle(platform::TBrushStyle::Clear);
        canvas.SetPenColor(common::clBlack);
        canvas.Rectangle({0, 0, 16, 16});
        ImageList_GrCuColor->Replace(k, IconGenerator);
    }
}

// Hidden, the window draws nothing: it redraws everything when it shows.
void TMain::RedrawGraphs(bool grid) {
    if (!isVisible()) {
        m_redrawWhenShown = true;
        return;
    }
    // The history first, so the redraw holds every tick so far.
    PullLatestTicks();
    Graphs->Look = common::DrawnLook(settings::LookOf(settings::Config));
    Graphs->Set_PenColor(Graphs->Look.LowColor);
    Graphs->Fill_GradientColors(Graphs->Look.GradientMode);
    if (grid)
        Graphs->RepaintGraphs();
    Graphs->RepaintCurves();
}

} // namespace ui
