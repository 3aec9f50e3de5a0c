#pragma once
// The clock estimate in panel 1 of StatusBarPro4: "%.2f MHz" with the
// locale's decimal separator, empty before the first estimate. The estimate
// comes from the clock's thread; this view asks the interface thread to show
// it only while the window shows (with the next sampling tick when one runs),
// and brings the panel up to date when the window shows.
#include "platform/Forms.h"
#include "platform/StatusBarPro.h"

#include <QChar>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace ui {

// "2400.00 MHz" with `decimalPoint` in place of the point.
QString ClockText(double mhz, QChar decimalPoint);

class TClockView {
public:
    // `estimate` gives the last estimate in MHz (none before the first), from
    // any thread; `bar` gets the text in its panel 1.
    TClockView(platform::TStatusBarPro* bar, QChar decimalPoint, std::function<std::optional<double>()> estimate);

    // The clock's thread, after each new estimate: while the window shows,
    // the interface thread is asked to show it, unless the sampling ticks
    // bring it; hidden, nobody is woken.
    void Estimated();
    // Any thread: the sampling tick runs, and while the window shows it asks
    // the interface thread for its figures every 500 ms; that wake calls
    // Update, so an estimate needs no wake of its own. Waking the interface
    // thread costs more than painting the panel.
    void SetTicksBringIt(bool ticks) { m_viaTicks.store(ticks, std::memory_order_relaxed); }
    // Interface thread, from the window's show and hide events. Showing
    // brings the panel up to date.
    void SetShown(bool shown);
    // Interface thread: while the window shows, the panel gets the last
    // estimate.
    void Update();
    // Any thread: the text for the last estimate; "" before the first.
    QString Text() const;
    // Test seam: a request to the interface thread is posted and has not run yet.
    bool RequestPending() const { return m_call.Pending(); }

private:
    void Show();

    platform::TStatusBarPro* m_bar;
    QChar m_decimalPoint;
    std::function<std::optional<double>()> m_estimate;
    std::atomic<bool> m_shown{false};
    std::atomic<bool> m_viaTicks{false};
    std::optional<double> m_shownMhz; // what panel 1 shows; it starts empty
    platform::TInterfaceCall m_call{[this] { Update(); }};
};

} // namespace ui
