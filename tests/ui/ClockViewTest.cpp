// The clock panel: its text, empty before the first estimate, and when the
// interface thread is asked to bring it up to date (only while shown).
#include "ui/ClockView.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <optional>
#include <vector>

namespace {

TEST(ClockText, TwoDecimalsWithTheLocalesSeparator) {
    const struct {
        double mhz;
        QChar point;
        const char* text;
    } cases[] = {
        {2400.0, QLatin1Char('.'), "2400.00 MHz"},
        {2400.0, QLatin1Char(','), "2400,00 MHz"},
        {0.0, QLatin1Char('.'), "0.00 MHz"},
        {17179.869, QChar(0x066B), "17179\u066B87 MHz"}, // a separator beyond Latin-1
        {1999.996, QLatin1Char('.'), "2000.00 MHz"},
        {2.004, QLatin1Char('.'), "2.00 MHz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::ClockText(c.mhz, c.point), QString::fromUtf8(c.text)) << c.mhz;
}

class ClockViewTest : public testing::Test {
protected:
    static std::vector<platform::TStatusPanel> Panels() {
        std::vector<platform::TStatusPanel> panels(3);
        for (auto& panel : panels)
            panel.Width = 90;
        return panels;
    }
    QString Shown() const { return m_bar->Panel(1).Text; }

    QWidget m_parent;
    platform::TStatusBarPro* m_bar = new platform::TStatusBarPro(&m_parent, 0x00E8C49F, Panels());
    std::optional<double> m_estimate;
    ui::TClockView m_view{m_bar, QLatin1Char(','), [this] { return m_estimate; }};
};

TEST_F(ClockViewTest, EmptyBeforeTheFirstEstimateThenItsText) {
    m_view.SetShown(true);
    EXPECT_EQ(m_view.Text(), QString());
    EXPECT_EQ(Shown(), QString());
    m_estimate = 2400.0;
    EXPECT_EQ(m_view.Text(), QStringLiteral("2400,00 MHz"));
    m_view.Estimated();
    ui_test::ProcessEventsFor(20);
    EXPECT_EQ(Shown(), QStringLiteral("2400,00 MHz"));
}

TEST_F(ClockViewTest, HiddenNobodyIsAskedShowingCatchesUp) {
    m_estimate = 1000.0;
    m_view.Estimated();
    EXPECT_FALSE(m_view.RequestPending());
    ui_test::ProcessEventsFor(20);
    EXPECT_EQ(Shown(), QString());
    // The window shows: the panel has the last estimate at once.
    m_view.SetShown(true);
    EXPECT_EQ(Shown(), QStringLiteral("1000,00 MHz"));
    // A new one while shown is asked for, and shows.
    m_estimate = 1500.5;
    m_view.Estimated();
    EXPECT_TRUE(m_view.RequestPending());
    ui_test::ProcessEventsFor(20);
    EXPECT_EQ(Shown(), QStringLiteral("1500,50 MHz"));
    // Hidden before the request ran: the request changes nothing.
    m_estimate = 900.0;
    m_view.Estimated();
    m_view.SetShown(false);
    ui_test::ProcessEventsFor(20);
    EXPECT_EQ(Shown(), QStringLiteral("1500,50 MHz"));
}

// While the sampling ticks wake the interface thread anyway, an estimate
// wakes nobody: the next tick's wake shows it.
TEST_F(ClockViewTest, WithTicksRunningTheTickBringsTheEstimate) {
    m_view.SetTicksBringIt(true);
    m_view.SetShown(true);
    m_estimate = 3000.0;
    m_view.Estimated();
    EXPECT_FALSE(m_view.RequestPending());
    EXPECT_EQ(Shown(), QString());
    m_view.Update();
    EXPECT_EQ(Shown(), QStringLiteral("3000,00 MHz"));
    // Hidden, a tick's update leaves the panel.
    m_view.SetShown(false);
    m_estimate = 3100.0;
    m_view.Update();
    EXPECT_EQ(Shown(), QStringLiteral("3000,00 MHz"));
}

} // namespace
