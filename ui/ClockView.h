#pragma once
// The clock estimate in panel 1 of StatusBarPro4: "%.2f MHz" with the
// locale's decimal separator, empty before the first estimate. The estimate
// comes from the clock's thread; this view asks the interface thread to show
// it only while the window shows, and brings the panel up to date when the
// window shows.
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
    // the interface thread is asked to show it; hidden, nobody is woken.
    void Estimated();
    // Interface thread, from the window's show and hide events. Showing
    // brings the panel up to date.
    void SetShown(bool shown);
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
    platform::TInterfaceCall m_call{[this] {
        if (m_shown.load(std::memory_order_relaxed))
            Show();
    }};
};

} // namespace ui
