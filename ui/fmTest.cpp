#include "ui/fmTest.h"

#include "platform/Dialogs.h"
#include "settings/ConfigRecord.h"
#include "ui/Pictures.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace ui {

using common::TColor;
using platform::TBevel;
using platform::TBevelCut;
using platform::TStatusPanel;

namespace {

const char* const Caption = "Quellix v1.3.2 PR";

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

std::vector<QIcon> Icons(const std::vector<QImage>& images) {
    std::vector<QIcon> icons;
    for (const QImage& image : images)
        icons.emplace_back(QPixmap::fromImage(image));
    return icons;
}

} // namespace

TMain::TMain(cpu::Sampler& sampler, platform::System& system, std::string configFileName,
             const QStringList& arguments)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_sampler(sampler), m_system(system),
      m_configFileName(std::move(configFileName)), m_arguments(arguments) {
    setWindowTitle(QString::fromLatin1(Caption));
    setAttribute(Qt::WA_QuitOnClose, false);
    // Shown fully transparent until TimerHide applies the stored value.
    setWindowOpacity(0.0);
    move(DesignedLeft, DesignedTop);
    BuildWindow();
    BuildMenus();
    TickView = std::make_unique<TTickView>(TrayIcons,
                                           TFigureViews{StatusBarPro2, StatusBarPro3, StatusBarPro4, Rainbow, PanelTime},
                                           QLocale().decimalPoint().front());
    Stats = std::make_unique<monitor::TUsageStatistics>(m_clock, TickView->TickDecimalPoint());
    SpeedButtonAvgReset->SetOnClick([this] { Stats->ResetTimer(); });
    TimerX1.SetOnTimer([this] { TimerX1Timer(); });
    TimerX2.SetOnTimer([this] { TimerX2Timer(); });
    TimerX3.SetOnTimer([this] { TimerX3Timer(); });
    TimerX4.SetOnTimer([this] { TimerX4Timer(); });
    TimerX4ALT.SetOnTimer([this] { TimerX4ALTTimer(); });
    TimerHide.SetOnTimer([this] { TimerHideTimer(); });
    platform::Guarded([this] { FormCreate(); });
}

TMain::~TMain() = default;

void TMain::BuildWindow() {
    setFixedSize(ClientWidth, 421);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::ToQColor(common::clBtnFace));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(platform::MakeFont({"MS Sans Serif"}, 11));

    m_panelMain = new QWidget(this);
    m_panelMain->setGeometry(0, 0, ClientWidth, 421);
    auto* backgroundMain = new platform::TImage(m_panelMain, QRect(0, 0, 442, 391), true);
    backgroundMain->SetPicture(VerticalGradient(common::clWhite, common::RGB(0, 96, 191)));

    // Title bar: gradient, logo, title, buttons, the Rainbow strip and its frame.
    auto* titleBar = new QWidget(m_panelMain);
    titleBar->setGeometry(0, 0, ClientWidth, 60);
    auto* titleImage = new platform::TImage(titleBar, QRect(0, 0, 442, 60), true);
    titleImage->SetPicture(VerticalGradient(common::RGB(0, 96, 191), common::clWhite));
    auto* logo = new platform::TImage(titleBar, QRect(5, 7, 48, 48), false);
    logo->SetPicture(Logo());
    Title = new platform::TLabel(titleBar, QRect(55, 7, 296, 20), QStringLiteral(" Quellix v1.3b Pre Release"),
                                 platform::MakeFont({"MS Sans Serif"}, 16, true), common::clNavy);
    const QFont buttonFont = platform::MakeFont({"MS Sans Serif"}, 13, true);
    new TBevel(titleBar, QRect(384, 4, 26, 22), TBevelCut::Raised);
    new platform::TSpeedButton(titleBar, QRect(385, 5, 24, 20), QStringLiteral("---"), buttonFont, common::clNavy);
    new TBevel(titleBar, QRect(410, 4, 26, 22), TBevelCut::Raised);
    new platform::TSpeedButton(titleBar, QRect(411, 5, 24, 20), QStringLiteral("X"), buttonFont, common::clNavy);
    new TBevel(titleBar, QRect(68, 41, 306, 12), TBevelCut::Raised);
    new TBevel(titleBar, QRect(70, 43, 302, 8), TBevelCut::Lowered);
    Rainbow = new platform::TImage(titleBar, QRect(71, 44, 300, 6), false);
    Rainbow->SetPicture(RainbowRamp());
    Rainbow->setToolTip(QStringLiteral("Global Current Usage"));
    auto* about = new platform::TImage(titleBar, QRect(428 + 2, 41 + 2, 4, 10), false);
    about->SetPicture(AboutGlyph());
    about->setToolTip(QStringLiteral("About..."));
    new TBevel(titleBar, QRect(0, 0, ClientWidth, 4), TBevelCut::Raised);
    new TBevel(titleBar, QRect(0, 56, ClientWidth, 4), TBevelCut::Raised);
    new TBevel(titleBar, QRect(0, 0, 4, 60), TBevelCut::Raised);
    new TBevel(titleBar, QRect(436, 0, 4, 60), TBevelCut::Raised);

    // Graph panel: background, one graph per processor, the status bars at its foot.
    m_panelGraphs = new QWidget(m_panelMain);
    auto* backgroundGraph = new platform::TImage(m_panelGraphs, QRect(0, 0, 432, 317), true);
    backgroundGraph->SetPicture(VerticalGradient(common::clWhite, common::RGB(59, 123, 205)));
    m_backgroundGraph = backgroundGraph;
    for (int i = 0; i < 4; ++i) {
        Graph[static_cast<std::size_t>(i)] =
            new platform::TImage(m_panelGraphs, QRect(8, 8 + GraphStep * i, 418, 50), false);
        Graph[static_cast<std::size_t>(i)]->SetPicture(platform::TBitmap(418, 50, common::clBlack).Image());
        Graph[static_cast<std::size_t>(i)]->setVisible(i == 0);
    }

    StatusBarPro1 = new platform::TStatusBarPro(m_panelGraphs, 0x00D59453,
                                                Panels({"Average  ", "Current Usage "}, 216, true, common::clBlack));
    SpeedButtonAvgReset = new platform::TSpeedButton(StatusBarPro1, QRect(0, 2, 70, 15), QStringLiteral("Reset"),
                                                     PanelFont(), common::clBlack);
    SpeedButtonAvgReset->setObjectName(QStringLiteral("SpeedButtonAvgReset"));
    PanelTime = new platform::TPanel(StatusBarPro1, QRect(145, 2, 70, 15), 0x00D59453, TBevelCut::Lowered);
    PanelTime->setFont(PanelFont());
    onTop = new platform::TPanel(StatusBarPro1, QRect(424, 3, 7, 7), 0x00D59453, TBevelCut::Raised);
    onTop->setToolTip(QStringLiteral("always on top"));

    StatusBarPro2 = new platform::TStatusBarPro(
        m_panelGraphs, 0x00DBA46C,
        Panels({"Core 0  ", "Core 1  ", "Core 2  ", "Core 3  ", "Core 0  ", "Core 1  ", "Core 2  ", "  Core 3"}, 54,
               true, common::clWhite));
    StatusBarPro3 = new platform::TStatusBarPro(m_panelGraphs, 0x00E1B486,
                                                Panels({"", "", "", "", "", "", "", ""}, 54, false, common::clBlack));
    std::vector<TStatusPanel> global = Panels({"", "", ""}, 81, false, common::clBlack);
    global[0].Hint = QStringLiteral("Global Average Usage");
    global[1].Width = 270;
    global[1].Font = PanelFont(true);
    global[2].Hint = QStringLiteral("Global Current Usage");
    StatusBarPro4 = new platform::TStatusBarPro(m_panelGraphs, 0x00E8C49F, std::move(global));
    StatusBarPro4->SetShowHint(true);

    m_frameBevels = {new TBevel(m_panelMain, {}, TBevelCut::Raised), new TBevel(m_panelMain, {}, TBevelCut::Raised),
                     new TBevel(m_panelMain, {}, TBevelCut::Raised)};
    SetWindowHeight(421);
}

// Everything below the title bar follows the window's height: the status
// bars sit at the foot of the graph panel, the frame along the edges.
void TMain::SetWindowHeight(int height) {
    setFixedSize(ClientWidth, height);
    m_panelMain->setGeometry(0, 0, ClientWidth, height);
    const int graphsHeight = height - 63;
    m_panelGraphs->setGeometry(4, 60, 432, graphsHeight);
    m_backgroundGraph->setGeometry(0, 0, 432, graphsHeight);
    int y = graphsHeight - 4 * StatusBarHeight;
    for (platform::TStatusBarPro* bar : {StatusBarPro1, StatusBarPro2, StatusBarPro3, StatusBarPro4}) {
        bar->setGeometry(0, y, 432, StatusBarHeight);
        y += StatusBarHeight;
    }
    m_frameBevels[0]->setGeometry(0, 60, 4, height - 60);
    m_frameBevels[1]->setGeometry(436, 60, 4, height - 60);
    m_frameBevels[2]->setGeometry(0, height - 4, ClientWidth, 4);
}

void TMain::BuildMenus() {
    using platform::TMenuItem;
    PopupMenu_Main = std::make_unique<platform::TPopupMenu>();
    struct Top {
        const char* name;
        const char* caption;
        int image;
    };
    const Top items[] = {{"Trayiconcolor", "Tray Icon Color", 0},
                         {nullptr, nullptr, -1},
                         {nullptr, nullptr, -1},
                         {"GraphColors", "Graph Colors", -1},
                         {"CurveColors", "Curve Colors", -1},
                         {"Gradientgraphcurve", "Color Gradient", 1},
                         {"CurveStyle", "Drawing Style", 3},
                         {nullptr, nullptr, -1},
                         {"Presets", "Presets", 2},
                         {nullptr, nullptr, -1},
                         {nullptr, nullptr, -1},
                         {"X4singleicon", "Quad Core Single Icon", 4},
                         {"Transparency", "Transparency", 5}};
    for (const Top& top : items) {
        if (!top.name) {
            PopupMenu_Main->Add(TMenuItem::Separator());
            continue;
        }
        auto item = std::make_unique<TMenuItem>(QString::fromLatin1(top.name), QString::fromLatin1(top.caption));
        item->ImageIndex = top.image;
        PopupMenu_Main->Add(std::move(item));
    }
    X4singleicon = PopupMenu_Main->Find(QStringLiteral("X4singleicon"));
    PopupMenu_Main->SetImages(Icons(MainMenuIcons(false)));

    PopupMenu_Tray = std::make_unique<platform::TPopupMenu>();
    auto show = std::make_unique<TMenuItem>(QStringLiteral("ShowTool"), QStringLiteral("Unhide Tool"));
    show->ImageIndex = 0;
    show->SetOnClick([this](TMenuItem&) { ShowToolClick(); });
    ShowTool = &PopupMenu_Tray->Add(std::move(show));
    PopupMenu_Tray->Add(TMenuItem::Separator());
    auto exit = std::make_unique<TMenuItem>(QStringLiteral("Exit1"), QStringLiteral("Exit"));
    exit->ImageIndex = 1;
    exit->SetOnClick([this](TMenuItem&) { ExitClick(); });
    PopupMenu_Tray->Add(std::move(exit));
    PopupMenu_Tray->SetImages(Icons(TrayMenuIcons()));

    for (platform::TSysTray* entry : {&TrayIcons.Tray, &TrayIcons.Tray1}) {
        entry->SetPopupMenu(PopupMenu_Tray.get());
        entry->SetOnDblClick([this] { ShowToolClick(); });
    }
}

void TMain::FormCreate() {
    SetWindowHeight(FullHeight);
    const std::int32_t instances = m_sampler.CountProcessors();
    CoreCount = instances > 0 ? instances - 1 : 0;
    if (CoreCount == 1)
        StatusBarPro4->SetShowHint(false);
    // The second icon set, on request; the items keep their image indices.
    if (m_arguments.size() > 1 && m_arguments.at(1) == QStringLiteral("-stdicons"))
        PopupMenu_Main->SetImages(Icons(MainMenuIcons(true)));
    LoadSettings();
    const common::TLayout* layout = common::LayoutFor(CoreCount, settings::Config.X4SingleIcon);
    TrayIcons.InitStartImages(CoreCount, layout, X4singleicon);
    ApplyLayout();
    TrayIcons.ShowEntries(layout);
    if (m_centreWhenShown)
        CentreOnScreen();
    // The averages are zero; the elapsed time counts from here.
    Stats->ResetTimer();
    // No layout: nothing is sampled.
    if (layout)
        Timer(layout->Timer).SetEnabled(true);
    TimerHide.SetEnabled(true);
}

void TMain::LoadSettings() {
    settings::TConfigRecord& config = settings::Config;
    if (settings::LoadConfig(m_configFileName, config) == settings::LoadResult::NoFile) {
        settings::SetDefaults(config);
        m_centreWhenShown = true;
    } else {
        move(config.WindowLeft, config.WindowTop);
        if (config.WindowFormStyle == settings::fsStayOnTop) {
            setWindowFlag(Qt::WindowStaysOnTopHint, true);
            onTop->SetBevelOuter(TBevelCut::Lowered);
            onTop->SetColor(common::clLime);
        }
    }
    m_settingsReady = true;
}

// First run: the window appears in the middle of the screen, at its final size.
void TMain::CentreOnScreen() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void TMain::ApplyLayout() {
    for (int i = 1; i < 4; ++i)
        Graph[static_cast<std::size_t>(i)]->setVisible(CoreCount >= 2 && CoreCount <= 4 && i < CoreCount);
    switch (CoreCount) {
    case 1: SetWindowHeight(FullHeight - 3 * GraphStep); break;
    case 2: SetWindowHeight(FullHeight - 2 * GraphStep); break;
    case 3: SetWindowHeight(FullHeight - GraphStep); break;
    default: break;
    }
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
    const std::uint8_t alpha = settings::Config.AlphaBlendValue;
    setWindowOpacity(alpha / 255.0);
    TimerHide.SetEnabled(false);
    if (alpha == 255)
        setWindowOpacity(1.0);
}

void TMain::ShowToolClick() {
    setVisible(!isVisible());
    if (ShowTool) // freed once Exit was chosen
        ShowTool->SetCaption(isVisible() ? QStringLiteral("Hide Tool") : QStringLiteral("Unhide Tool"));
    if (isVisible()) {
        showNormal();
        raise();
        activateWindow();
    }
}

void TMain::ExitClick() {
    ExitRequested = true;
    // The rest runs once the tray menu that chose Exit is no longer on the stack.
    QTimer::singleShot(0, this, [this] {
        PopupMenu_Main.reset();
        PopupMenu_Tray.reset();
        ShowTool = nullptr;
        X4singleicon = nullptr;
        close();
    });
}

void TMain::closeEvent(QCloseEvent* event) {
    if (!ExitRequested) {
        setVisible(!isVisible());
        event->ignore();
        return;
    }
    platform::Guarded([this] { SaveSettings(); });
    event->accept();
    // exit, not quit: quit would close the window again and save twice.
    QCoreApplication::exit(0);
}

void TMain::QueryEndSession() {
    SaveSettings();
    ExitRequested = true;
    // exit, not quit: quit would close the window again and save twice.
    QCoreApplication::exit(0);
}

void TMain::SaveSettings() {
    // A start-up that failed before the settings were read has nothing of the
    // user's to save; writing the empty record would wipe the file.
    if (!m_settingsReady)
        return;
    const QPoint place = pos();
    settings::SaveConfig(m_configFileName, settings::Config, Caption, place.x(), place.y());
    ++m_saveCount;
}

} // namespace ui
