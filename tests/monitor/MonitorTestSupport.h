#pragma once
// The window components the figures go into, without the window, and a
// settable millisecond clock.
#include "monitor/Statistics.h"
#include "platform/StatusBarPro.h"

#include "tests/support/InertSystem.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace monitor_test {

class SettableClock : public test::InertSystem {
public:
    std::uint64_t GetTickCount64() override { return now; }
    std::uint32_t GetTickCount() override { return static_cast<std::uint32_t>(now); }
    std::uint64_t now = 0;
};

// StatusBarPro2..4, Rainbow and PanelTime as the window lays them out.
class FigureViews {
public:
    FigureViews() {
        const auto panels = [](int count, int width) {
            std::vector<platform::TStatusPanel> list(static_cast<std::size_t>(count));
            for (auto& panel : list)
                panel.Width = width;
            return list;
        };
        StatusBarPro2 = new platform::TStatusBarPro(&m_parent, 0x00DBA46C, panels(8, 54));
        StatusBarPro3 = new platform::TStatusBarPro(&m_parent, 0x00E1B486, panels(8, 54));
        StatusBarPro4 = new platform::TStatusBarPro(&m_parent, 0x00E8C49F, panels(3, 81));
        Rainbow = new platform::TImage(&m_parent, QRect(71, 44, 300, 6), false);
        PanelTime = new platform::TPanel(&m_parent, QRect(145, 2, 70, 15), 0x00D59453);
    }
    monitor::TFigureViews Views() const { return {StatusBarPro2, StatusBarPro3, StatusBarPro4, Rainbow, PanelTime}; }

    platform::TStatusBarPro* StatusBarPro2;
    platform::TStatusBarPro* StatusBarPro3;
    platform::TStatusBarPro* StatusBarPro4;
    platform::TImage* Rainbow;
    platform::TPanel* PanelTime;

private:
    QWidget m_parent;
};

inline std::string Text(const platform::TStatusBarPro* bar, int panel) {
    return bar->Panel(panel).Text.toStdString();
}

} // namespace monitor_test
