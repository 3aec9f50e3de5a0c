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

void TTickView::CoreSample(const common::TLayout& layout, std::uint8_t core, const monitor::TCoreFigures& figures) {
    m_tray.DrawBar(layout, core, figures.BarHeight, {settings::Config.TrayColor, settings::Config.TrayBackColor});
    m_views.StatusBarPro3->SetText(core, Shown(figures.AverageText));
    m_views.StatusBarPro3->SetText(core + 4, Shown(figures.UsageText));
    m_views.StatusBarPro2->SetColor(core, figures.AverageColor);
    m_views.StatusBarPro2->SetColor(core + 4, figures.UsageColor);
}

void TTickView::GlobalFigures(const monitor::TGlobalFigures& figures) {
    if (figures.HasTexts) {
        m_views.StatusBarPro4->SetText(0, Shown(figures.AverageText));
        m_views.StatusBarPro4->SetText(2, Shown(figures.CurrentText));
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
