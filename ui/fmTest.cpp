#include "ui/fmTest.h"

#include "common/Program.h"
#include "monitor/SamplingCycle.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "settings/ConfigRecord.h"
#include "settings/GraphLook.h"
#include "ui/GroupNames.h"
#include "ui/MainGeometry.h"
#include "ui/Palette.h"
#include "ui/Pictures.h"
#include "ui/WindowBehaviour.h"

#include <QApplication>
#include <QHideEvent>
#include <QLocale>
#include <QShowEvent>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace ui {

using common::TColor;
using platform::TBevel;
using platform::TBevelCut;
using platform::TStatusPanel;

namespace {

QFont PanelFont(bool bold = false) {
    return platform::MakeFont({"Microsoft Sans Serif"}, 11, bold);
}

std::vector<TStatusPanel> Panels(std::initializer_list<const char*> texts, int width, bool bold, TColor fontColor) {
    std::vector<TStatusPanel> panels;
    for (const char* text : texts) {
        TStatusPanel panel;
        panel.Width = width;
        panel.Text = QString::fromLatin1(text);
        panel.Font = PanelFont(bold);
        panel.FontColor = fontColor;
        panels.push_back(panel);
    }
    return panels;
}

} // namespace

TMain::TMain(cpu::Sampler& sampler, platform::System& system, std::string configFileName, const QStringList& arguments)
    : TForm(QString::fromLatin1(common::ProgramCaption)), m_sampler(sampler), m_system(system),
      m_configFileName(std::move(configFileName)), m_arguments(arguments) {
    // Shown fully transparent until TimerHide applies the stored value. Where
    // no compositor runs, opacity hides nothing: there the window counts as
    // shown but stays off the screen until it is first hidden.
    SetAlphaBlendValue(0);
    if (!platform::CompositorRunning())
        setAttribute(Qt::WA_DontShowOnScreen, true);
    move(common::DesignedLeft, common::DesignedTop);
    BuildWindow();
    BuildMenus();
    BindWindowBehaviour();
    TickView =
        std::make_unique<TTickView>(TFigureViews{StatusBarPro2, StatusBarPro3, StatusBarPro4, Rainbow, PanelTime},
                                    QLocale().decimalPoint().front());
    TrayPainter = std::make_unique<tray::TTrayPainter>(TrayIcons, [this] { OnSamplerRequest(); });
    Sampling = std::make_unique<monitor::TSamplerThread>(m_sampler, m_clock, *TrayPainter, TrayPainter->Listener());
    ClockView = std::make_unique<TClockView>(StatusBarPro4, QLocale().decimalPoint().front(),
                                             [this] { return Clock->Estimate(); });
    Clock = std::make_unique<monitor::TClockThread>(m_system, [view = ClockView.get()] { view->Estimated(); });
    Clock->Start();
    SpeedButtonAvgReset->SetOnClick([this] { Sampling->ResetTimer(); });
    OnSamples = [this](std::span<const monitor::TSample> samples, std::uint64_t lost) { FeedGraphs(samples, lost); };
    TimerHide.SetOnTimer([this] { TimerHideTimer(); });
    platform::Guarded([this] { FormCreate(); });
    AboutForm = std::make_unique<TAboutForm>(Title->text());
}

// The thread goes first: it paints into the tray and asks this window.
TMain::~TMain() {
    TrayWait.Stop();
    StopSampling();
}

void TMain::StopSampling() {
    Sampling->Stop();
    Clock->Stop();
}

void TMain::BuildWindow() {
    namespace g = ui::geometry;
    namespace p = ui::palette;
    setFixedSize(g::ClientWidth, g::DesignedClientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::ToQColor(common::clBtnFace));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(platform::MakeFont({"MS Sans Serif"}, 11));

    m_panelMain = new QWidget(this);
    m_panelMain->setGeometry(0, 0, g::ClientWidth, g::DesignedClientHeight);
    auto* backgroundMain = new platform::TImage(m_panelMain, g::BackgroundMain, true);
    backgroundMain->SetPicture(VerticalGradient(common::clWhite, p::FrameBlue));

    // Title bar: gradient, logo, title, buttons, the Rainbow strip and its frame.
    auto* titleBar = new QWidget(m_panelMain);
    titleBar->setGeometry(0, 0, g::ClientWidth, g::TitleBarHeight);
    Image_TitleBar = new platform::TImage(titleBar, g::TitleBarImage, true);
    Image_TitleBar->SetPicture(VerticalGradient(p::FrameBlue, common::clWhite));
    TitleLogo = new platform::TImage(titleBar, g::TitleLogo, false);
    TitleLogo->SetPicture(Logo());
    Title = new platform::TLabel(titleBar, g::Title, QStringLiteral(" Quellix v1.3b Pre Release"),
                                 platform::MakeFont({"MS Sans Serif"}, 16, true), common::clNavy);
    const QFont buttonFont = platform::MakeFont({"MS Sans Serif"}, 13, true);
    new TBevel(titleBar, g::BevelBtnMinimize, TBevelCut::Raised);
    Btn_Minimize =
        new platform::TSpeedButton(titleBar, g::BtnMinimize, QStringLiteral("---"), buttonFont, common::clNavy);
    new TBevel(titleBar, g::BevelBtnClose, TBevelCut::Raised);
    Btn_Close = new platform::TSpeedButton(titleBar, g::BtnClose, QStringLiteral("X"), buttonFont, common::clNavy);
    new TBevel(titleBar, g::BevelRainbow2, TBevelCut::Raised);
    new TBevel(titleBar, g::BevelRainbow, TBevelCut::Lowered);
    Rainbow = new platform::TImage(titleBar, g::Rainbow, false);
    Rainbow->SetPicture(RainbowRamp());
    Rainbow->setToolTip(QStringLiteral("Global Current Usage"));
    // The glyph's see-through pixels become clFuchsia, its transparent colour.
    const QImage aboutGlyph = AboutGlyph();
    platform::TBitmap glyph(aboutGlyph.width(), aboutGlyph.height(), common::clFuchsia);
    for (int y = 0; y < aboutGlyph.height(); ++y)
        for (int x = 0; x < aboutGlyph.width(); ++x)
            if (qAlpha(aboutGlyph.pixel(x, y)) != 0)
                glyph.SetPixel(x, y, platform::FromQRgb(aboutGlyph.pixel(x, y)));
    About = new platform::TSpeedButton(titleBar, g::About, QString(), buttonFont, common::clNavy);
    About->SetGlyph(glyph, common::clFuchsia);
    About->setToolTip(QStringLiteral("About..."));
    About->SetOnClick([this] { AboutClick(); });
    const int bevel = g::BevelWidth;
    new TBevel(titleBar, QRect(0, 0, g::ClientWidth, bevel), TBevelCut::Raised);
    new TBevel(titleBar, QRect(0, g::TitleBarHeight - bevel, g::ClientWidth, bevel), TBevelCut::Raised);
    new TBevel(titleBar, QRect(0, 0, bevel, g::TitleBarHeight), TBevelCut::Raised);
    new TBevel(titleBar, QRect(g::ClientWidth - bevel, 0, bevel, g::TitleBarHeight), TBevelCut::Raised);

    // Graph panel: background, one graph per processor, the status bars at its foot.
    Panel_Graphs = new TGraphPanel(m_panelMain, [this](QPoint at) { OpenMainMenu(at); });
    auto* backgroundGraph = new platform::TImage(Panel_Graphs, {}, true);
    backgroundGraph->SetPicture(VerticalGradient(common::clWhite, p::GraphPanelBlue));
    m_backgroundGraph = backgroundGraph;
    for (int i = 0; i < g::GraphCount; ++i) {
        auto*& graph = Graph[static_cast<std::size_t>(i)];
        graph = new platform::TImage(Panel_Graphs, g::GraphRect(i), false);
        graph->SetPicture(platform::TBitmap(g::GraphWidth, g::GraphHeight, common::clBlack).Image());
        graph->setVisible(i == 0);
    }
    // Each graph control hears of every change from its bitmap, and repaints
    // just that part: the graphs need not tell it.
    Graphs = std::make_unique<graphs::TGraphs>(std::array<platform::TBitmap*, 4>{
        &Graph[0]->Bitmap(), &Graph[1]->Bitmap(), &Graph[2]->Bitmap(), &Graph[3]->Bitmap()});
    Graphs->DrawScaleStrips();
    // The form's picture: the grid in the default colours.
    auto defaults = std::make_unique<settings::TConfigRecord>();
    settings::SetDefaults(*defaults);
    SetUpGraphs(*defaults);

    StatusBarPro1 =
        new platform::TStatusBarPro(Panel_Graphs, p::StatusBar1,
                                    Panels({"Average  ", "Current Usage "}, g::TitlePanelWidth, true, common::clBlack));
    SpeedButtonAvgReset = new platform::TSpeedButton(StatusBarPro1, g::SpeedButtonAvgReset, QStringLiteral("Reset"),
                                                     PanelFont(), common::clBlack);
    SpeedButtonAvgReset->setObjectName(QStringLiteral("SpeedButtonAvgReset"));
    PanelTime = new platform::TPanel(StatusBarPro1, g::PanelTime, p::StatusBar1, TBevelCut::Lowered);
    PanelTime->setFont(PanelFont());
    onTop = new platform::TPanel(StatusBarPro1, g::OnTop, p::StatusBar1, TBevelCut::Raised);
    onTop->setToolTip(QStringLiteral("always on top"));

    StatusBarPro2 = new platform::TStatusBarPro(
        Panel_Graphs, p::StatusBar2,
        Panels({"Core 0  ", "Core 1  ", "Core 2  ", "Core 3  ", "Core 0  ", "Core 1  ", "Core 2  ", "  Core 3"},
               g::CorePanelWidth, true, common::clWhite));
    StatusBarPro3 = new platform::TStatusBarPro(
        Panel_Graphs, p::StatusBar3,
        Panels({"", "", "", "", "", "", "", ""}, g::CorePanelWidth, false, common::clBlack));
    std::vector<TStatusPanel> global = Panels({"", "", ""}, g::GlobalPanelWidth, false, common::clBlack);
    global[0].Hint = QStringLiteral("Global Average Usage");
    global[1].Width = g::ClockPanelWidth;
    global[1].Font = PanelFont(true);
    global[2].Hint = QStringLiteral("Global Current Usage");
    StatusBarPro4 = new platform::TStatusBarPro(Panel_Graphs, p::StatusBar4, std::move(global));
    StatusBarPro4->SetShowHint(true);

    Bevel_Left = new TBevel(m_panelMain, {}, TBevelCut::Raised);
    Bevel_Right = new TBevel(m_panelMain, {}, TBevelCut::Raised);
    Bevel_Bottom = new TBevel(m_panelMain, {}, TBevelCut::Raised);
    SetWindowHeight(g::DesignedClientHeight);
}

// Everything below the title bar follows the window's height: the graph
// panel ends where the bottom bevel starts, its status bars stacked at its
// foot; the frame runs along the edges.
void TMain::SetWindowHeight(int height) {
    namespace g = ui::geometry;
    setFixedSize(g::ClientWidth, height);
    m_panelMain->setGeometry(0, 0, g::ClientWidth, height);
    const int graphsHeight = g::GraphPanelHeight(height);
    Panel_Graphs->setGeometry(g::GraphPanelLeft, g::GraphPanelTop, g::GraphPanelWidth, graphsHeight);
    m_backgroundGraph->setGeometry(0, 0, g::GraphPanelWidth, graphsHeight);
    int y = graphsHeight - g::StatusBarCount * g::StatusBarHeight;
    for (platform::TStatusBarPro* bar : {StatusBarPro1, StatusBarPro2, StatusBarPro3, StatusBarPro4}) {
        bar->setGeometry(0, y, g::GraphPanelWidth, g::StatusBarHeight);
        y += g::StatusBarHeight;
    }
    const int frameHeight = height - g::TitleBarHeight;
    Bevel_Left->setGeometry(0, g::TitleBarHeight, g::BevelWidth, frameHeight);
    Bevel_Right->setGeometry(g::ClientWidth - g::BevelWidth, g::TitleBarHeight, g::BevelWidth, frameHeight);
    Bevel_Bottom->setGeometry(0, height - g::BevelWidth, g::ClientWidth, g::BevelWidth);
}

void TMain::FormCreate() {
    HookActivation();
    SetWindowHeight(geometry::FullHeight);
    const std::int32_t instances = m_sampler.CountProcessors();
    CoreCount = instances > 0 ? instances - 1 : 0;
    if (CoreCount == 1)
        StatusBarPro4->SetShowHint(false);
    // More than four processors: each core of the four-processor layout is a
    // group of them, named so in the panels and the tray hints.
    if (const std::span<const cpu::TProcessorGroup> groups = m_sampler.Groups(); !groups.empty()) {
        const std::array<QString, 4> names = GroupNames(groups);
        const std::array<QString, 4> captions = GroupCaptions(names);
        for (int g = 0; g < 4; ++g) {
            StatusBarPro2->SetText(g, captions[static_cast<std::size_t>(g)]);
            StatusBarPro2->SetText(g + 4, captions[static_cast<std::size_t>(g)]);
        }
        TrayIcons.CoreNames = names;
    }
    InitializeMsgOptions();
    // The second icon set, on request; the items keep their image indices.
    if (m_arguments.size() > 1 && m_arguments.at(1) == QStringLiteral("-stdicons"))
        PopupMenu_Main->SetImages(Icons(MainMenuIcons(true)));
    LoadSettings();
    DetailedTrayHintChanged();
    Graphs->CoreCount = CoreCount;
    SetUpGraphs(settings::Config);
    const common::TLayout* layout = common::LayoutFor(CoreCount, settings::Config.X4SingleIcon);
    TrayIcons.InitStartImages(CoreCount, layout, X4singleicon);
    ApplyLayout();
    TrayIcons.ShowEntries(layout);
    if (m_centreWhenShown)
        CentreOnScreen(*this);
    // The averages are zero; the elapsed time counts from here.
    Sampling->ResetTimer();
    const tray::BarColors colors{settings::Config.TrayColor, settings::Config.TrayBackColor};
    Sampling->Post([painter = TrayPainter.get(), colors] { painter->SetBarColors(colors); });
    // No layout: nothing is sampled. The first tick follows the snapshot
    // taken above by one period.
    if (layout) {
        Sampling->Start(*layout);
        ClockView->SetTicksBringIt(true);
    }
    TimerHide.SetEnabled(true);
}

void TMain::LoadSettings() {
    settings::TConfigRecord& config = settings::Config;
    settings::RemoveInterruptedSaves(m_configFileName);
    const settings::LoadResult loaded = settings::LoadConfig(m_configFileName, config);
    if (loaded == settings::LoadResult::NoFile) {
        settings::SetDefaults(config);
        m_centreWhenShown = true;
    } else {
        RestorePopupMenu_Main();
        move(config.WindowLeft, config.WindowTop);
        if (config.WindowFormStyle == settings::fsStayOnTop) {
            SetStayOnTop(true);
            onTop->SetBevelOuter(TBevelCut::Lowered);
            onTop->SetColor(common::clLime);
        }
        // The stored pictures have black frames.
        if (config.TrayBorderColor != 0)
            Set_TrayBorderColor(common::clBlack, config.TrayBorderColor);
    }
    // A file that exists but could not be read is the user's still: the empty
    // record of this run must never be written over it.
    m_settingsReady = loaded != settings::LoadResult::Unreadable;
}

// The grid with the strips in place, the gradient and the pen from the
// settings, an empty history. The record holds the look: the graphs' copy is
// read from it (settings::LookOf) and written nowhere else, so a command
// changes the record and has the graphs read it again before they redraw.
void TMain::SetUpGraphs(const settings::TConfigRecord& config) {
    Graphs->Look = common::DrawnLook(settings::LookOf(config));
    Graphs->MakeNewGraphs(2);
    Graphs->Fill_GradientColors(Graphs->Look.GradientMode);
    Graphs->Set_PenColor(Graphs->Look.LowColor);
    Graphs->ClearHistory();
}

void TMain::AppendGraphs(std::span<const double> usages) {
    Graphs->AppendGraphSamples(usages.first(std::min(usages.size(), static_cast<std::size_t>(std::max(CoreCount, 0)))));
}

void TMain::SkipGraphs(std::uint64_t ticks) {
    for (int i = 0; i < std::min(CoreCount, graphs::GraphSlots); ++i)
        Graphs->SkipSamples(static_cast<std::uint8_t>(i), ticks);
}

// The ticks the graphs have not drawn yet, oldest first: every tick while
// the window shows, or all the ring still holds when it shows again. The
// same appends as ticking live, so the pixels are the same.
void TMain::FeedGraphs(std::span<const monitor::TSample> samples, std::uint64_t lost) {
    SkipGraphs(lost);
    for (const monitor::TSample& sample : samples)
        AppendGraphs(std::span<const double>(sample.Usages.data(), sample.Count));
}

void TMain::ApplyLayout() {
    const bool layout = CoreCount >= 1 && CoreCount <= geometry::GraphCount;
    for (int i = 1; i < geometry::GraphCount; ++i)
        Graph[static_cast<std::size_t>(i)]->setVisible(layout && i < CoreCount);
    // Without a layout the window keeps the height of four graphs.
    SetWindowHeight(geometry::WindowHeight(layout ? CoreCount : geometry::GraphCount));
    if (CoreCount >= 1 && CoreCount <= 3) {
        for (int c = CoreCount; c < 4; ++c) {
            for (platform::TStatusBarPro* bar : {StatusBarPro2, StatusBarPro3}) {
                bar->SetFontColor(c, common::clGrayText);
                bar->SetFontColor(c + 4, common::clGrayText);
            }
        }
    }
}

void TMain::TimerHideTimer() {
    hide();
    // 255 is no blending at all.
    SetAlphaBlendValue(settings::ShownAlphaBlendValue(settings::Config));
    TimerHide.SetEnabled(false);
    // Hidden with no tray, the window could not be had back: it stays, and
    // closing it ends the program until a tray comes.
    const bool noTray = !TrayIcons.Tray.HostThere();
    if (noTray)
        std::fputs("quellix: no system tray found; the window stays open and closing it ends the program\n", stderr);
    if (m_showWhenStarted || noTray)
        ShowOrRaiseTool(m_window);
    if (noTray && !m_showWhenStarted)
        TrayWait.Start(LateTrayMs);
}

void TMain::TrayCame() {
    if (!TrayIcons.Tray.HostThere())
        return;
    TrayWait.Stop();
    std::fputs("quellix: a system tray came; the window hides into it\n", stderr);
    // As the tray menu's command hides it: its caption reads "Unhide Tool" again.
    if (isVisible())
        ShowOrHideTool(m_window);
}

void TMain::CloseRefused() {
    if (isVisible() && !TrayIcons.Tray.HostThere())
        ExitClick();
    else
        ShowOrHide(*this);
}

void TMain::ShowRequested() {
    if (ExitRequested)
        return;
    TrayWait.Stop(); // asked for: the window stays
    if (TimerHide.Enabled())
        m_showWhenStarted = true;
    else
        ShowOrRaiseTool(m_window);
}

void TMain::PullLatestTicks() {
    const monitor::TPublishedTick last = Sampling->LastTick();
    if (last.Layout)
        monitor::ShowFigures(*last.Layout, last.State, *TickView);
    if (!OnSamples)
        return;
    if (m_samples.empty())
        m_samples.resize(monitor::TSampleRing::Capacity);
    const monitor::TSampleRead read = Sampling->ReadSamples(m_samplesShown, m_samples);
    if (read.Count == 0)
        return;
    m_samplesShown = m_samples[read.Count - 1].Sequence;
    OnSamples(std::span<const monitor::TSample>(m_samples.data(), read.Count), read.Lost);
}

void TMain::OnSamplerRequest() {
    TrayPainter->ShowChangedIcons();
    // A StatusNotifierItem host reports no motion over the entry: there the
    // detailed tooltip follows the ticks (the entry takes only a changed text).
    if (settings::Config.DetailedTrayHint == 1 && TrayIcons.Tray.ToolkitCarries())
        ShowDetailedTrayHint();
    if (isVisible()) {
        PullLatestTicks();
        ClockView->Update();
        // Paint what the tick changed now, before the event loop sends the
        // scrolls on their own: the display server hears of a tick once.
        QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
    }
    // Last: the error box runs its own event loop.
    if (const std::exception_ptr failure = Sampling->TakeFailure())
        std::rethrow_exception(failure);
}

// From now on every tick posts a request; this pull brings the window up to
// date with the ticks it missed while hidden.
void TMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    TrayPainter->SetShown(true);
    ClockView->SetShown(true);
    PullLatestTicks();
    if (m_redrawWhenShown) {
        m_redrawWhenShown = false;
        RedrawGraphs(true);
    }
}

// The first hide ends the start-up: from then on the window shows on screen
// whenever it is shown. Hidden, the window hears of no tick.
void TMain::hideEvent(QHideEvent* event) {
    TrayPainter->SetShown(false);
    ClockView->SetShown(false);
    setAttribute(Qt::WA_DontShowOnScreen, false);
    QWidget::hideEvent(event);
}

void TMain::FormClose() {
    platform::Guarded([this] { SaveSettings(); });
    // exit, not quit: quit would close the window again and save twice.
    QCoreApplication::exit(0);
}

// Never ends the program itself: inside the session manager's request that is
// forbidden, and a cancelled logout would lose the program. The session's
// real end (a signal, the display going away, the last close request) does.
void TMain::QueryEndSession(bool ending) {
    SaveSettings();
    if (ending)
        ExitRequested = true;
}

void TMain::EndSessionCancelled() {
    ExitRequested = false;
}

void TMain::SaveSettings() {
    // A start-up that failed before the settings were read has nothing of the
    // user's to save; writing the empty record would wipe the file.
    if (!m_settingsReady)
        return;
    const QPoint place = pos();
    settings::StampConfig(settings::Config, common::ProgramCaption, place.x(), place.y());
    // The session's end may ask again (commit request, then the signal or the
    // exit that ends it): the same record is written once.
    if (m_lastSaved && std::memcmp(m_lastSaved.get(), &settings::Config, sizeof settings::Config) == 0)
        return;
    ++m_saveCount;
    if (settings::WriteConfig(m_configFileName, settings::Config)) {
        if (!m_lastSaved)
            m_lastSaved = std::make_unique<settings::TConfigRecord>();
        *m_lastSaved = settings::Config;
    }
}

} // namespace ui
