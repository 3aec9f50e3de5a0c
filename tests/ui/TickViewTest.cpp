// The window's side of the tick: what it writes into the status bars, the
// Rainbow and the time panel; with the sampler thread's tray painter, a
// whole tick in the window and the tray.
#include "ui/TickView.h"
#include "monitor/SamplingCycle.h"
#include "monitor/Statistics.h"
#include "tray/TrayPainter.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

namespace {

using common::LayoutOf;
using common::TickTimer;

class TickViewTest : public testing::Test {
protected:
    static std::vector<platform::TStatusPanel> Panels(int count) {
        std::vector<platform::TStatusPanel> panels(static_cast<std::size_t>(count));
        for (auto& panel : panels)
            panel.Width = 54;
        return panels;
    }
    std::string Text(const platform::TStatusBarPro* bar, int panel) const {
        return bar->Panel(panel).Text.toStdString();
    }

    QWidget m_parent;
    ui::TFigureViews m_views{new platform::TStatusBarPro(&m_parent, 0x00DBA46C, Panels(8)),
                             new platform::TStatusBarPro(&m_parent, 0x00E1B486, Panels(8)),
                             new platform::TStatusBarPro(&m_parent, 0x00E8C49F, Panels(3)),
                             new platform::TImage(&m_parent, QRect(71, 44, 300, 6), false),
                             new platform::TPanel(&m_parent, QRect(145, 2, 70, 15), 0x00D59453)};
    ui::TTickView m_view{m_views, QLatin1Char('.')};
};

// Scripted usages for instances 0..3.
class FixedSampler : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return 5; }
    void SampleProcessors() override {}
    double ProcessorUsage(std::int32_t index) override { return usage.at(static_cast<std::size_t>(index)); }
    std::vector<double> usage{0.10, 0.30, 1.0, 0.0};
};

class ManualClock : public monitor::TickClock {
public:
    std::uint64_t Milliseconds() override { return now; }
    std::uint64_t now = 0;
};

// A whole tick of the two-icon layout lands in both entries (painted by the
// sampler thread's tray painter) and, when the window catches up, in the widgets.
TEST_F(TickViewTest, AWholeTickLandsInTheWindowAndTheTray) {
    FixedSampler sampler;
    ManualClock clock;
    monitor::TUsageStatistics stats(clock);
    tray::TTrayIcons tray;
    tray::TTrayPainter sink(tray, [] {});
    clock.now = 2500;
    monitor::SamplingTick(LayoutOf(TickTimer::X4), sampler, stats, sink);
    sink.ShowChangedIcons(); // for the toolkit's entries; ours have them already
    EXPECT_EQ(Text(m_views.StatusBarPro3, 0), "");
    monitor::ShowFigures(LayoutOf(TickTimer::X4), stats.Last, m_view);

    EXPECT_EQ(Text(m_views.StatusBarPro3, 0), "10.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro3, 5), "30.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro3, 6), "100.0 %");
    EXPECT_EQ(m_views.StatusBarPro2->Panel(6).Color, common::clRed);
    EXPECT_EQ(m_views.StatusBarPro2->Panel(3).Color, common::clBlack);
    EXPECT_EQ(Text(m_views.StatusBarPro4, 0), "35.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro4, 2), "35.0 %");
    EXPECT_EQ(Text(m_views.StatusBarPro4, 1), ""); // the clock's panel
    EXPECT_EQ(m_views.Rainbow->ShownWidth(), 105);
    EXPECT_EQ(m_views.Rainbow->height(), 6);
    EXPECT_EQ(m_views.PanelTime->Caption(), QStringLiteral("0:00:02"));

    // Cores 0, 1 in Tray; 2, 3 in Tray1, empty rows see-through.
    const QImage first = tray.Tray.Icon(), second = tray.Tray1.Icon();
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(qAlpha(first.pixel(1, 13)), 0);
    EXPECT_EQ(platform::FromQRgb(first.pixel(1, 14)), common::clAqua); // 1.4: one row
    EXPECT_EQ(platform::FromQRgb(first.pixel(9, 11)), common::clAqua); // 4.2: four rows
    EXPECT_EQ(qAlpha(first.pixel(9, 10)), 0);
    EXPECT_EQ(platform::FromQRgb(second.pixel(1, 1)), common::clAqua); // full
    EXPECT_EQ(qAlpha(second.pixel(9, 14)), 0);                         // idle
    EXPECT_EQ(qAlpha(second.pixel(7, 7)), 255);                        // the frame
}

// Texts are written once per change, and every change shows; so does the
// time, which shows whole seconds.
TEST_F(TickViewTest, EveryChangedTextShows) {
    common::TCoreFigures figures;
    const std::pair<double, const char*> usages[] = {{1, "1.0 %"}, {2, "2.0 %"}, {2, "2.0 %"}, {1, "1.0 %"}, {0, "0.0 %"}};
    for (const auto& [usage, text] : usages) {
        figures.Usage = usage;
        m_view.CoreSample(LayoutOf(TickTimer::X3), 2, figures);
        EXPECT_EQ(Text(m_views.StatusBarPro3, 6), text);
    }
    common::TGlobalFigures global;
    global.HasTexts = true;
    global.Current = 3;
    const std::pair<std::uint8_t, const char*> globals[] = {{3, "    3.0 %"}, {2, "3.0 %"}, {3, "    3.0 %"}};
    for (const auto& [processors, text] : globals) {
        global.Processors = processors;
        m_view.GlobalFigures(global);
        EXPECT_EQ(Text(m_views.StatusBarPro4, 2), text);
    }
    const std::pair<std::int64_t, const char*> times[] = {
        {0, "0:00:00"}, {999, "0:00:00"}, {1000, "0:00:01"}, {61500, "0:01:01"}, {500, "0:00:00"}};
    for (const auto& [ms, text] : times) {
        m_view.TimerLabel(ms);
        EXPECT_EQ(m_views.PanelTime->Caption().toStdString(), text) << ms;
    }
}

// With one processor the two global panels keep what they have.
TEST_F(TickViewTest, FiguresWithoutGlobalTextsLeaveTheGlobalPanels) {
    m_views.StatusBarPro4->SetText(0, QStringLiteral("x"));
    common::TGlobalFigures global;
    global.HasTexts = false;
    global.RainbowWidth = 299;
    m_view.GlobalFigures(global);
    EXPECT_EQ(Text(m_views.StatusBarPro4, 0), "x");
    EXPECT_EQ(Text(m_views.StatusBarPro4, 2), "");
    EXPECT_EQ(m_views.Rainbow->ShownWidth(), 299);
}

// A separator outside Latin-1 reaches the panels although the tick writes bytes.
TEST_F(TickViewTest, AWideDecimalSeparatorIsShown) {
    const QChar arabic(0x066B);
    ui::TTickView view(m_views, arabic);
    EXPECT_EQ(view.TickDecimalPoint(), '.');
    common::TCoreFigures figures;
    figures.Average = 12.5;
    figures.Usage = 7;
    view.CoreSample(LayoutOf(TickTimer::X2), 1, figures);
    EXPECT_EQ(m_views.StatusBarPro3->Panel(1).Text, QStringLiteral("12") + arabic + QStringLiteral("5 %"));
    EXPECT_EQ(m_views.StatusBarPro3->Panel(5).Text, QStringLiteral("7") + arabic + QStringLiteral("0 %"));

    ui::TTickView german(m_views, QLatin1Char(','));
    EXPECT_EQ(german.TickDecimalPoint(), ',');
    german.CoreSample(LayoutOf(TickTimer::X2), 1, figures);
    EXPECT_EQ(m_views.StatusBarPro3->Panel(1).Text, QStringLiteral("12,5 %"));
}

} // namespace
