/*
 * Writes a tick's figures into the window's panels. Each figure is formatted with a one-byte
 * decimal point, SetText compares it with what the panel last got, and only a difference is
 * converted by Shown and written. CoreTexts formats core figures the same way from a given state,
 * but touches neither the panels nor the remembered texts.
 */
#include "ui/TickView.h"

#include "monitor/Statistics.h"

#include <algorithm>

namespace ui {

std::uint64_t SystemTickClock::Milliseconds() {
    return m_system.GetTickCount64();
}

TTickView::TTickView(TFigureViews views, QChar decimalPoint) : m_views(views), m_tickPoint(decimalPoint.toLatin1()) {
    // toLatin1 gives 0 for a character outside Latin-1, such as U+066B; figures then carry '.',
    // which Shown replaces with it.
    if (m_tickPoint == 0) {
        m_tickPoint = '.';
        m_widePoint = decimalPoint;
    }
}

QString TTickView::Shown(const common::TFigureText& text) const {
    QString shown = QString::fromLatin1(text.Chars.data(), text.Length);
    if (!m_widePoint.isNull())
        shown.replace(QLatin1Char('.'), m_widePoint);
    return shown;
}

std::array<QString, 8> TTickView::CoreTexts(const common::TLayout* layout, const monitor::TTickState& state) const {
    std::array<QString, 8> texts;
    // Without a layout all eight texts stay empty; with two cores, entries 0, 1, 4 and 5 are
    // filled.
    const int cores = layout ? std::min(layout->CoreCount, 4) : 0;
    for (int core = 0; core < cores; ++core) {
        const common::TCoreFigures& figures = state.Cores[static_cast<std::size_t>(core)];
        texts[static_cast<std::size_t>(core)] = Shown(monitor::AverageText(figures, m_tickPoint));
        texts[static_cast<std::size_t>(core + 4)] = Shown(monitor::UsageText(figures, m_tickPoint));
    }
    return texts;
}

void TTickView::SetText(platform::TStatusBarPro* bar, common::TFigureText& shown, int panel,
                        const common::TFigureText& text) {
    if (shown == text)
        return;
    bar->SetText(panel, Shown(text));
    shown = text;
}

void TTickView::CoreSample(const common::TLayout&, std::uint8_t core, const common::TCoreFigures& figures) {
    // Core 3 takes the last slots, 3 and 7; a higher core would overrun m_shown3.
    if (core >= 4)
        return;
    SetText(m_views.StatusBarPro3, m_shown3[core], core, monitor::AverageText(figures, m_tickPoint));
    SetText(m_views.StatusBarPro3, m_shown3[core + 4u], core + 4, monitor::UsageText(figures, m_tickPoint));
    m_views.StatusBarPro2->SetColor(core, figures.AverageColor);
    m_views.StatusBarPro2->SetColor(core + 4, figures.UsageColor);
}

void TTickView::GlobalFigures(const common::TGlobalFigures& figures) {
    // Without texts the panels keep their last ones, while the strip's width is still set.
    if (figures.HasTexts) {
        SetText(m_views.StatusBarPro4, m_shown4[0], 0, monitor::GlobalAverageText(figures, m_tickPoint));
        SetText(m_views.StatusBarPro4, m_shown4[2], 2, monitor::GlobalCurrentText(figures, m_tickPoint));
    }
    m_views.Rainbow->SetShownWidth(figures.RainbowWidth);
}

void TTickView::TimerLabel(std::int64_t elapsedMs) {
    // The text shows whole seconds; the window catches up on every tick.
    const std::int64_t seconds = elapsedMs / 1000;
    // 12000 to 12999 ms all give 12 and write once; the optional starts empty and equals no
    // number, so the first call writes even at 0.
    if (seconds == m_shownSeconds)
        return;
    m_shownSeconds = seconds;
    m_views.PanelTime->SetCaption(Shown(monitor::TimeText(elapsedMs)));
}

// Nothing to do once a tick's figures are in: each view repaints by itself.
void TTickView::TickDone(const common::TLayout&) {}

} // namespace ui
