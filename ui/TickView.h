#pragma once
// The window's side of the sampling tick: the figures below the graphs, the
// Rainbow strip and the elapsed time, formatted here, where they are shown.
// Interface thread only; the tray is painted on the sampler thread.
#include "common/Tick.h"
#include "monitor/TickClock.h"
#include "platform/Forms.h"
#include "platform/StatusBarPro.h"
#include "platform/System.h"

#include <QChar>
#include <QString>

#include <array>
#include <optional>

namespace monitor {
struct TTickState;
}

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
    std::uint64_t Milliseconds() override;

private:
    platform::System& m_system;
};

class TTickView : public common::TickSink {
public:
    // `decimalPoint` is the locale's decimal separator.
    TTickView(TFigureViews views, QChar decimalPoint);

    // Test seam: the separator the figures are formatted with: the locale's when it is
    // one byte of Latin-1, else a point that this view replaces when it
    // shows the text.
    char TickDecimalPoint() const { return m_tickPoint; }

    // StatusBarPro3's eight texts as a tick of `layout` (nullptr: none yet)
    // with `state` leaves them: averages of cores 0..3, then their current
    // usages; empty for processors the layout does not show.
    std::array<QString, 8> CoreTexts(const common::TLayout* layout, const monitor::TTickState& state) const;

    // The core's texts and red panels.
    void CoreSample(const common::TLayout& layout, std::uint8_t core, const common::TCoreFigures& figures) override;
    void GlobalFigures(const common::TGlobalFigures& figures) override;
    void TimerLabel(std::int64_t elapsedMs) override;
    void TickDone(const common::TLayout&) override;

private:
    QString Shown(const common::TFigureText& text) const;
    // Writes panel `panel` unless it already shows `text`: a steady load
    // builds no new strings.
    void SetText(platform::TStatusBarPro* bar, common::TFigureText& shown, int panel,
                 const common::TFigureText& text);

    TFigureViews m_views;
    char m_tickPoint;
    QChar m_widePoint; // null unless the locale's separator is not Latin-1
    // What this view last wrote into StatusBarPro3's eight and StatusBarPro4's
    // three panels; the panels start empty.
    std::array<common::TFigureText, 8> m_shown3{};
    std::array<common::TFigureText, 3> m_shown4{};
    std::optional<std::int64_t> m_shownSeconds; // what PanelTime shows, whole seconds
};

} // namespace ui
