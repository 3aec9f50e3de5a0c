#include "ui/ClockView.h"

namespace ui {

QString ClockText(double mhz, QChar decimalPoint) {
    // 'f' with 2 decimals rounds the double's exact value, as "%.2f" does.
    QString text = QString::number(mhz, 'f', 2);
    text.replace(QLatin1Char('.'), decimalPoint);
    return text + QStringLiteral(" MHz");
}

TClockView::TClockView(platform::TStatusBarPro* bar, QChar decimalPoint,
                       std::function<std::optional<double>()> estimate)
    : m_bar(bar), m_decimalPoint(decimalPoint), m_estimate(std::move(estimate)) {}

void TClockView::Estimated() {
    if (m_shown.load(std::memory_order_relaxed) && !m_viaTicks.load(std::memory_order_relaxed))
        m_call.Post();
}

void TClockView::Update() {
    if (m_shown.load(std::memory_order_relaxed))
        Show();
}

void TClockView::SetShown(bool shown) {
    m_shown.store(shown, std::memory_order_relaxed);
    if (shown)
        Show();
}

QString TClockView::Text() const {
    const std::optional<double> mhz = m_estimate();
    return mhz ? ClockText(*mhz, m_decimalPoint) : QString();
}

// Runs on every tick while the window shows: the text is built only for an
// estimate the panel does not show yet (a new one comes every 2 s).
void TClockView::Show() {
    const std::optional<double> mhz = m_estimate();
    if (mhz == m_shownMhz)
        return;
    m_shownMhz = mhz;
    m_bar->SetText(1, mhz ? ClockText(*mhz, m_decimalPoint) : QString());
}

} // namespace ui
