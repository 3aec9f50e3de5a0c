// The main window and its tray entries on a real X display with a real tray
// host, fed a chosen /proc/stat through the performance-data seam.
#include "common/Exception.h"
#include "platform/Dialogs.h"
#include "platform/PerfDataBuilder.h"
#include "settings/ConfigRecord.h"
#include "ui/MenuTable.h"
#include "ui/Pictures.h"
#include "ui/fmTest.h"

#include "tests/support/InertSystem.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ui_test::ProcessEventsFor;
using ui_test::RecordingDialogs;

namespace fs = std::filesystem;

// `user` jiffies of user time on each processor.
std::string StatText(int processors, int user = 10) {
    std::string text = "cpu  100 0 100 1000 0 0 0 0 0 0\n";
    for (int i = 0; i < processors; ++i)
        text += "cpu" + std::to_string(i) + " " + std::to_string(user) + " 0 10 100 0 0 0 0 0 0\n";
    text += "intr 1 2 3\nctxt 42\n";
    return text;
}

// A start image as the entry shows it.
QImage ShownStartImage(tray::StartImage layout) {
    platform::TImageList list;
    list.AddMasked(tray::MakeStartImage(layout), tray::MaskColor);
    return list.Icon(0);
}

// Windows of this process that the tray host has embedded: in the tree below
// the host's "panel" window, those that carry this program's window class.
int EmbeddedTrayIcons() {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    xwininfo.waitForFinished(5000);
    const QStringList lines = QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QString ownClass = QStringLiteral("(\"%1\"").arg(QCoreApplication::applicationName());
    const QString ownInstance =
        QStringLiteral("(\"%1\"").arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    int count = 0;
    qsizetype panelIndent = -1;
    for (const QString& line : lines) {
        const qsizetype indent = line.size() - line.trimmed().size();
        if (line.contains(QStringLiteral("\"panel\": (\"panel\""))) {
            panelIndent = indent;
            continue;
        }
        if (panelIndent < 0 || line.trimmed().isEmpty())
            continue;
        if (indent <= panelIndent && line.trimmed().startsWith(QStringLiteral("0x"))) {
            panelIndent = -1;
            continue;
        }
        if (line.contains(ownInstance) || line.contains(ownClass))
            ++count;
    }
    return count;
}

// The real sampler, made to fail on request as a damaged block would.
class BreakableSampler : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return real->CountProcessors(); }
    void SampleProcessors() override {
        if (broken.load()) {
            ++failures;
            throw common::Exception("Invalid \"Processor\" performance data: broken instance list");
        }
        if (fullLoadProcessors > 0) {
            userJiffies += 10;
            std::ofstream(stat, std::ios::binary | std::ios::trunc) << StatText(fullLoadProcessors, userJiffies);
        }
        real->SampleProcessors();
    }
    double ProcessorUsage(std::int32_t index) override { return real->ProcessorUsage(index); }
    cpu::CpuUsage* real = nullptr;
    std::atomic<bool> broken{false}; // set by the test, read on the sampler thread
    std::atomic<int> failures{0};    // snapshots that raised
    // Set before the start: each snapshot first finds every one of this many
    // processors in `stat` busy for 10 more jiffies and idle for none.
    int fullLoadProcessors = 0;
    std::string stat;
    int userJiffies = 10; // the sampler thread's own once it runs
};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quellix-ui-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_config = (m_dir / "quellix.cfg").string();
        std::memset(&settings::Config, 0, sizeof settings::Config);
        platform::SetDialogs(&m_dialogs);
    }
    void TearDown() override {
        m_main.reset();
        m_sampler.reset();
        m_registry.reset();
        platform::SetDialogs(nullptr);
        fs::remove_all(m_dir);
    }

    void WriteStat(const std::string& text) {
        std::ofstream(m_dir / "stat", std::ios::binary | std::ios::trunc) << text;
    }
    // From the first tick on, every processor is fully busy.
    void FullLoad(int processors) {
        m_breakable.fullLoadProcessors = processors;
        m_breakable.stat = (m_dir / "stat").string();
    }
    void WriteConfig(std::uint8_t x4SingleIcon, std::uint8_t alpha = 200, std::int16_t left = 30,
                     std::int16_t top = 40) {
        settings::TConfigRecord record;
        settings::SetDefaults(record);
        record.X4SingleIcon = x4SingleIcon;
        record.AlphaBlendValue = alpha;
        record.WindowLeft = left;
        record.WindowTop = top;
        std::ofstream(m_config, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    ui::TMain& Start(const QStringList& arguments = {QStringLiteral("quellix.bin")}) {
        m_registry = std::make_unique<platform::ProcStatRegistry>((m_dir / "stat").string(), platform::MachineSystem());
        m_sampler = std::make_unique<cpu::CpuUsage>(*m_registry, platform::MachineSystem());
        m_breakable.real = m_sampler.get();
        m_main = std::make_unique<ui::TMain>(m_breakable, platform::MachineSystem(), m_config, arguments);
        m_main->show();
        return *m_main;
    }
    // Runs the events until TimerHide has hidden the window after start-up
    // (100 ms on an idle machine; a loaded one may take far longer).
    void WaitForStartUpHide() {
        ASSERT_TRUE(ProcessEventsUntil([&] { return !m_main->TimerHide.Enabled(); }));
    }
    // Runs the events until `done` holds; false when it did not within a
    // time that only a broken program takes, however loaded the machine.
    static bool ProcessEventsUntil(const std::function<bool()>& done) {
        QElapsedTimer wait;
        wait.start();
        while (!done() && wait.elapsed() < 60000)
            ProcessEventsFor(10);
        return done();
    }
    // Runs the events until the sampler thread has published `ticks` ticks
    // that handed on usages (a tick that fails at its snapshot hands on none).
    bool WaitForTicks(std::uint64_t ticks) {
        return ProcessEventsUntil([&] { return m_main->Sampling->LastSequence() >= ticks; });
    }
    // The layout whose tick runs, by its timer: 0..4 for TimerX1, X2, X3,
    // X4, X4ALT; -1 when none runs.
    int RunningTimer() const {
        const common::TLayout* layout = m_main->SamplingLayout();
        return layout ? static_cast<int>(layout->Timer) : -1;
    }

    fs::path m_dir;
    std::string m_config;
    RecordingDialogs m_dialogs;
    std::unique_ptr<platform::ProcStatRegistry> m_registry;
    std::unique_ptr<cpu::CpuUsage> m_sampler;
    BreakableSampler m_breakable;
    std::unique_ptr<ui::TMain> m_main;
};

struct LayoutCase {
    int processors;
    std::uint8_t x4SingleIcon;
    int height;
    int graphs;
    const char* hint;
    bool secondEntry;
    int startImage; // -1: no layout
    int timer;      // 0..4: TimerX1, X2, X3, X4, X4ALT; -1 none
};

class LayoutTest : public MainWindowTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, WindowTrayAndTimerFollowTheProcessorCount) {
    const LayoutCase& c = GetParam();
    WriteStat(StatText(c.processors));
    WriteConfig(c.x4SingleIcon);
    ui::TMain& main = Start();

    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_EQ(main.CoreCount, c.processors);
    EXPECT_EQ(main.height(), c.height);
    EXPECT_EQ(main.width(), 440);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(!main.Graph[static_cast<std::size_t>(i)]->isHidden(), i < c.graphs) << "graph " << i;

    // Panels of absent processors are grey in both bars; the rest keep their colours.
    const bool layout = c.processors >= 1 && c.processors <= 4;
    for (int panel = 0; panel < 8; ++panel) {
        const bool absent = layout && (panel % 4) >= c.processors;
        EXPECT_EQ(main.StatusBarPro2->Panel(panel).FontColor, absent ? common::clGrayText : common::clWhite);
        EXPECT_EQ(main.StatusBarPro3->Panel(panel).FontColor, absent ? common::clGrayText : common::clBlack);
    }
    EXPECT_EQ(main.StatusBarPro4->ShowHint(), c.processors != 1);

    // Title bar 60, graph panel, bottom bevel 4: the status bars end where the
    // bevel starts, the first 8 pixels below the last graph.
    const int bevelTop = c.height - 4;
    EXPECT_EQ(main.Bevel_Bottom->geometry(), QRect(0, bevelTop, 440, 4));
    const platform::TStatusBarPro* bars[] = {main.StatusBarPro1, main.StatusBarPro2, main.StatusBarPro3,
                                             main.StatusBarPro4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(QRect(bars[i]->mapTo(&main, QPoint(0, 0)), bars[i]->size()),
                  QRect(4, bevelTop - (4 - i) * 19, 432, 19))
            << "status bar " << i + 1;
    }
    if (layout) {
        const QWidget* last = main.Graph[static_cast<std::size_t>(c.graphs - 1)];
        EXPECT_EQ(bars[0]->mapTo(&main, QPoint(0, 0)).y() - last->mapTo(&main, QPoint(0, 50)).y(), 8);
    }
    EXPECT_EQ(main.X4singleicon->Visible(), c.processors >= 4);

    EXPECT_TRUE(main.TrayIcons.Tray.Visible());
    EXPECT_EQ(main.TrayIcons.Tray.Hint().toStdString(), c.hint);
    EXPECT_EQ(main.TrayIcons.Tray.ShownHint().toStdString(), c.hint);
    EXPECT_EQ(main.TrayIcons.Tray1.Visible(), c.secondEntry);
    if (c.secondEntry) {
        EXPECT_EQ(main.TrayIcons.Tray1.Hint(), QStringLiteral("Core 2,3"));
        EXPECT_EQ(main.TrayIcons.Tray1.Icon(), ShownStartImage(tray::TwoBars));
    }
    if (c.startImage >= 0) {
        EXPECT_EQ(main.TrayIcons.Tray.Icon(), ShownStartImage(static_cast<tray::StartImage>(c.startImage)));
    } else {
        EXPECT_TRUE(main.TrayIcons.Tray.Icon().isNull());
    }
    EXPECT_EQ(main.TrayIcons.ImageList.Count(), 0);

    EXPECT_EQ(RunningTimer(), c.timer);
    EXPECT_TRUE(main.TimerHide.Enabled());

    // The tray host really embeds the entries.
    const int entries = c.secondEntry ? 2 : 1;
    ProcessEventsUntil([&] { return EmbeddedTrayIcons() == entries; });
    EXPECT_EQ(EmbeddedTrayIcons(), entries);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         testing::Values(LayoutCase{1, 0, 206, 1, "Core 0", false, 0, 0},
                                         LayoutCase{2, 0, 264, 2, "Core 0,1", false, 1, 1},
                                         LayoutCase{3, 0, 322, 3, "Core 0,1,2", false, 2, 2},
                                         LayoutCase{4, 0, 380, 4, "Core 0,1", true, 1, 3},
                                         LayoutCase{4, 1, 380, 4, "Core 0,1,2,3", false, 3, 4},
                                         LayoutCase{6, 0, 380, 1, "Core 0,1", false, -1, -1},
                                         // 257 and 258 would wrap to 1 and 2 in eight bits.
                                         LayoutCase{257, 0, 380, 1, "Core 0,1", false, -1, -1},
                                         LayoutCase{258, 1, 380, 1, "Core 0,1", false, -1, -1}),
                         [](const testing::TestParamInfo<LayoutCase>& param) {
                             return std::to_string(param.param.processors) + "cpus_single" +
                                    std::to_string(param.param.x4SingleIcon);
                         });

TEST_F(MainWindowTest, HidesAfterStartWithTheStoredOpacity) {
    WriteStat(StatText(2));
    WriteConfig(0, 255);
    ui::TMain& main = Start();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.windowOpacity(), 0.0);
    EXPECT_EQ(main.pos(), QPoint(30, 40));
    WaitForStartUpHide();
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(main.TimerHide.Enabled());
    EXPECT_EQ(main.windowOpacity(), 1.0);
}

// The clock thread runs from the start, hidden or not; a shown window's
// panel follows its estimates (this machine's counter: some MHz above 0).
TEST_F(MainWindowTest, ClockPanelFollowsTheEstimatesWhileShown) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    ASSERT_TRUE(ProcessEventsUntil([&] { return main.Clock->Estimate().has_value(); }));
    EXPECT_TRUE(main.ClockText().endsWith(QStringLiteral(" MHz"))) << main.ClockText().toStdString();
    EXPECT_GT(*main.Clock->Estimate(), 0.0);
    main.ShowToolClick();
    ASSERT_TRUE(main.isVisible());
    EXPECT_EQ(main.StatusBarPro4->Panel(1).Text, main.ClockText());
    // The next estimate reaches the shown panel by itself.
    const double first = *main.Clock->Estimate();
    ASSERT_TRUE(ProcessEventsUntil([&] { return *main.Clock->Estimate() != first; }));
    EXPECT_TRUE(ProcessEventsUntil([&] { return main.StatusBarPro4->Panel(1).Text == main.ClockText(); }));
    main.StopSampling();
}

// compositor its opacity hides nothing, so it stays unmapped until it is first
// hidden; with one it is mapped at opacity 0. Later it shows either way.
TEST_F(MainWindowTest, StartUpWindowStaysUnmappedWithoutACompositor) {
    WriteStat(StatText(2));
    for (const bool compositor : {false, true}) {
        SCOPED_TRACE(compositor ? "compositor" : "no compositor");
        std::optional<ui_test::FakeCompositor> fake;
        if (compositor)
            fake.emplace();
        m_main.reset();
        ui::TMain& main = Start();
        EXPECT_TRUE(main.isVisible());
        EXPECT_EQ(ui_test::Mapped(main), compositor);
        WaitForStartUpHide();
        ASSERT_FALSE(main.isVisible());
        EXPECT_FALSE(ui_test::Mapped(main));
        main.ShowToolClick();
        EXPECT_TRUE(main.isVisible());
        EXPECT_TRUE(ui_test::Mapped(main));
    }
}

TEST_F(MainWindowTest, WithoutAFileTheDefaultsAreUsedAndTheWindowIsCentred) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    EXPECT_EQ(settings::Config.AlphaBlendValue, 200);
    EXPECT_EQ(settings::Config.TrayColor, common::clAqua);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(main.pos(), QPoint((screen.width() - 440) / 2, (screen.height() - 264) / 2));
    WaitForStartUpHide();
    EXPECT_NEAR(main.windowOpacity(), 200 / 255.0, 0.01);
}

TEST_F(MainWindowTest, CloseRequestsToggleVisibilityAndSaveNothing) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    ASSERT_FALSE(main.isVisible());
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.close());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.SaveCount(), 0);
    EXPECT_FALSE(fs::exists(m_config));
}

TEST_F(MainWindowTest, ExitFromTheTrayMenuSavesOnce) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    main.PopupMenu_Tray->Find(QStringLiteral("Exit1"))->Action()->trigger();
    ProcessEventsFor(200);
    EXPECT_TRUE(main.ExitRequested);
    EXPECT_EQ(main.SaveCount(), 1);
    EXPECT_EQ(main.PopupMenu_Tray, nullptr);
    EXPECT_EQ(main.PopupMenu_Main, nullptr);
    EXPECT_EQ(main.AboutForm, nullptr);
    ASSERT_TRUE(fs::exists(m_config));
    EXPECT_EQ(fs::file_size(m_config), 12264u);
}

TEST_F(MainWindowTest, UnhideToolTogglesTheWindowAndItsCaption) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    ASSERT_FALSE(main.isVisible());
    for (const bool visible : {true, false}) {
        main.PopupMenu_Tray->Find(QStringLiteral("ShowTool"))->Action()->trigger();
        ProcessEventsFor(50);
        EXPECT_EQ(main.isVisible(), visible);
        EXPECT_EQ(main.ShowTool->Caption(), visible ? QStringLiteral("Hide Tool") : QStringLiteral("Unhide Tool"));
    }
}

QString g_clicked;

// Both popup menus draw in the window's blues; the main menu writes navy
// (grey when disabled), the tray menu black ($00DEC5D8 when disabled).
TEST_F(MainWindowTest, PopupMenusWearTheirColours) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    const platform::TMenuColors& menu = main.PopupMenu_Main->Colors();
    const platform::TMenuColors& tray = main.PopupMenu_Tray->Colors();
    for (const platform::TMenuColors* colors : {&menu, &tray}) {
        EXPECT_EQ(colors->SeparatorBackground, 0x00D59453u);
        EXPECT_EQ(colors->SeparatorLine, 0x00D59453u);
        EXPECT_EQ(colors->ItemBackground, 0x00FFCB96u);
        EXPECT_EQ(colors->SelectedItem, 0x00E8C49Fu);
        EXPECT_EQ(colors->GradientStart, 0x00E1B486u);
        EXPECT_EQ(colors->GradientEnd, 0x00E1B486u);
    }
    EXPECT_EQ(menu.FontColor, common::clNavy);
    EXPECT_EQ(menu.DisabledFontColor, common::clGray);
    EXPECT_EQ(tray.FontColor, common::clBlack);
    EXPECT_EQ(tray.DisabledFontColor, 0x00DEC5D8u);
}

// Every column of a menu row reaches its item; a row's own rows make its
// submenu; a click hands the clicked item to the row's handler.
TEST_F(MainWindowTest, MenuRowsBecomeItems) {
    static constexpr ui::MenuRow radios[] = {
        {.name = "T10",
         .caption = "10 %",
         .tag = 229,
         .group = 5,
         .onClick = [](ui::TMain&, platform::TMenuItem& item) { g_clicked = item.Name(); }},
        ui::MenuSeparator,
        {.name = "Red", .caption = "Red", .hint = "clRed", .image = 3},
    };
    static constexpr ui::MenuRow top = {.name = "Sub", .caption = "Sub", .image = 2, .items = radios};
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    const std::unique_ptr<platform::TMenuItem> sub = ui::MakeMenuItem(top, main);
    EXPECT_EQ(sub->Name(), QStringLiteral("Sub"));
    EXPECT_EQ(sub->ImageIndex, 2);
    ASSERT_EQ(sub->Items().size(), 3u);
    ASSERT_NE(sub->Action()->menu(), nullptr);
    EXPECT_EQ(sub->Action()->menu()->actions().size(), 3);

    const platform::TMenuItem& t10 = *sub->Items()[0];
    EXPECT_EQ(t10.Caption(), QStringLiteral("10 %"));
    EXPECT_EQ(t10.Tag, 229);
    EXPECT_EQ(t10.GroupIndex, 5);
    EXPECT_TRUE(t10.RadioItem);
    EXPECT_EQ(t10.ImageIndex, -1);
    EXPECT_TRUE(sub->Items()[1]->IsSeparator());
    const platform::TMenuItem& red = *sub->Items()[2];
    EXPECT_EQ(red.Hint, QStringLiteral("clRed"));
    EXPECT_EQ(red.ImageIndex, 3);
    EXPECT_FALSE(red.RadioItem);

    g_clicked.clear();
    sub->Items()[2]->Click(); // no handler: nothing runs
    EXPECT_TRUE(g_clicked.isEmpty());
    sub->Items()[0]->Click();
    EXPECT_EQ(g_clicked, QStringLiteral("T10"));
}

// The session manager's commit request saves, and the program goes on: the
// logout may still be cancelled. What ends the session later writes the
// same record no second time; a record changed in between is written.
TEST_F(MainWindowTest, SessionEndSavesOnceAndKeepsRunning) {
    WriteStat(StatText(4));
    ui::TMain& main = Start();
    // The application's own loop, as in the program (a nested loop would not
    // run at all once an earlier test has left one).
    QTimer::singleShot(0, &main, [&] { main.QueryEndSession(); });
    QTimer::singleShot(300, &main, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the commit request ended the program";
    EXPECT_TRUE(main.ExitRequested);
    EXPECT_EQ(main.SaveCount(), 1);
    EXPECT_EQ(fs::file_size(m_config), 12264u);

    main.QueryEndSession();
    EXPECT_EQ(main.SaveCount(), 1) << "the same record written twice";
    settings::Config.TrayColor = common::clRed; // a cancelled logout, then a change
    main.QueryEndSession();
    EXPECT_EQ(main.SaveCount(), 2);
    // The close request that follows is honoured and finds nothing new.
    EXPECT_TRUE(main.close());
    EXPECT_EQ(main.SaveCount(), 2);
    std::ifstream in(m_config, std::ios::binary);
    settings::TConfigRecord record{};
    in.read(reinterpret_cast<char*>(&record), sizeof record);
    EXPECT_EQ(record.TrayColor, common::clRed);
}

// "-stdicons" as the first argument, exactly, switches the main menu to its
// second icon set; anything else keeps the first.
TEST_F(MainWindowTest, StdIconsSwitchChoosesTheSecondIconSet) {
    const struct {
        QStringList arguments;
        bool standard;
    } cases[] = {
        {{QStringLiteral("quellix.bin")}, false},
        {{QStringLiteral("quellix.bin"), QStringLiteral("-stdicons")}, true},
        {{QStringLiteral("quellix.bin"), QStringLiteral("-STDICONS")}, false},
        {{QStringLiteral("quellix.bin"), QStringLiteral("x"), QStringLiteral("-stdicons")}, false},
    };
    WriteStat(StatText(2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        m_main.reset();
        ui::TMain& main = Start(c.arguments);
        const std::vector<QImage> expected = ui::MainMenuIcons(c.standard);
        const std::vector<QIcon>& images = main.PopupMenu_Main->Images();
        ASSERT_EQ(images.size(), 9u);
        for (std::size_t i = 0; i < images.size(); ++i)
            EXPECT_EQ(images[i].pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32), expected[i]) << i;
        // The items keep their image indices: "Transparency" shows image 5 of the set.
        const QImage shown = main.PopupMenu_Main->Find(QStringLiteral("Transparency"))
                                 ->Action()
                                 ->icon()
                                 .pixmap(16, 16)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, expected[5]);
    }
}

// The ticks run while the window is hidden, which shows them when it shows;
// Reset restarts the averages; a failing snapshot shows one box, and the
// ticks go on.
TEST_F(MainWindowTest, TicksRunHiddenAndRetryAfterAFailure) {
    WriteStat(StatText(2));
    FullLoad(2);
    ui::TMain& main = Start();
    WaitForStartUpHide();
    int requests = 0;
    main.OnSamples = [&](std::span<const monitor::TSample>, std::uint64_t) { ++requests; };
    ASSERT_TRUE(WaitForTicks(2));
    ASSERT_TRUE(m_dialogs.messages.empty()) << m_dialogs.messages[0];
    EXPECT_FALSE(main.isVisible());
    EXPECT_GE(main.Sampling->LastTick().State.Cores[1].Count, 2u);
    EXPECT_EQ(requests, 0) << "a hidden window was brought up to date";
    main.ShowToolClick();
    ASSERT_TRUE(main.isVisible());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(main.StatusBarPro3->Panel(5).Text, QStringLiteral("100.0 %"));
    EXPECT_EQ(main.StatusBarPro4->Panel(2).Text, QStringLiteral("100.0 %"));
    EXPECT_EQ(main.StatusBarPro2->Panel(4).Color, 0x000000FFu);
    EXPECT_EQ(main.Rainbow->ShownWidth(), 300);
    EXPECT_TRUE(main.PanelTime->Caption().startsWith(QStringLiteral("0:0"))) << main.PanelTime->Caption().toStdString();
    const QImage icon = main.TrayIcons.Tray.Icon();
    EXPECT_EQ(icon.pixel(1, 1), qRgba(0, 255, 255, 255));
    EXPECT_EQ(icon.pixel(14, 14), qRgba(0, 255, 255, 255));
    EXPECT_EQ(icon.pixel(7, 7), qRgba(0, 0, 0, 255));
    main.ShowToolClick();

    // The averages restart with the tick after the click (or the one after
    // that, when a tick was under way): fewer samples than ticks.
    const std::uint64_t ticksBefore = main.Sampling->LastSequence();
    ASSERT_GE(ticksBefore, 2u);
    main.SpeedButtonAvgReset->click();
    ASSERT_TRUE(WaitForTicks(ticksBefore + 2));
    const monitor::TPublishedTick afterReset = main.Sampling->LastTick();
    const std::uint64_t ticksAfter = main.Sampling->LastSequence();
    EXPECT_LE(afterReset.State.Cores[0].Count, ticksAfter - ticksBefore);
    EXPECT_LE(afterReset.State.Cores[1].Count, ticksAfter - ticksBefore);

    // While the first box is open (events keep running), later failures stack
    // no box: two more ticks fail, and the requests they posted are handled.
    std::size_t shownWhileOpen = 0;
    bool boxOpened = false, boxClosed = false;
    // Runs inside the first box only (a second one would return at once). It
    // stays set while it runs: clearing it would destroy it under its own feet.
    m_dialogs.whileOpen = [&] {
        if (std::exchange(boxOpened, true))
            return;
        const int failed = m_breakable.failures.load();
        // The third snapshot from here starts after the second one's tick was
        // published and its request posted.
        EXPECT_TRUE(ProcessEventsUntil([&] { return m_breakable.failures.load() >= failed + 3; }));
        EXPECT_TRUE(ProcessEventsUntil([&] { return !main.TrayPainter->RequestPending(); }));
        shownWhileOpen = m_dialogs.messages.size();
        boxClosed = true;
    };
    m_breakable.broken = true;
    ASSERT_TRUE(ProcessEventsUntil([&] { return boxClosed; }));
    m_dialogs.whileOpen = nullptr;
    EXPECT_EQ(shownWhileOpen, 1u);
    ASSERT_GE(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0], "Invalid \"Processor\" performance data: broken instance list");
    EXPECT_EQ(RunningTimer(), 1);

    // The next snapshot succeeds: its tick hands on usages and counts a sample.
    const std::uint32_t before = main.Sampling->LastTick().State.Cores[1].Count;
    const std::uint64_t ticks = main.Sampling->LastSequence();
    const std::size_t boxes = m_dialogs.messages.size();
    m_breakable.broken = false;
    ASSERT_TRUE(WaitForTicks(ticks + 1));
    EXPECT_GE(main.Sampling->LastTick().State.Cores[1].Count, before + 1);
    EXPECT_LE(m_dialogs.messages.size(), boxes + 1); // at most the tick under way when the file came back
}

// The stored bar colour reaches the tray's bars: the window hands it to the
// sampler thread before the first tick, which paints with it.
TEST_F(MainWindowTest, TheStoredBarColourPaintsTheTrayBars) {
    WriteStat(StatText(2));
    FullLoad(2); // full bars
    settings::TConfigRecord record;
    settings::SetDefaults(record);
    record.TrayColor = common::clRed;
    std::ofstream(m_config, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
    ui::TMain& main = Start();
    WaitForStartUpHide();
    ASSERT_TRUE(WaitForTicks(2));
    ProcessEventsFor(50); // a request for the toolkit's entry
    const QImage icon = main.TrayIcons.Tray.Icon();
    EXPECT_EQ(icon.pixel(1, 1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(icon.pixel(14, 14), qRgba(255, 0, 0, 255));
    EXPECT_EQ(icon.pixel(7, 7), qRgba(0, 0, 0, 255));
}

// Three processors whose usages follow the snapshot count, one snapshot
// let through at a time. The clock says 500 ms per snapshot.
class SteppedSampler : public cpu::Sampler, public test_support::InertSystem {
public:
    std::int32_t CountProcessors() override { return 4; }
    void SampleProcessors() override {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open || m_snapshots < m_allowed; });
        m_waiting = false;
        ++m_snapshots;
    }
    double ProcessorUsage(std::int32_t index) override {
        std::lock_guard lock(m_mutex);
        return static_cast<double>((m_snapshots * 37 + static_cast<std::uint64_t>(index) * 11) % 101) / 100;
    }
    std::uint64_t GetTickCount64() override {
        std::lock_guard lock(m_mutex);
        return 10'000 + 500 * m_snapshots;
    }
    // Lets one snapshot through and waits until its tick is over (the thread
    // asks for the next one).
    bool Step() {
        std::unique_lock lock(m_mutex);
        ++m_allowed;
        m_changed.notify_all();
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [this] { return m_waiting && m_snapshots == m_allowed; });
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_snapshots = 0, m_allowed = 0;
    bool m_waiting = false, m_open = false;
};

// What the window shows of the figures.
struct ShownFigures {
    std::vector<QString> texts;
    std::vector<common::TColor> colors;
    int rainbow = 0;
    QString time;
    bool operator==(const ShownFigures&) const = default;
};

ShownFigures Figures(const ui::TMain& main) {
    ShownFigures shown;
    for (int panel = 0; panel < 8; ++panel) {
        shown.texts.push_back(main.StatusBarPro3->Panel(panel).Text);
        shown.colors.push_back(main.StatusBarPro2->Panel(panel).Color);
    }
    for (int panel = 0; panel < 3; ++panel)
        shown.texts.push_back(main.StatusBarPro4->Panel(panel).Text);
    shown.rainbow = main.Rainbow->ShownWidth();
    shown.time = main.PanelTime->Caption();
    return shown;
}

// Two windows fed the same samples: one shown throughout, which hears of
// every tick, and one hidden, which hears of none. When the hidden one
// shows, it shows the same figures and gets the same samples for its graphs.
TEST_F(MainWindowTest, AWindowShownAfterAHiddenWhileShowsWhatOneShownThroughoutShows) {
    SteppedSampler throughout, later;
    const auto make = [&](SteppedSampler& sampler, const char* config) {
        auto main = std::make_unique<ui::TMain>(sampler, sampler, (m_dir / config).string(),
                                                QStringList{QStringLiteral("quellix.bin")});
        main->show();
        return main;
    };
    const std::unique_ptr<ui::TMain> a = make(throughout, "a.cfg"), b = make(later, "b.cfg");
    // Declared last, gone first: the threads must get past the gate to stop.
    const struct Opener {
        SteppedSampler& a;
        SteppedSampler& b;
        ~Opener() {
            a.Open();
            b.Open();
        }
    } opener{throughout, later};
    ASSERT_TRUE(ProcessEventsUntil([&] { return !a->TimerHide.Enabled() && !b->TimerHide.Enabled(); }));
    ASSERT_FALSE(a->isVisible());
    ASSERT_FALSE(b->isVisible());

    std::vector<monitor::TSample> samplesA, samplesB;
    std::uint64_t lost = 0;
    int callsB = 0;
    // Recorded on the way to the graphs.
    a->OnSamples = [&, graphs = a->OnSamples](std::span<const monitor::TSample> samples, std::uint64_t n) {
        samplesA.insert(samplesA.end(), samples.begin(), samples.end());
        lost += n;
        graphs(samples, n);
    };
    b->OnSamples = [&, graphs = b->OnSamples](std::span<const monitor::TSample> samples, std::uint64_t n) {
        samplesB.insert(samplesB.end(), samples.begin(), samples.end());
        lost += n;
        ++callsB;
        graphs(samples, n);
    };
    const QImage freshGraph = b->Graph[0]->Bitmap().Image();
    a->ShowToolClick();
    const ShownFigures empty = Figures(*a);

    constexpr std::uint64_t ticks = 5;
    for (std::uint64_t tick = 1; tick <= ticks; ++tick) {
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        ASSERT_TRUE(throughout.Step());
        ASSERT_TRUE(later.Step());
        EXPECT_TRUE(a->TrayPainter->RequestPending());
        EXPECT_FALSE(b->TrayPainter->RequestPending()) << "the hidden window was woken";
        ASSERT_TRUE(ProcessEventsUntil([&] { return !a->TrayPainter->RequestPending(); }));
        EXPECT_EQ(samplesA.size(), tick);
    }
    EXPECT_EQ(samplesB.size(), 0u);
    EXPECT_EQ(Figures(*b), empty);

    b->ShowToolClick();
    ASSERT_TRUE(b->isVisible());
    const ShownFigures shownA = Figures(*a), shownB = Figures(*b);
    EXPECT_NE(shownA, empty);
    EXPECT_EQ(shownB.texts, shownA.texts);
    EXPECT_EQ(shownB.colors, shownA.colors);
    EXPECT_EQ(shownB.rainbow, shownA.rainbow);
    EXPECT_EQ(shownB.time.toStdString(), "0:00:02");
    EXPECT_EQ(shownB.time, shownA.time);
    EXPECT_EQ(shownA.texts[10].left(4), QStringLiteral("    ")); // three processors

    EXPECT_EQ(callsB, 1);
    EXPECT_EQ(lost, 0u);
    ASSERT_EQ(samplesB.size(), ticks);
    for (std::size_t i = 0; i < ticks; ++i) {
        EXPECT_EQ(samplesB[i].Sequence, i + 1);
        EXPECT_EQ(samplesB[i].Count, 3);
        EXPECT_EQ(samplesB[i].Usages, samplesA[i].Usages) << i;
    }
    // The graphs replayed on showing hold what five live appends drew.
    EXPECT_NE(b->Graph[0]->Bitmap().Image(), freshGraph);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(b->Graph[i]->Bitmap().Image(), a->Graph[i]->Bitmap().Image()) << "graph " << i;
}

// A start-up that fails in the sampler reports the message, shows no tray
// entry, starts no timer - and must not wipe the user's settings at exit.
TEST_F(MainWindowTest, FailedStartKeepsTheSettingsFile) {
    WriteStat("intr 1 2 3\n");
    WriteConfig(1, 150);
    const auto before = fs::file_size(m_config);
    ui::TMain& main = Start();
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0], "Unable to locate the \"Processor\" performance object");
    EXPECT_FALSE(main.TrayIcons.Tray.Visible());
    EXPECT_EQ(RunningTimer(), -1);
    EXPECT_FALSE(main.TimerHide.Enabled());
    main.QueryEndSession();
    EXPECT_EQ(main.SaveCount(), 0);
    EXPECT_EQ(fs::file_size(m_config), before);
    std::ifstream in(m_config, std::ios::binary);
    settings::TConfigRecord record{};
    in.read(reinterpret_cast<char*>(&record), sizeof record);
    EXPECT_EQ(record.AlphaBlendValue, 150);
}

// A stored place from which too little of the window would be on the screen
// to see or grab it brings the window up centred; the save then keeps where
// the window really is. Sane places are used exactly as stored.
TEST_F(MainWindowTest, WindowPlacedOffTheScreenComesBackCentred) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    const QPoint centre((screen.width() - 440) / 2, (screen.height() - 264) / 2);
    const struct {
        std::int16_t left, top;
        bool centred;
        bool byCloseRequest; // shown by a close request instead of the tray command
    } cases[] = {
        {-30000, -30000, true, false},
        {static_cast<std::int16_t>(screen.width() + 100), 100, true, true},
        {static_cast<std::int16_t>(screen.width() - 10), 100, true, false}, // 10 pixels left
        {100, static_cast<std::int16_t>(-264 + 10), true, false},
        {30, 40, false, false},
        {-400, 10, false, true}, // 40 pixels on the screen
        {static_cast<std::int16_t>(screen.width() - 16), static_cast<std::int16_t>(screen.height() - 16), false, false},
    };
    WriteStat(StatText(2));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << ", " << c.top);
        m_main.reset();
        WriteConfig(0, 200, c.left, c.top);
        ui::TMain& main = Start();
        WaitForStartUpHide();
        ASSERT_FALSE(main.isVisible());
        if (c.byCloseRequest)
            EXPECT_FALSE(main.close());
        else
            main.ShowToolClick();
        ASSERT_TRUE(main.isVisible());
        const QPoint expected = c.centred ? centre : QPoint(c.left, c.top);
        EXPECT_EQ(main.pos(), expected);
        main.QueryEndSession();
        std::ifstream in(m_config, std::ios::binary);
        settings::TConfigRecord record{};
        in.read(reinterpret_cast<char*>(&record), sizeof record);
        EXPECT_EQ(QPoint(record.WindowLeft, record.WindowTop), expected);
    }
}

// A value below the menu's lowest (25) would leave the window unseen: it is
// shown at the default 200, while the record keeps what it holds.
TEST_F(MainWindowTest, OpacityBelowTheMenusLowestShowsTheDefault) {
    const struct {
        std::uint8_t stored;
        double shown;
    } cases[] = {{0, 200 / 255.0}, {24, 200 / 255.0}, {25, 25 / 255.0}, {254, 254 / 255.0}};
    WriteStat(StatText(2));
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        m_main.reset();
        WriteConfig(0, c.stored);
        ui::TMain& main = Start();
        WaitForStartUpHide();
        main.ShowToolClick();
        EXPECT_NEAR(main.windowOpacity(), c.shown, 0.01);
        EXPECT_EQ(settings::Config.AlphaBlendValue, c.stored);
        main.QueryEndSession();
        std::ifstream in(m_config, std::ios::binary);
        settings::TConfigRecord record{};
        in.read(reinterpret_cast<char*>(&record), sizeof record);
        EXPECT_EQ(record.AlphaBlendValue, c.stored);
    }
}

// Anything but a regular file at the path counts as no file: the defaults and
// a centred window, not an all-zero record. The folder itself is never replaced.
TEST_F(MainWindowTest, FolderAtTheSettingsPathGivesTheDefaults) {
    WriteStat(StatText(2));
    fs::create_directory(m_config);
    ui::TMain& main = Start();
    EXPECT_EQ(settings::Config.TrayColor, common::clAqua);
    EXPECT_EQ(settings::Config.AlphaBlendValue, 200);
    EXPECT_EQ(settings::Config.PresetSlots[3].Name.Text(), "Preset #3");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(main.pos(), QPoint((screen.width() - 440) / 2, (screen.height() - 264) / 2));
    main.QueryEndSession();
    EXPECT_TRUE(fs::is_directory(m_config));
}

// A file that exists but cannot be read (here an I/O error part-way) is never
// written over: the run's empty record is not the user's.
TEST_F(MainWindowTest, UnreadableSettingsFileIsNeverSaved) {
    WriteStat(StatText(2));
    fs::create_symlink("/proc/self/mem", m_config);
    ui::TMain& main = Start();
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_TRUE(main.TrayIcons.Tray.Visible());
    main.QueryEndSession();
    EXPECT_EQ(main.SaveCount(), 0);
    EXPECT_TRUE(fs::is_symlink(m_config));
}

// The About button hands the About window the main window's opacity as it is
// at that click; a later change waits for the next click. The first showing
// is centred, later ones keep the place the window was left at.
TEST_F(MainWindowTest, AboutClickCopiesTheOpacityOfThatMoment) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    main.ShowToolClick();
    ASSERT_NE(main.AboutForm, nullptr);
    ui::TAboutForm& about = *main.AboutForm;
    EXPECT_FALSE(about.isVisible());

    main.setWindowOpacity(0.5);
    main.About->click();
    EXPECT_TRUE(about.isVisible());
    EXPECT_NEAR(about.windowOpacity(), 0.5, 0.01);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(about.pos(), QPoint((screen.width() - 788) / 2, (screen.height() - 352) / 2));
    main.setWindowOpacity(200 / 255.0);
    EXPECT_NEAR(about.windowOpacity(), 0.5, 0.01);

    about.SpeedButton1->click();
    EXPECT_FALSE(about.isVisible());
    about.move(100, 120);
    main.setWindowOpacity(1.0); // "  0 %": no blending
    main.About->click();
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.windowOpacity(), 1.0);
    EXPECT_EQ(about.pos(), QPoint(100, 120));
}

// A real click on the glyph of the shown window (through the X server) brings
// up the About window, whose pixels on the screen are the composed picture's.
// The screenshots stay in the build folder for a person to look at.
TEST_F(MainWindowTest, AboutGlyphClickShowsThePictureOnTheScreen) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    main.ShowToolClick();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ui_test::Mapped(main); }));
    ui::TAboutForm& about = *main.AboutForm;
    const QPoint glyph = main.About->mapToGlobal(main.About->rect().center());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(glyph.x()), QString::number(glyph.y()),
                                 QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ProcessEventsUntil([&] { return about.isVisible() && ui_test::Mapped(about); });
    ASSERT_TRUE(about.isVisible());
    ProcessEventsFor(300);

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint origin = about.mapToGlobal(QPoint(0, 0));
    shot.save(QStringLiteral(QUELLIX_TEST_PICTURES "/about-screen.png"));
    shot.copy(QRect(origin, about.size())).save(QStringLiteral(QUELLIX_TEST_PICTURES "/about-window.png"));
    const auto screenAt = [&](int clientX, int clientY) {
        return platform::FromQRgb(shot.pixel(origin + QPoint(clientX, clientY)));
    };
    // The window's own colour between the frame and the picture.
    EXPECT_EQ(screenAt(1, 1), common::RGB(75, 147, 238));
    // The picture sits at (2, 2): gradient, mascot and letters where they were composed.
    const platform::TBitmap& picture = about.Image_About->Bitmap();
    const platform::TBitmap& text = about.Image_Font->Bitmap();
    std::vector<QPoint> points{{10, 300}, {200, 340}, {460, 10}, {600, 20}, {770, 330}};
    for (int x = 0; x < 300 && points.size() < 8; ++x)
        if (text.GetPixel(x, 12) == ui::AboutLetterColor)
            points.emplace_back(x + 58, 12 + 54);
    ASSERT_EQ(points.size(), 8u) << "no letters in the title line";
    for (const QPoint& p : points)
        EXPECT_EQ(screenAt(p.x() + 2, p.y() + 2), picture.GetPixel(p.x(), p.y())) << p.x() << ", " << p.y();
    EXPECT_NE(picture.GetPixel(points[5].x(), points[5].y()), picture.GetPixel(0, points[5].y())) << "letter unseen";

    // Under the mouse a link takes its hot colour and the hand cursor.
    platform::TLinkLabel& url = *about.LinkLabel_URL;
    EXPECT_EQ(url.palette().color(QPalette::WindowText), QColor(0, 56, 160));
    const QPoint link = url.mapToGlobal(url.rect().center());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(link.x()), QString::number(link.y())}),
              0);
    ProcessEventsUntil([&] { return url.Hot(); });
    EXPECT_TRUE(url.Hot());
    EXPECT_EQ(url.palette().color(QPalette::WindowText), QColor(70, 100, 255));
    EXPECT_EQ(url.cursor().shape(), Qt::PointingHandCursor);

    // Under the mouse the OK button's face still shows (the flat button over
    // it only adds a frame); a real click on it hides the window.
    const QPoint ok = about.SpeedButton1->mapToGlobal(QPoint(50, 14));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(ok.x()), QString::number(ok.y())}),
              0);
    ProcessEventsFor(300);
    const QImage hover = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    hover.copy(QRect(origin, about.size())).save(QStringLiteral(QUELLIX_TEST_PICTURES "/about-ok-hover.png"));
    const platform::TBitmap& face = about.Image_Btn->Bitmap();
    for (const QPoint p : {QPoint(10, 14), QPoint(50, 5), QPoint(90, 22)})
        EXPECT_EQ(platform::FromQRgb(hover.pixel(origin + QPoint(344, 308) + p)), face.GetPixel(p.x(), p.y()))
            << p.x() << ", " << p.y();
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}), 0);
    ProcessEventsUntil([&] { return !about.isVisible(); });
    EXPECT_FALSE(about.isVisible());
}

} // namespace
