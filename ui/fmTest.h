#pragma once
// The main window: a borderless, translucent window with its own title bar,
// one history graph per processor and four status bars; it hides into the
// tray. TMain wires the subsystems together; their behaviour lives in their
// own folders.
#include "common/Layout.h"
#include "cpu/CpuUsage.h"
#include "graphs/Graphs.h"
#include "monitor/SamplingCycle.h"
#include "monitor/Statistics.h"
#include "platform/Forms.h"
#include "platform/Menus.h"
#include "platform/StatusBarPro.h"
#include "platform/System.h"
#include "tray/TrayIcons.h"
#include "ui/TickView.h"

#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace settings {
struct TConfigRecord;
}

namespace ui {

class TMain : public QWidget {
public:
    // Creates the window and runs FormCreate. `arguments` are the command
    // line's, the program's path first. `system` gives the tick counts.
    TMain(cpu::Sampler& sampler, platform::System& system, std::string configFileName, const QStringList& arguments);
    ~TMain() override;

    // Start-up and shutdown.
    void FormCreate();
    void TimerHideTimer();
    void ExitClick();
    void ShowToolClick();
    // The end of the desktop session: save, and honour the next close request.
    // The program goes on until the session really ends.
    void QueryEndSession();

    // The sampling ticks, one per layout; exactly one timer runs.
    void TimerX1Timer() { Tick(common::TickTimer::X1); }
    void TimerX2Timer() { Tick(common::TickTimer::X2); }
    void TimerX3Timer() { Tick(common::TickTimer::X3); }
    void TimerX4Timer() { Tick(common::TickTimer::X4); }
    void TimerX4ALTTimer() { Tick(common::TickTimer::X4ALT); }
    // The sampling timer of a layout.
    platform::TTimer& Timer(common::TickTimer which) { return this->*SamplingTimers[static_cast<std::size_t>(which)]; }

    // Processors shown: the sampler's instance count less the total
    // instance. Never narrowed: 257 processors match no layout.
    int CoreCount = 0;
    bool ExitRequested = false;

    // Components the rest of the program (and its tests) reach by name.
    platform::TTimer TimerX1{500};
    platform::TTimer TimerX2{500};
    platform::TTimer TimerX3{500};
    platform::TTimer TimerX4{500};
    platform::TTimer TimerX4ALT{500};
    platform::TTimer TimerHide{100};
    std::array<platform::TImage*, 4> Graph{};
    platform::TStatusBarPro* StatusBarPro1 = nullptr;
    platform::TStatusBarPro* StatusBarPro2 = nullptr;
    platform::TStatusBarPro* StatusBarPro3 = nullptr;
    platform::TStatusBarPro* StatusBarPro4 = nullptr;
    platform::TPanel* onTop = nullptr;
    platform::TPanel* PanelTime = nullptr;
    platform::TSpeedButton* SpeedButtonAvgReset = nullptr;
    platform::TImage* Rainbow = nullptr;
    platform::TLabel* Title = nullptr;
    // The frame below the title bar.
    platform::TBevel* Bevel_Left = nullptr;
    platform::TBevel* Bevel_Right = nullptr;
    platform::TBevel* Bevel_Bottom = nullptr;
    std::unique_ptr<platform::TPopupMenu> PopupMenu_Main;
    std::unique_ptr<platform::TPopupMenu> PopupMenu_Tray;
    platform::TMenuItem* ShowTool = nullptr;
    platform::TMenuItem* X4singleicon = nullptr;
    tray::TTrayIcons TrayIcons;
    // The running averages and the figures they feed, and where they are shown.
    std::unique_ptr<monitor::TUsageStatistics> Stats;
    std::unique_ptr<TTickView> TickView;
    // The history graphs drawn on Graph[i]'s bitmaps.
    std::unique_ptr<graphs::TGraphs> Graphs;

    // One tick's usages (percent) into the graphs of processors
    // 0..CoreCount-1, in order.
    void AppendGraphs(std::span<const double> usages);
    // Ticks that will never be drawn (lost before a catch-up): the graphs'
    // tick phases move on by `ticks`. At least 401 AppendGraphs must follow.
    void SkipGraphs(std::uint64_t ticks);

    // How many times the settings file was written (or tried) this run.
    int SaveCount() const { return m_saveCount; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Tick(common::TickTimer layout) {
        monitor::SamplingTick(common::LayoutOf(layout), m_sampler, *Stats, *TickView);
        std::array<double, 4> usages{};
        for (std::size_t i = 0; i < usages.size(); ++i)
            usages[i] = Stats->Last.Cores[i].Usage;
        AppendGraphs(usages);
    }
    void BuildWindow();
    void BuildMenus();
    void LoadSettings();
    void SetUpGraphs(const settings::TConfigRecord& config);
    void ApplyLayout();
    void SaveSettings();
    void SetWindowHeight(int height);
    void CentreOnScreen();
    static std::vector<QIcon> Icons(const std::vector<QImage>& images);
    void BringOntoScreen();

    // Indexed by common::TickTimer.
    static constexpr std::array<platform::TTimer TMain::*, common::LayoutCount> SamplingTimers{
        &TMain::TimerX1, &TMain::TimerX2, &TMain::TimerX3, &TMain::TimerX4, &TMain::TimerX4ALT};

    cpu::Sampler& m_sampler;
    platform::System& m_system;
    SystemTickClock m_clock{m_system};
    std::string m_configFileName;
    QStringList m_arguments;
    QWidget* m_panelMain = nullptr;
    QWidget* m_panelGraphs = nullptr;
    QWidget* m_backgroundGraph = nullptr;
    bool m_settingsReady = false;
    bool m_centreWhenShown = false;
    int m_saveCount = 0;
    std::unique_ptr<settings::TConfigRecord> m_lastSaved; // what the file holds since our last write
};

} // namespace ui
