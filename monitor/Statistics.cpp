#include "monitor/Statistics.h"

#include "common/hfunc.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace monitor {
namespace {

std::int64_t TickNow(platform::System& system) {
    return static_cast<std::int64_t>(system.GetTickCount64());
}

common::TColor RedPanel(long double percent) {
    return common::RGB(UsageRed(percent), 0, 0);
}

} // namespace

QString FormatUsage(long double percent, QChar decimalPoint) {
    char text[64];
    int length = 0;
    // Twice a second per figure: write the digits directly unless the tenths
    // lie near a tie, where only printf's exact decimal rounding (half to
    // even on the binary value) gives the right last digit.
    const long double tenths = percent * 10;
    const long double fraction = tenths - std::trunc(tenths);
    if (tenths >= 0 && tenths < 1e15L && std::fabs(fraction - 0.5L) > 1e-6L) {
        const auto rounded = static_cast<std::uint64_t>(std::nearbyint(tenths));
        char* end = std::to_chars(text, text + 40, rounded / 10).ptr;
        *end++ = '.';
        *end++ = static_cast<char>('0' + rounded % 10);
        *end++ = ' ';
        *end++ = '%';
        length = static_cast<int>(end - text);
    } else {
        length = std::snprintf(text, sizeof text, "%1.1Lf %%", percent);
    }
    QString result = QString::fromLatin1(text, length);
    if (decimalPoint != QLatin1Char('.'))
        result.replace(QLatin1Char('.'), decimalPoint);
    return result;
}

std::uint8_t UsageRed(long double percent) {
    // The factor is the double 2.55, a little below 2.55: 50 % gives 127.
    // Rounded in the current (nearest, ties to even) mode.
    const long double red = std::nearbyint(percent * static_cast<long double>(2.55));
    if (!(red > 0))
        return 0;
    return red >= 255 ? 255 : static_cast<std::uint8_t>(red);
}

int RainbowPixels(long double threeTimesPercent) {
    if (!(threeTimesPercent > 0))
        return 0;
    return threeTimesPercent >= RainbowWidth ? RainbowWidth : static_cast<int>(threeTimesPercent);
}

TUsageStatistics::TUsageStatistics(platform::System& system, TFigureViews views)
    : m_system(system), m_views(views), m_decimalPoint(QLocale().decimalPoint().front()) {}

void TUsageStatistics::Statistics(std::uint8_t core, double usage) {
    if (core >= CoreStats.size())
        return;
    TCoreStats& stats = CoreStats[core];
    const std::uint32_t n = stats.Count;
    stats.Average = (static_cast<long double>(n) * stats.Average + usage) / static_cast<long double>(n + 1u);
    m_views.StatusBarPro3->SetText(core, FormatUsage(stats.Average, m_decimalPoint));
    stats.Count = n + 1u;
    m_views.StatusBarPro3->SetText(core + 4, FormatUsage(usage, m_decimalPoint));
    m_views.StatusBarPro2->SetColor(core, RedPanel(stats.Average));
    m_views.StatusBarPro2->SetColor(core + 4, RedPanel(usage));
}

void TUsageStatistics::ShowGlobalFigures(std::span<const double> usages) {
    const std::size_t n = usages.size();
    if (n == 0 || n > CoreStats.size())
        return;
    long double averages = 0;
    long double current = 0;
    for (std::size_t i = 0; i < n; ++i) {
        averages += CoreStats[i].Average;
        current += usages[i];
    }
    int width = 0;
    if (n == 1) {
        // One processor: the global panels stay empty.
        width = RainbowPixels(3 * current);
    } else {
        m_views.StatusBarPro4->SetText(0, FormatUsage(averages / n, m_decimalPoint));
        QString text = FormatUsage(current / n, m_decimalPoint);
        if (n == 3)
            text.prepend(QStringLiteral("    "));
        m_views.StatusBarPro4->SetText(2, text);
        // Three processors: the sum is the mean times three.
        width = RainbowPixels(n == 3 ? current : current / n * 3);
    }
    if (m_views.Rainbow->width() != width)
        m_views.Rainbow->resize(width, m_views.Rainbow->height());
}

void TUsageStatistics::RefreshTimerLabel() {
    LastRefreshTick = TickNow(m_system);
    const std::int64_t elapsed = LastRefreshTick - StartTick;
    // The text shows whole seconds: it changes every other tick.
    const std::int64_t seconds = elapsed / 1000;
    if (seconds == m_shownSeconds)
        return;
    m_shownSeconds = seconds;
    m_views.PanelTime->SetCaption(
        QString::fromStdString(common::SecondsToText(1, static_cast<long double>(elapsed) / 1000)));
}

void TUsageStatistics::ResetTimer() {
    StartTick = TickNow(m_system);
    for (TCoreStats& stats : CoreStats)
        stats = {};
}

} // namespace monitor
