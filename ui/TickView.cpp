#include "ui/TickView.h"

#include "settings/ConfigRecord.h"

namespace ui {

TTickView::TTickView(tray::TTrayIcons& tray, TFigureViews views, QChar decimalPoint)
    : m_tray(tray), m_views(views), m_tickPoint(decimalPoint.toLatin1()) {
    if (m_tickPoint == 0) {
        m_tickPoint = '.';
        m_widePoint = decimalPoint;
    }
}

QString TTickView::Shown(const monitor::TFigureText& text) const {
    QString shown = QString::fromLatin1(text.Chars.data(), text.Length);
    if (!m_widePoint.isNull())
        shown.replace(QLatin1Char('.'), m_widePoint);
    return shown;
}

void TTickView::SetText(platform::TStatusBarPro* bar, monitor::TFigureText& shown, int panel,
                        const monitor::TFigureText& text) {
    if (shown == text)
        return;
    bar->SetText(panel, Shown(text));
    shown = text;
}

void TTickView::CoreSample(const common::TLayout& layout, std::uint8_t core, const monitor::TCoreFigures& figures) {
    m_tray.DrawBar(layout, core, figures.BarHeight, {settings::Config.TrayColor, settings::Config.TrayBackColor});
    SetText(m_views.StatusBarPro3, m_shown3[core], core, figures.AverageText);
    SetText(m_views.StatusBarPro3, m_shown3[core + 4u], core + 4, figures.UsageText);
    m_views.StatusBarPro2->SetColor(core, figures.AverageColor);
    m_views.StatusBarPro2->SetColor(core + 4, figures.UsageColor);
}

void TTickView::GlobalFigures(const monitor::TGlobalFigures& figures) {
    if (figures.HasTexts) {
        SetText(m_views.StatusBarPro4, m_shown4[0], 0, figures.AverageText);
        SetText(m_views.StatusBarPro4, m_shown4[2], 2, figures.CurrentText);
    }
    if (m_views.Rainbow->width() != figures.RainbowWidth)
        m_views.Rainbow->resize(figures.RainbowWidth, m_views.Rainbow->height());
}

void TTickView::TimerLabel(std::string_view text) {
    m_views.PanelTime->SetCaption(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void TTickView::TickDone(const common::TLayout& layout) {
    m_tray.HandOver(layout);
}

} // namespace ui
