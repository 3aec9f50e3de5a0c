#pragma once
// The window's side of the sampling tick: tray bars and icons, the figures
// below the graphs, the Rainbow strip and the elapsed time.
#include "monitor/TickSink.h"
#include "platform/Forms.h"
#include "platform/StatusBarPro.h"
#include "platform/System.h"
#include "tray/TrayIcons.h"

#include <QChar>
#include <QString>

#include <array>

namespace ui {

// The window's components the figures are written into.
struct TFigureViews {
    platform::TStatusBarPro* StatusBarPro2 = nullptr; // processor labels: red backgrounds
    platform::TStatusBarPro* StatusBarPro3 = nullptr; // average texts 0..3, current texts 4..7
    platform::TStatusBarPro* StatusBarPro4 = nullptr; // global average (0) and global current (2)
    platform::TImage* Rainbow = nullptr;              // 3 pixels per percent, at most its 300
    platform::TPanel* PanelTime = nullptr;            // elapsed averaging time
};

// The tick's clock: the system's 64-bit millisecond count.
class SystemTickClock : public monitor::TickClock {
public:
    explicit SystemTickClock(platform::System& system) : m_system(system) {}
    std::uint64_t Milliseconds() override { return m_system.GetTickCount64(); }

private:
    platform::System& m_system;
};

class TTickView : public monitor::TickSink {
public:
    // `decimalPoint` is the locale's decimal separator.
    TTickView(tray::TTrayIcons& tray, TFigureViews views, QChar decimalPoint);

    // The separator the tick writes: the locale's when it is one byte of
    // Latin-1, else a point that this view replaces when it shows the text.
    char TickDecimalPoint() const { return m_tickPoint; }

    // Paints the core's tray bar in the colours the settings hold now, then
    // its texts and red panels.
    void CoreSample(const common::TLayout& layout, std::uint8_t core, const monitor::TCoreFigures& figures) override;
    void GlobalFigures(const monitor::TGlobalFigures& figures) override;
    void TimerLabel(std::string_view text) override;
    void TickDone(const common::TLayout& layout) override;

private:
    QString Shown(const monitor::TFigureText& text) const;
    // Writes panel `panel` unless it already shows `text`: a steady load
    // builds no new strings.
    void SetText(platform::TStatusBarPro* bar, monitor::TFigureText& shown, int panel,
                 const monitor::TFigureText& text);

    tray::TTrayIcons& m_tray;
    TFigureViews m_views;
    char m_tickPoint;
    QChar m_widePoint; // null unless the locale's separator is not Latin-1
    // What this view last wrote into StatusBarPro3's eight and StatusBarPro4's
    // three panels; the panels start empty.
    std::array<monitor::TFigureText, 8> m_shown3{};
    std::array<monitor::TFigureText, 3> m_shown4{};
};

} // namespace ui
