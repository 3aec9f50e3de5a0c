// The main window and its tray entries on a real X display with a real tray
// host, fed a chosen /proc/stat through the performance-data seam.
#include "common/Exception.h"
#include "platform/DBusMenu.h"
#include "platform/Dialogs.h"
#include "platform/Keyboard.h"
#include "platform/PerfDataBuilder.h"
#include "platform/XEmbedIcon.h"
#include "settings/ConfigRecord.h"
#include "tray/TrayColors.h"
#include "ui/MenuTable.h"
#include "ui/Pictures.h"
#include "ui/TrayCommands.h"
#include "ui/fmTest.h"

#include "tests/support/InertSystem.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <span>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using ui_test::BreakableSampler;
using ui_test::CheckedItems;
using ui_test::MainWindowTest;
using ui_test::ProcessEventsFor;
using ui_test::RecordingDialogs;
using ui_test::StatText;

namespace fs = std::filesystem;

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

struct LayoutCase {
    int processors;
    std::uint8_t x4SingleIcon;
    int height;
    int graphs;
    const char* hint;
    bool secondEntry;
    int startImage; // -1: no layout
    int timer;      // 0..4: TimerX1, X2, X3, X4, X4ALT; -1 none
    const char* secondHint = "Core 2,3";
};

class LayoutTest : public MainWindowTest, public testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, WindowTrayAndTimerFollowTheProcessorCount) {
    const LayoutCase& c = GetParam();
    WriteStat(StatText(c.processors));
    WriteConfig(c.x4SingleIcon);
    ui::TMain& main = Start();

    EXPECT_TRUE(m_dialogs.messages.empty());
    // More than four processors: four groups of them.
    EXPECT_EQ(main.CoreCount, std::min(c.processors, 4));
    EXPECT_EQ(main.height(), c.height);
    EXPECT_EQ(main.width(), 440);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(!main.Graph[static_cast<std::size_t>(i)]->isHidden(), i < c.graphs) << "graph " << i;

    // Panels of absent processors are grey in both bars; the rest keep their colours.
    for (int panel = 0; panel < 8; ++panel) {
        const bool absent = (panel % 4) >= c.graphs;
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
    const QWidget* last = main.Graph[static_cast<std::size_t>(c.graphs - 1)];
    EXPECT_EQ(bars[0]->mapTo(&main, QPoint(0, 0)).y() - last->mapTo(&main, QPoint(0, 50)).y(), 8);
    EXPECT_EQ(main.X4singleicon->Visible(), c.processors >= 4);

    EXPECT_TRUE(main.TrayIcons.Tray.Visible());
    EXPECT_EQ(main.TrayIcons.Tray.Hint().toStdString(), c.hint);
    EXPECT_EQ(main.TrayIcons.Tray.ShownHint().toStdString(), c.hint);
    EXPECT_EQ(main.TrayIcons.Tray1.Visible(), c.secondEntry);
    if (c.secondEntry) {
        EXPECT_EQ(main.TrayIcons.Tray1.Hint().toStdString(), c.secondHint);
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

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    testing::Values(LayoutCase{1, 0, 206, 1, "Core 0", false, 0, 0}, LayoutCase{2, 0, 264, 2, "Core 0,1", false, 1, 1},
                    LayoutCase{3, 0, 322, 3, "Core 0,1,2", false, 2, 2},
                    LayoutCase{4, 0, 380, 4, "Core 0,1", true, 1, 3},
                    LayoutCase{4, 1, 380, 4, "Core 0,1,2,3", false, 3, 4},
                    LayoutCase{6, 0, 380, 4, "Core 0,1-2", true, 1, 3, "Core 3,4-5"},
                    // More than four: four groups (in eight bits 257 and
                    // 258 would have wrapped to 1 and 2).
                    LayoutCase{257, 0, 380, 4, "Core 0-63,64-127", true, 1, 3, "Core 128-191,192-256"},
                    LayoutCase{258, 1, 380, 4, "Core 0-63,64-128,129-192,193-257", false, 3, 4}),
    [](const testing::TestParamInfo<LayoutCase>& param) {
        return std::to_string(param.param.processors) + "cpus_single" + std::to_string(param.param.x4SingleIcon);
    });

// More than four processors: four groups in the four-processor layout,
// named in the panels (as fits them) and in the hints of both icon layouts;
// each group's figure is its processors' load.
struct GroupCase {
    int processors;
    std::array<const char*, 4> captions;
    const char* hint;
    const char* secondHint;
    const char* singleHint;
};

class GroupTest : public MainWindowTest, public testing::WithParamInterface<GroupCase> {};

TEST_P(GroupTest, FourGroupsNamedInThePanelsAndHints) {
    const GroupCase& c = GetParam();
    WriteStat(StatText(c.processors));
    FullLoad(c.processors);
    WriteConfig(0);
    ui::TMain& main = Start();
    ASSERT_EQ(main.CoreCount, 4);
    for (int panel = 0; panel < 8; ++panel) {
        const platform::TStatusPanel& shown = main.StatusBarPro2->Panel(panel);
        EXPECT_EQ(shown.Text.toStdString(), c.captions[static_cast<std::size_t>(panel % 4)]) << panel;
        EXPECT_LE(QFontMetrics(shown.Font).horizontalAdvance(shown.Text), shown.Width - 2) << "fits its panel";
    }
    EXPECT_EQ(main.TrayIcons.Tray.Hint().toStdString(), c.hint);
    EXPECT_EQ(main.TrayIcons.Tray1.Hint().toStdString(), c.secondHint);
    ASSERT_TRUE(WaitForTicks(2));
    for (const common::TCoreFigures& group : main.Sampling->LastTick().State.Cores)
        EXPECT_EQ(group.Usage, 100.0);

    main.PopupMenu_Main->Find(QStringLiteral("X4_On"))->Click();
    EXPECT_TRUE(m_dialogs.boxes.empty());
    EXPECT_EQ(RunningTimer(), 4);
    EXPECT_EQ(main.TrayIcons.Tray.Hint().toStdString(), c.singleHint);
    EXPECT_FALSE(main.TrayIcons.Tray1.Visible());
}

INSTANTIATE_TEST_SUITE_P(
    ManyProcessors, GroupTest,
    testing::Values(
        GroupCase{5, {"Core 0", "Core 1", "Core 2", "Core 3-4"}, "Core 0,1", "Core 2,3-4", "Core 0,1,2,3-4"},
        GroupCase{6, {"Core 0", "Core 1-2", "Core 3", "Core 4-5"}, "Core 0,1-2", "Core 3,4-5", "Core 0,1-2,3,4-5"},
        GroupCase{8,
                  {"Core 0-1", "Core 2-3", "Core 4-5", "Core 6-7"},
                  "Core 0-1,2-3",
                  "Core 4-5,6-7",
                  "Core 0-1,2-3,4-5,6-7"},
        GroupCase{16, {"0-3", "4-7", "8-11", "12-15"}, "Core 0-3,4-7", "Core 8-11,12-15", "Core 0-3,4-7,8-11,12-15"},
        GroupCase{64,
                  {"0-15", "16-31", "32-47", "48-63"},
                  "Core 0-15,16-31",
                  "Core 32-47,48-63",
                  "Core 0-15,16-31,32-47,48-63"},
        GroupCase{256,
                  {"0-63", "64-127", "128-191", "192-255"},
                  "Core 0-63,64-127",
                  "Core 128-191,192-255",
                  "Core 0-63,64-127,128-191,192-255"}),
    [](const testing::TestParamInfo<GroupCase>& param) { return std::to_string(param.param.processors) + "cpus"; });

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

// The tray menu as a StatusNotifierItem host that draws menus itself reads
// it: the commands with the menu's own pictures, the caption following the
// window.
TEST_F(MainWindowTest, TheTrayMenuOnTheBusFollowsTheWindow) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    platform::TDBusMenu bus;
    bus.SetMenu(main.PopupMenu_Tray.get());
    int updates = 0;
    QObject::connect(&bus, &platform::TDBusMenu::LayoutUpdated, &bus, [&] { ++updates; });
    const auto items = [&] {
        platform::TDBusMenuLayout layout;
        bus.GetLayout(0, -1, {}, layout);
        return layout.Children;
    };
    const QList<platform::TDBusMenuLayout> before = items();
    ASSERT_EQ(before.size(), 3);
    EXPECT_EQ(before[0].Properties.value(QStringLiteral("label")).toString(), QStringLiteral("Unhide Tool"));
    EXPECT_EQ(before[1].Properties.value(QStringLiteral("type")).toString(), QStringLiteral("separator"));
    EXPECT_EQ(before[2].Properties.value(QStringLiteral("label")).toString(), QStringLiteral("Exit"));
    const std::vector<QImage> pictures = ui::TrayMenuIcons();
    for (const int i : {0, 1}) {
        const QByteArray png = before[i * 2].Properties.value(QStringLiteral("icon-data")).toByteArray();
        EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32),
                  pictures[static_cast<std::size_t>(i)].convertToFormat(QImage::Format_ARGB32))
            << i;
    }
    ProcessEventsFor(1200);
    EXPECT_EQ(updates, 0) << "ticks change nothing in the menu";
    for (const bool visible : {true, false}) {
        main.ShowToolClick();
        ProcessEventsFor(50);
        EXPECT_EQ(items()[0].Properties.value(QStringLiteral("label")).toString(),
                  visible ? QStringLiteral("Hide Tool") : QStringLiteral("Unhide Tool"));
    }
    EXPECT_EQ(updates, 2);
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

// Every save request of the session manager saves, and the program goes on.
// A checkpoint (ending false) leaves the window as it was: a close request
// still hides it. A logout's request lets the next close request end the
// program, until the logout is cancelled. The same record is never written
// twice; a record changed in between is.
TEST_F(MainWindowTest, SessionSaveRequestsSaveAndOnlyALogoutLetsCloseEnd) {
    WriteStat(StatText(4));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    // The application's own loop, as in the program (a nested loop would not
    // run at all once an earlier test has left one).
    QTimer::singleShot(0, &main, [&] { main.QueryEndSession(false); });
    QTimer::singleShot(300, &main, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "a checkpoint ended the program";
    EXPECT_FALSE(main.ExitRequested);
    EXPECT_EQ(main.SaveCount(), 1);
    EXPECT_EQ(fs::file_size(m_config), 12264u);
    EXPECT_FALSE(main.close()) << "after a checkpoint a close request must show the window";
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.close());
    EXPECT_FALSE(main.isVisible());

    main.QueryEndSession(true);
    EXPECT_TRUE(main.ExitRequested);
    EXPECT_EQ(main.SaveCount(), 1) << "the same record written twice";
    main.ShowRequested();
    EXPECT_FALSE(main.isVisible()) << "a second start showed the window of a session that ends";
    main.EndSessionCancelled();
    EXPECT_FALSE(main.ExitRequested);
    main.ShowRequested();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.close());
    EXPECT_FALSE(main.isVisible());

    settings::Config.TrayColor = common::clRed; // a change after the cancelled logout
    main.QueryEndSession(true);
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
    main.QueryEndSession(false);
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
        main.QueryEndSession(false);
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
        main.QueryEndSession(false);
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
    main.QueryEndSession(false);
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
    main.QueryEndSession(false);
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

settings::TConfigRecord SavedRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    settings::TConfigRecord record{};
    in.read(reinterpret_cast<char*>(&record), sizeof record);
    return record;
}

// Each transparency item gives the window the opacity in its tag and stores
// it; "  0 %" is opaque, no blending at all. The items are one radio group.
TEST_F(MainWindowTest, TransparencyItemsSetTheOpacity) {
    const struct {
        const char* name;
        const char* caption;
        int tag;
    } items[] = {{"T0", "  0 %", 255}, {"T10", "10 %", 229}, {"T15", "15 %", 217}, {"T20", "20 %", 200},
                 {"T30", "30 %", 178}, {"T40", "40 %", 153}, {"T50", "50 %", 127}, {"T60", "60 %", 102},
                 {"T70", "70 %", 76},  {"T80", "80 %", 51},  {"T90", "90 %", 25}};
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    main.ShowToolClick();
    const platform::TMenuItem& submenu = *main.PopupMenu_Main->Find(QStringLiteral("Transparency"));
    ASSERT_EQ(submenu.Items().size(), std::size(items));
    EXPECT_EQ(CheckedItems(main, "Transparency"), QStringList{QStringLiteral("T20")});
    // Opaque first, so that every later value has to turn the blending back on.
    for (const auto& expected : items) {
        SCOPED_TRACE(expected.name);
        platform::TMenuItem* item = main.PopupMenu_Main->Find(QString::fromLatin1(expected.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Parent(), &submenu);
        EXPECT_EQ(item->Caption(), QString::fromLatin1(expected.caption));
        EXPECT_EQ(item->Tag, expected.tag);
        EXPECT_TRUE(item->RadioItem);
        EXPECT_EQ(item->GroupIndex, 5);
        item->Action()->trigger();
        ProcessEventsFor(10);
        EXPECT_EQ(CheckedItems(main, "Transparency"), QStringList{QString::fromLatin1(expected.name)});
        EXPECT_EQ(settings::Config.AlphaBlendValue, expected.tag);
        EXPECT_EQ(main.AlphaBlendValue(), expected.tag);
        EXPECT_EQ(main.windowOpacity() == 1.0, expected.tag == 255);
    }
}

// A loaded opacity checks its item; a value no item has, a damaged one among
// them, leaves the designed "20 %" checked.
TEST_F(MainWindowTest, LoadedOpacityChecksItsItem) {
    const struct {
        std::uint8_t stored;
        const char* checked;
    } cases[] = {{127, "T50"}, {255, "T0"}, {25, "T90"}, {100, "T20"}, {0, "T20"}};
    WriteStat(StatText(2));
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        m_main.reset();
        WriteConfig(0, c.stored);
        ui::TMain& main = Start();
        EXPECT_EQ(CheckedItems(main, "Transparency"), QStringList{QString::fromLatin1(c.checked)});
    }
}

// The first click puts the window on top (panel green, lowered), the second
// takes it off (panel in the button face, raised); a shown window stays
// shown and in place, and the setting follows each time. A stored
// stay-on-top starts lowered and green: its first click turns it off.
TEST_F(MainWindowTest, OnTopPanelTogglesStayOnTop) {
    WriteStat(StatText(2));
    for (const bool storedOnTop : {false, true}) {
        SCOPED_TRACE(storedOnTop ? "stored on top" : "stored normal");
        m_main.reset();
        settings::TConfigRecord record;
        settings::SetDefaults(record);
        record.WindowLeft = 50;
        record.WindowTop = 60;
        record.WindowFormStyle = storedOnTop ? settings::fsStayOnTop : settings::fsNormal;
        std::ofstream(m_config, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
        ui::TMain& main = Start();
        WaitForStartUpHide();
        main.ShowToolClick();
        ASSERT_TRUE(ProcessEventsUntil([&] { return ui_test::Mapped(main); }));
        EXPECT_EQ(main.StayOnTop(), storedOnTop);
        bool onTop = storedOnTop;
        for (int click = 0; click < 2; ++click) {
            SCOPED_TRACE(click);
            // A click is a press and a release on the panel.
            const QPointF inside(3, 3);
            QMouseEvent release(QEvent::MouseButtonRelease, inside, main.onTop->mapToGlobal(inside), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(main.onTop, &release);
            onTop = !onTop;
            EXPECT_EQ(main.StayOnTop(), onTop);
            EXPECT_EQ(main.onTop->BevelOuter(), onTop ? platform::TBevelCut::Lowered : platform::TBevelCut::Raised);
            EXPECT_EQ(main.onTop->Color(), onTop ? common::clLime : common::clBtnFace);
            EXPECT_EQ(settings::Config.WindowFormStyle, onTop ? 3 : 0);
            EXPECT_TRUE(main.isVisible());
            EXPECT_TRUE(ProcessEventsUntil([&] { return ui_test::Mapped(main); }));
            EXPECT_EQ(main.pos(), QPoint(50, 60));
        }
    }
}

// The close button hides the window; only the tray command changes its
// caption, so it still reads "Hide Tool", and choosing it shows the window.
TEST_F(MainWindowTest, CloseButtonHidesAndLeavesTheTrayCaption) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    main.ShowTool->Action()->trigger();
    ProcessEventsFor(50);
    ASSERT_TRUE(main.isVisible());
    main.Btn_Close->click();
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(main.ShowTool->Caption(), QStringLiteral("Hide Tool"));
    main.ShowTool->Action()->trigger();
    ProcessEventsFor(50);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.ShowTool->Caption(), QStringLiteral("Hide Tool"));
    EXPECT_EQ(main.SaveCount(), 0);

    main.Btn_Minimize->click();
    EXPECT_TRUE(main.isMinimized());
}

// The title and the two buttons are navy while the program is active, silver
// while another one is.
TEST_F(MainWindowTest, ActivationColoursTheTitleBar) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    for (const Qt::ApplicationState state : {Qt::ApplicationInactive, Qt::ApplicationActive, Qt::ApplicationInactive}) {
        emit qGuiApp->applicationStateChanged(state);
        const QColor expected = platform::ToQColor(state == Qt::ApplicationActive ? common::clNavy : common::clSilver);
        EXPECT_EQ(main.Title->palette().color(QPalette::WindowText), expected);
        EXPECT_EQ(main.Btn_Minimize->palette().color(QPalette::ButtonText), expected);
        EXPECT_EQ(main.Btn_Close->palette().color(QPalette::ButtonText), expected);
    }
}

// At each key press the keys' states decide, whichever key was pressed:
// Ctrl+R centres the window (the next save keeps the new place), Ctrl+T
// switches the detailed tray hint, both when all three are down; a held key
// repeats the action.
TEST_F(MainWindowTest, CtrlRCentresAndCtrlTSwitchesTheTrayHint) {
    struct Step {
        std::vector<Qt::Key> down; // including the key pressed
        Qt::Key pressed;
        bool repeat;
        bool centred;
        int hint;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"ctrl then r",
         {{{Qt::Key_Control}, Qt::Key_Control, false, false, 0},
          {{Qt::Key_Control, Qt::Key_R}, Qt::Key_R, false, true, 0}}},
        {"r then ctrl",
         {{{Qt::Key_R}, Qt::Key_R, false, false, 0}, {{Qt::Key_R, Qt::Key_Control}, Qt::Key_Control, false, true, 0}}},
        {"t held",
         {{{Qt::Key_Control, Qt::Key_T}, Qt::Key_T, false, false, 1},
          {{Qt::Key_Control, Qt::Key_T}, Qt::Key_T, true, false, 0},
          {{Qt::Key_Control, Qt::Key_T}, Qt::Key_T, true, false, 1}}},
        {"t then ctrl",
         {{{Qt::Key_T}, Qt::Key_T, false, false, 0}, {{Qt::Key_T, Qt::Key_Control}, Qt::Key_Control, false, false, 1}}},
        {"ctrl+t, then r",
         {{{Qt::Key_Control, Qt::Key_T}, Qt::Key_T, false, false, 1},
          {{Qt::Key_Control, Qt::Key_T, Qt::Key_R}, Qt::Key_R, false, true, 0}}},
        {"ctrl+r, then t",
         {{{Qt::Key_Control, Qt::Key_R}, Qt::Key_R, false, true, 0},
          {{Qt::Key_Control, Qt::Key_R, Qt::Key_T}, Qt::Key_T, false, true, 1}}},
        {"other key", {{{Qt::Key_Control, Qt::Key_X}, Qt::Key_X, false, false, 0}}},
    };
    std::vector<Qt::Key> down;
    platform::SetKeyStates([&](Qt::Key key) { return std::find(down.begin(), down.end(), key) != down.end(); });
    struct Restore {
        ~Restore() { platform::SetKeyStates({}); }
    } restore;
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    main.ShowToolClick();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint centre((screen.width() - main.width()) / 2, (screen.height() - main.height()) / 2);
    const QPoint offScreen(-300, screen.height() - 40); // mostly off the screen
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        main.move(offScreen);
        settings::Config.DetailedTrayHint = 0;
        for (const Step& step : c.steps) {
            down = step.down;
            QKeyEvent press(QEvent::KeyPress, step.pressed, Qt::NoModifier, QString(), step.repeat);
            QApplication::sendEvent(main.windowHandle(), &press);
            EXPECT_EQ(main.pos(), step.centred ? centre : offScreen);
            EXPECT_EQ(settings::Config.DetailedTrayHint, step.hint);
        }
    }
    down = {Qt::Key_Control, Qt::Key_R};
    QKeyEvent press(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
    QApplication::sendEvent(main.windowHandle(), &press);
    main.QueryEndSession(false);
    const settings::TConfigRecord record = SavedRecord(m_config);
    EXPECT_EQ(QPoint(record.WindowLeft, record.WindowTop), centre);
}

// Opening the main menu marks the stored gradient kind ("Off" wins while the
// gradient is off) and drawing style, and enables the curve colours that
// apply. One window opens it for every case in turn, so a mark or state left
// by an earlier case shows.
TEST_F(MainWindowTest, OpeningTheMainMenuFollowsTheSettings) {
    struct Case {
        std::uint8_t on, mode, curve;
        const char* gradient;
        const char* style;
        bool low, mid, high, upperEdge;
    };
    const Case cases[] = {
        {1, 0, 0, "Gradient_On2", "CurveStyle_Line", true, false, true, false},
        {1, 1, 1, "Gradient_On3", "CurveStyle_Solid", true, true, true, false},
        {1, 2, 2, "Gradient_Rainbow", "CurveStyle_SolidUEL", false, false, false, true},
        {1, 0, 2, "Gradient_On2", "CurveStyle_SolidUEL", true, false, true, true},
        {1, 1, 0, "Gradient_On3", "CurveStyle_Line", true, true, true, false},
        {1, 2, 1, "Gradient_Rainbow", "CurveStyle_Solid", false, false, false, false},
        {1, 0, 1, "Gradient_On2", "CurveStyle_Solid", true, false, true, false},
        {1, 1, 2, "Gradient_On3", "CurveStyle_SolidUEL", true, true, true, true},
        {1, 2, 0, "Gradient_Rainbow", "CurveStyle_Line", false, false, false, false},
        {0, 0, 0, "Gradient_Off", "CurveStyle_Line", true, false, false, false},
        {0, 1, 2, "Gradient_Off", "CurveStyle_SolidUEL", true, false, false, true},
        {0, 2, 1, "Gradient_Off", "CurveStyle_Solid", true, false, false, false},
        {0, 0, 2, "Gradient_Off", "CurveStyle_SolidUEL", true, false, false, true},
        {0, 1, 1, "Gradient_Off", "CurveStyle_Solid", true, false, false, false},
        {0, 2, 0, "Gradient_Off", "CurveStyle_Line", true, false, false, false},
        {0, 0, 1, "Gradient_Off", "CurveStyle_Solid", true, false, false, false},
        {0, 1, 0, "Gradient_Off", "CurveStyle_Line", true, false, false, false},
        {0, 2, 2, "Gradient_Off", "CurveStyle_SolidUEL", true, false, false, true},
        // Back on: the kind stored while it was off.
        {1, 2, 2, "Gradient_Rainbow", "CurveStyle_SolidUEL", false, false, false, true},
    };
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    const auto enabled = [&](const char* name) {
        return main.PopupMenu_Main->Find(QString::fromLatin1(name))->Enabled();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "on " << int(c.on) << " mode " << int(c.mode) << " curve " << int(c.curve));
        settings::Config.GradientOn = c.on;
        settings::Config.GradientMode = c.mode;
        settings::Config.CurveMode = c.curve;
        main.PopupMenu_MainPopup();
        EXPECT_EQ(CheckedItems(main, "Gradientgraphcurve"), QStringList{QString::fromLatin1(c.gradient)});
        EXPECT_EQ(CheckedItems(main, "CurveStyle"), QStringList{QString::fromLatin1(c.style)});
        EXPECT_EQ(enabled("MI_LowColor"), c.low);
        EXPECT_EQ(enabled("MI_MidColor"), c.mid);
        EXPECT_EQ(enabled("MI_HighColor"), c.high);
        EXPECT_EQ(enabled("MI_UpperEdgeLine"), c.upperEdge);
        EXPECT_TRUE(enabled("Background"));
        EXPECT_TRUE(enabled("Tickmarks"));
    }
}

// The graph submenus as designed: entries, tags, hints, radio groups and the
// states before the menu first opens.
TEST_F(MainWindowTest, GraphSubmenusAsDesigned) {
    const struct {
        const char* submenu;
        const char* name;
        const char* caption;
        int tag;
        const char* hint;
        int image;
        bool radio, checked, enabled;
    } rows[] = {
        {"GraphColors", "Background", "Background", 0, "", 0, false, false, true},
        {"GraphColors", "Tickmarks", "Tick Marks", 1, "", 1, false, false, true},
        {"CurveColors", "MI_LowColor", "Low Color", 2, "", 2, false, false, true},
        {"CurveColors", "MI_MidColor", "Mid Color", 3, "", 3, false, false, false},
        {"CurveColors", "MI_HighColor", "High Color", 4, "", 4, false, false, true},
        {"CurveColors", "MI_UpperEdgeLine", "Upper Edge Line", 5, "", 5, false, false, false},
        {"Gradientgraphcurve", "Gradient_On2", "On (2 Colors)", 0, "gm2colors", -1, true, true, true},
        {"Gradientgraphcurve", "Gradient_On3", "On (3 Colors)", 0, "gm3colors", -1, true, false, true},
        {"Gradientgraphcurve", "Gradient_Rainbow", "Rainbow", 0, "gmRainbow", -1, true, false, true},
        {"Gradientgraphcurve", "Gradient_Off", "Off", 0, "", -1, true, false, true},
        {"CurveStyle", "CurveStyle_Line", "Line", 0, "cmLine", -1, true, true, true},
        {"CurveStyle", "CurveStyle_Solid", "Solid", 0, "cmSolid", -1, true, false, true},
        {"CurveStyle", "CurveStyle_SolidUEL", "Solid + Upper Edge Line", 0, "cmSolidUEL", -1, true, false, true},
    };
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const platform::TMenuItem* item = main.PopupMenu_Main->Find(QString::fromLatin1(row.name));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Parent()->Name(), QString::fromLatin1(row.submenu));
        EXPECT_EQ(item->Caption(), QString::fromLatin1(row.caption));
        EXPECT_EQ(item->Tag, row.tag);
        EXPECT_EQ(item->Hint, QString::fromLatin1(row.hint));
        EXPECT_EQ(item->ImageIndex, row.image);
        EXPECT_EQ(item->RadioItem, row.radio);
        EXPECT_EQ(item->Checked(), row.checked);
        EXPECT_EQ(item->Enabled(), row.enabled);
    }
    // A separator before the upper edge line.
    const auto& curve = main.PopupMenu_Main->Find(QStringLiteral("CurveColors"))->Items();
    ASSERT_EQ(curve.size(), 5u);
    EXPECT_TRUE(curve[3]->IsSeparator());
    // The colour entries show swatches of their own list: image 2 is the low
    // colour's, framed in black.
    const platform::TMenuItem& low = *main.PopupMenu_Main->Find(QStringLiteral("MI_LowColor"));
    ASSERT_EQ(low.ImageList(), main.ImageList_GrCuColor.get());
    settings::TConfigRecord defaults;
    settings::SetDefaults(defaults);
    const QImage swatch = low.ImageList()->Icon(2).pixmap(16, 16).toImage();
    EXPECT_EQ(platform::FromQRgb(swatch.pixel(7, 7)), defaults.LowColor);
    EXPECT_EQ(platform::FromQRgb(swatch.pixel(0, 7)), common::clBlack);
    EXPECT_EQ(platform::FromQRgb(swatch.pixel(15, 15)), common::clBlack);
}

// A press with any button on the title bar's picture, logo or title, or on a
// bare point of the window's frame, moves the window with the mouse (here
// without a window manager: the window's own move); a press on the graph
// panel moves nothing, and its right button opens the main menu there.
TEST_F(MainWindowTest, PressesMoveTheWindowOrOpenTheMenu) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    WaitForStartUpHide();
    main.ShowToolClick();
    main.move(100, 100);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ui_test::Mapped(main) && main.pos() == QPoint(100, 100); }));
    ProcessEventsFor(200);
    const auto xdotool = [](const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("xdotool"), arguments);
    };
    const struct {
        const char* where;
        QPoint at; // client pixels
        const char* button;
        bool moves;
        bool menu;
    } cases[] = {
        {"title bar picture", {200, 35}, "1", true, false},
        {"title bar picture, right button", {200, 35}, "3", true, false},
        {"logo", {20, 20}, "1", true, false},
        {"title", {120, 15}, "2", true, false},
        {"left frame", {1, 150}, "1", true, false},
        {"bottom frame", {200, 262}, "1", true, false},
        {"graph", {100, 90}, "1", false, false},
        {"graph, right button", {100, 90}, "3", false, true},
        {"status bar", {300, 250}, "3", false, true},
        {"on-top panel", {430, 190}, "3", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint start = main.pos();
        const QPoint from = main.mapToGlobal(c.at);
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                           QStringLiteral("mousedown"), QString::fromLatin1(c.button)}),
                  0);
        ProcessEventsFor(100);
        // The menu opens at the press; it is closed before the release can
        // choose an item.
        QMenu* menu = main.PopupMenu_Main->Menu();
        EXPECT_EQ(menu->isVisible(), c.menu);
        if (menu->isVisible()) {
            EXPECT_LT((menu->pos() - from).manhattanLength(), 10);
            menu->close();
        } else {
            for (int step = 1; step <= 4; ++step) {
                xdotool({QStringLiteral("mousemove"), QString::number(from.x() + 10 * step),
                         QString::number(from.y() + 5 * step)});
                ProcessEventsFor(50);
            }
        }
        xdotool({QStringLiteral("mouseup"), QString::fromLatin1(c.button)});
        ProcessEventsFor(100);
        if (c.moves)
            EXPECT_TRUE(ProcessEventsUntil([&] { return main.pos() == start + QPoint(40, 20); })) << main.pos().x();
        else
            EXPECT_EQ(main.pos(), start);
        main.move(100, 100);
        ASSERT_TRUE(ProcessEventsUntil([&] { return main.pos() == QPoint(100, 100); }));
    }
}

// Message boxes get a dialog frame, coloured buttons on a coloured panel and
// a fixed-pitch face: "Courier New", or the nearest the desktop has.
TEST_F(MainWindowTest, MessageBoxesTakeTheProgramsLook) {
    platform::SetMsgDlgOptions({});
    WriteStat(StatText(2));
    Start();
    const platform::TMsgDlgOptions& options = platform::MsgDlgOptions();
    EXPECT_TRUE(options.DialogBorder);
    EXPECT_TRUE(options.ColoredButtons);
    EXPECT_TRUE(options.BackgroundPanel);
    ASSERT_FALSE(options.FontName.empty());
    EXPECT_TRUE(QFontInfo(QFont(QString::fromStdString(options.FontName))).fixedPitch()) << options.FontName;
    for (const char* family : {"Courier New", "No Such Face At All"}) {
        const QString shown = platform::FixedFontFamily(family);
        EXPECT_TRUE(QFontInfo(QFont(shown)).fixedPitch()) << family << ": " << shown.toStdString();
    }
}

// The tray's look: the colour menu, the frame colour, the single icon and
// the detailed tooltip.

const platform::TColorDialogOptions StoredDialogOptions{platform::cdFullOpen, platform::cdShowHelp,
                                                        platform::cdAnyColor};

// Every item of the tray colour submenu shows its plain swatch (its Tag),
// except `chosen`, which shows Tag + 1.
void ExpectTrayColorImages(const ui::TMain& main, const QString& chosen) {
    for (const std::unique_ptr<platform::TMenuItem>& item : main.Trayiconcolor->Items()) {
        if (item->IsSeparator())
            continue; // designed without an image; the command gives it its Tag
        const bool isChosen = item->Name() == chosen && !chosen.isEmpty();
        EXPECT_EQ(item->ImageIndex, isChosen ? item->Tag + 1 : item->Tag) << item->Name().toStdString();
    }
}

QImage MenuImage(const ui::TMain& main, int index) {
    return main.ImageList_TrayColor.Icon(index).pixmap(16, 16).toImage();
}

// The border swatch: black ring, `inside` on rows and columns 1..14.
void ExpectBorderSwatch(const ui::TMain& main, common::TColor inside) {
    const QImage swatch = MenuImage(main, tray::BorderSwatch);
    ASSERT_EQ(swatch.size(), QSize(16, 16));
    for (const QPoint p : {QPoint(0, 0), QPoint(15, 7), QPoint(7, 15)})
        EXPECT_EQ(platform::FromQRgb(swatch.pixel(p)), common::clBlack) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(1, 1), QPoint(14, 14), QPoint(7, 8)})
        EXPECT_EQ(platform::FromQRgb(swatch.pixel(p)), inside) << p.x() << "," << p.y();
}

// The pixels of a tray bitmap, column by column (x outer).
using TrayPixels = std::array<common::TColor, 256>;

// The six tray bitmaps' pixels as the sampler thread has them once it ran
// every request posted so far: read there, between two ticks.
std::vector<TrayPixels> TrayBitmapsAfterTheRequests(ui::TMain& main) {
    std::vector<TrayPixels> pixels(common::TrayBitmapCount);
    std::atomic<bool> read{false};
    main.Sampling->Post([&] {
        for (int i = 0; i < common::TrayBitmapCount; ++i) {
            const platform::TBitmap& bitmap = main.TrayIcons.Bitmap(static_cast<common::TrayBitmap>(i));
            for (int x = 0; x < 16; ++x)
                for (int y = 0; y < 16; ++y)
                    pixels[static_cast<std::size_t>(i)][static_cast<std::size_t>(16 * x + y)] = bitmap.GetPixel(x, y);
        }
        read = true;
    });
    QElapsedTimer wait;
    wait.start();
    while (!read && wait.elapsed() < 60000)
        ProcessEventsFor(5);
    EXPECT_TRUE(read);
    return pixels;
}

// Every frame pixel of the six bitmaps is `frame`; no bar pixel is.
void ExpectFrames(const std::vector<TrayPixels>& bitmaps, common::TColor frame) {
    constexpr tray::StartImage layouts[] = {tray::OneBar,   tray::TwoBars, tray::ThreeBars,
                                            tray::FourBars, tray::TwoBars, tray::TwoBars};
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) {
                bool bar = false;
                for (const common::BarArea& area : tray::BarAreas(layouts[i]))
                    bar = bar || (x >= area.Left && x <= area.Right && y >= area.Top && y <= area.Bottom);
                const common::TColor pixel = bitmaps[i][static_cast<std::size_t>(16 * x + y)];
                if (bar)
                    EXPECT_NE(pixel, frame) << "bitmap " << i << ": " << x << "," << y;
                else
                    EXPECT_EQ(pixel, frame) << "bitmap " << i << ": " << x << "," << y;
            }
        }
    }
}

// Choosing "Teal" marks it and makes it the default item; every other item,
// separator and "Border..." included, shows its Tag. The bars take the colour
// at the next tick. Every colour item's hint names the colour of its swatch.
TEST_F(MainWindowTest, ChoosingABarColourMarksItsItemAndPaintsTheNextTick) {
    WriteStat(StatText(2));
    FullLoad(2);
    ui::TMain& main = Start();
    platform::TPopupMenu& menu = *main.PopupMenu_Main;
    ASSERT_EQ(main.Trayiconcolor->Items().size(), 16u);
    ExpectTrayColorImages(main, QStringLiteral("Aqua1")); // as designed
    EXPECT_TRUE(menu.Find(QStringLiteral("Aqua1"))->Default());
    EXPECT_TRUE(menu.Find(QStringLiteral("X4_Off"))->Checked());
    EXPECT_EQ(main.Trayiconcolor->Items()[0]->ImageList(), &main.ImageList_TrayColor);
    WaitForStartUpHide();

    platform::TMenuItem& teal = *menu.Find(QStringLiteral("eal1"));
    teal.Action()->trigger();
    ProcessEventsFor(10);
    EXPECT_EQ(settings::Config.TrayColor, 0x00808000u);
    EXPECT_EQ(teal.ImageIndex, 25);
    EXPECT_TRUE(teal.Default());
    EXPECT_FALSE(menu.Find(QStringLiteral("Aqua1"))->Default());
    ExpectTrayColorImages(main, QStringLiteral("eal1"));
    EXPECT_TRUE(main.Trayiconcolor->Items()[14]->IsSeparator());
    EXPECT_EQ(main.Trayiconcolor->Items()[14]->ImageIndex, 0);
    EXPECT_EQ(main.Trayiconcolor->Items()[15]->ImageIndex, 28);

    ASSERT_TRUE(WaitForTicks(main.Sampling->LastSequence() + 2));
    ProcessEventsFor(50);
    EXPECT_EQ(platform::FromQRgb(main.TrayIcons.Tray.Icon().pixel(1, 14)), common::clTeal);

    for (const std::unique_ptr<platform::TMenuItem>& item : main.Trayiconcolor->Items()) {
        if (item->IsSeparator() || item->Hint.isEmpty())
            continue;
        item->Click();
        const common::TColor swatch = platform::FromQRgb(MenuImage(main, item->Tag).pixel(7, 7));
        EXPECT_EQ(settings::Config.TrayColor, swatch) << item->Name().toStdString();
        EXPECT_EQ(item->ImageIndex, item->Tag + 1);
    }
}

// After a settings file was read, the item whose hint names TrayColor is
// marked; a colour without a name marks none and Aqua stays the default.
// The single-icon items follow X4SingleIcon; a stored frame colour
// recolours the frames from black and builds the border swatch.
TEST_F(MainWindowTest, AStoredTrayLookMarksTheMenusAndRecoloursTheFrames) {
    WriteStat(StatText(2));
    struct Case {
        common::TColor trayColor;
        const char* marked;
        const char* defaultItem;
        std::uint8_t x4SingleIcon;
        common::TColor border;
    };
    const Case cases[] = {
        {common::clGray, "Gray1", "Gray1", 1, 0},
        {0x00123456, "", "Aqua1", 0, common::clLime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marked);
        settings::TConfigRecord record;
        settings::SetDefaults(record);
        record.TrayColor = c.trayColor;
        record.X4SingleIcon = c.x4SingleIcon;
        record.TrayBorderColor = c.border;
        std::ofstream(m_config, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(&record), sizeof record);
        m_main.reset();
        ui::TMain& main = Start();
        ExpectTrayColorImages(main, QString::fromLatin1(c.marked));
        for (const std::unique_ptr<platform::TMenuItem>& item : main.Trayiconcolor->Items())
            EXPECT_EQ(item->Default(), item->Name() == QLatin1String(c.defaultItem)) << item->Name().toStdString();
        EXPECT_EQ(main.PopupMenu_Main->Find(QStringLiteral("X4_On"))->Checked(), c.x4SingleIcon == 1);
        EXPECT_EQ(main.PopupMenu_Main->Find(QStringLiteral("X4_Off"))->Checked(), c.x4SingleIcon == 0);
        ExpectFrames(TrayBitmapsAfterTheRequests(main), c.border);
        ExpectBorderSwatch(main, c.border);
    }
}

// "Border...": the dialog offers the stored frame colour with solid colours
// only; confirmed, every frame pixel of all six bitmaps takes the new colour
// (red, then blue from red), the swatch shows it and the icon has it from
// the next tick. Cancelled, nothing changes. The options are set back each time.
TEST_F(MainWindowTest, BorderColourRecoloursEveryFrameThroughTheDialog) {
    WriteStat(StatText(2));
    FullLoad(2);
    ui::TMain& main = Start();
    EXPECT_EQ(main.ColorDialog.Options, StoredDialogOptions);
    platform::TMenuItem& border = *main.PopupMenu_Main->Find(QStringLiteral("BorderColor1"));
    m_dialogs.colorAnswers = {common::clRed, common::clBlue, std::nullopt};
    common::TColor previous = common::clBlack;
    for (const common::TColor color : {common::clRed, common::clBlue}) {
        SCOPED_TRACE(color);
        border.Click();
        ASSERT_FALSE(m_dialogs.colors.empty());
        const auto& shown = m_dialogs.colors.back();
        EXPECT_EQ(shown.color, previous);
        EXPECT_EQ(shown.options, (platform::TColorDialogOptions{platform::cdPreventFullOpen, platform::cdShowHelp,
                                                                platform::cdSolidColor}));
        ASSERT_EQ(shown.customColors.size(), 16u);
        EXPECT_EQ(shown.customColors[0], "ColorA=00FF00");
        EXPECT_EQ(shown.customColors[15], "ColorP=000000");
        EXPECT_EQ(main.ColorDialog.Options, StoredDialogOptions);
        EXPECT_EQ(settings::Config.TrayBorderColor, color);
        ExpectFrames(TrayBitmapsAfterTheRequests(main), color);
        ExpectBorderSwatch(main, color);
        previous = color;
    }
    ASSERT_TRUE(WaitForTicks(main.Sampling->LastSequence() + 2));
    ProcessEventsFor(50);
    EXPECT_EQ(platform::FromQRgb(main.TrayIcons.Tray.Icon().pixel(0, 0)), common::clBlue);
    EXPECT_EQ(platform::FromQRgb(main.TrayIcons.Tray.Icon().pixel(1, 14)), common::clAqua);

    border.Click(); // cancelled
    EXPECT_EQ(m_dialogs.colors.size(), 3u);
    EXPECT_EQ(main.ColorDialog.Options, StoredDialogOptions);
    EXPECT_EQ(settings::Config.TrayBorderColor, common::clBlue);
    ExpectFrames(TrayBitmapsAfterTheRequests(main), common::clBlue);
    ExpectBorderSwatch(main, common::clBlue);
}

// Four processors: "On" gives one icon of 2 x 2 bars with the four cores'
// hint from the next tick, "Off" brings the second entry back.
TEST_F(MainWindowTest, SingleIconSwitchOnFourProcessors) {
    WriteStat(StatText(4));
    FullLoad(4);
    ui::TMain& main = Start();
    WaitForStartUpHide();
    platform::TMenuItem& on = *main.PopupMenu_Main->Find(QStringLiteral("X4_On"));
    platform::TMenuItem& off = *main.PopupMenu_Main->Find(QStringLiteral("X4_Off"));
    const platform::TSysTray& tray = main.TrayIcons.Tray;
    const platform::TSysTray& tray1 = main.TrayIcons.Tray1;
    struct Step {
        platform::TMenuItem* item;
        std::uint8_t single;
        const char* hint;
        bool secondEntry;
        int timer;
        common::TColor row7; // pixel 3, 7 of Tray's icon: a bar, or the 2 x 2 icon's separator
    };
    for (const Step& step : {Step{&on, 1, "Core 0,1,2,3", false, 4, common::clBlack},
                             Step{&off, 0, "Core 0,1", true, 3, common::clAqua}}) {
        SCOPED_TRACE(step.hint);
        step.item->Action()->trigger();
        ProcessEventsFor(10);
        EXPECT_TRUE(step.item->Checked());
        EXPECT_EQ(on.Checked(), step.single == 1);
        EXPECT_EQ(settings::Config.X4SingleIcon, step.single);
        EXPECT_EQ(tray.Hint().toStdString(), step.hint);
        EXPECT_EQ(tray1.Visible(), step.secondEntry);
        EXPECT_EQ(tray1.Hint(), QStringLiteral("Core 2,3"));
        EXPECT_EQ(RunningTimer(), step.timer);
        ASSERT_TRUE(WaitForTicks(main.Sampling->LastSequence() + 2));
        ProcessEventsFor(50);
        EXPECT_EQ(platform::FromQRgb(tray.Icon().pixel(3, 7)), step.row7);
    }
    EXPECT_TRUE(m_dialogs.boxes.empty());
}

// Without four processors the switch only moves the tick and says why.
TEST_F(MainWindowTest, SingleIconSwitchWithoutFourProcessorsOnlyMovesTheTick) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    platform::TMenuItem& on = *main.PopupMenu_Main->Find(QStringLiteral("X4_On"));
    on.Click();
    ASSERT_EQ(m_dialogs.boxes.size(), 1u);
    EXPECT_EQ(m_dialogs.boxes[0].Text, "No Quad Core CPU detected!");
    EXPECT_EQ(m_dialogs.boxes[0].Type, platform::TMsgDlgType::Error);
    EXPECT_EQ(m_dialogs.boxes[0].Buttons, platform::TMsgDlgButtons{platform::TMsgDlgBtn::OK});
    EXPECT_TRUE(on.Checked());
    EXPECT_FALSE(main.PopupMenu_Main->Find(QStringLiteral("X4_Off"))->Checked());
    EXPECT_EQ(settings::Config.X4SingleIcon, 0);
    EXPECT_EQ(RunningTimer(), 1);
    EXPECT_EQ(main.TrayIcons.Tray.Hint(), QStringLiteral("Core 0,1"));
    EXPECT_FALSE(main.TrayIcons.Tray1.Visible());
}

TEST(DetailedTrayHintText, JoinsTheFiguresAndCutsTheClock) {
    struct Case {
        std::array<const char*, 8> panels;
        const char* clock;
        const char* hint;
    };
    const Case cases[] = {
        {{"10.1 %", "", "", "", "12.5 %", "", "", ""}, "", "C 12.5% \r\nA 10.1% \r\nMhz"},
        {{"10.1 %", "2.2 %", "", "", "12.5 %", "3.0 %", "", ""},
         "2394.12 MHz",
         "C 12.5% 3.0% \r\nA 10.1% 2.2% \r\n2394Mhz"},
        {{"", "", "", "", "", "", "", ""}, "800.00 MHz", "C \r\nA \r\n800.Mhz"},
        {{"1,5 %", "", "", "", "1@2 %", "", "", ""}, "80", "C 1 2% \r\nA 1,5% \r\n80Mhz"}, // a marker becomes a blank
        // Two digits before the point on four processors: exactly 63 characters.
        {{"10.1 %", "20.2 %", "30.3 %", "40.4 %", "12.5 %", "13.0 %", "14.0 %", "15.5 %"},
         "2394.12 MHz",
         "C 12.5% 13.0% 14.0% 15.5% \r\nA 10.1% 20.2% 30.3% 40.4% \r\n2394Mhz"},
    };
    for (const Case& c : cases) {
        std::array<QString, 8> panels;
        for (std::size_t i = 0; i < 8; ++i)
            panels[i] = QString::fromLatin1(c.panels[i]);
        EXPECT_EQ(ui::DetailedTrayHintText(panels, QString::fromLatin1(c.clock)).toStdString(), c.hint);
    }
    EXPECT_EQ(std::strlen(cases[4].hint), 63u);
}

// With DetailedTrayHint 1 a mouse move over the tray entry shows the last
// tick's figures as the panels would show them, cut to 63 characters; with
// 0 it changes nothing. A layout switch brings the short hint back.
TEST_F(MainWindowTest, DetailedTooltipFromTheLastTick) {
    struct Case {
        int processors;
        const char* full;
    };
    const Case cases[] = {
        {1, "C 100.0% \r\nA 100.0% \r\nMhz"},
        {2, "C 100.0% 100.0% \r\nA 100.0% 100.0% \r\nMhz"},
        {4, "C 100.0% 100.0% 100.0% 100.0% \r\nA 100.0% 100.0% 100.0% 100.0% \r\nMhz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processors);
        WriteStat(StatText(c.processors));
        FullLoad(c.processors);
        m_main.reset();
        ui::TMain& main = Start();
        WaitForStartUpHide();
        ASSERT_TRUE(WaitForTicks(1));
        platform::TSysTray& tray = main.TrayIcons.Tray;
        const QString shortHint = tray.Hint();
        main.TrayMouseMove();
        EXPECT_EQ(tray.Hint(), shortHint) << "DetailedTrayHint 0";

        settings::Config.DetailedTrayHint = 1;
        main.DetailedTrayHintChanged();
        ASSERT_TRUE(main.TrayIcons.Tray.XEmbed());
        // A real motion over our own icon once it is docked.
        ProcessEventsUntil([&] { return EmbeddedTrayIcons() >= 1; });
        const QString window = QString::number(main.TrayIcons.Tray.XEmbed()->Window());
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                                                window, QStringLiteral("4"), QStringLiteral("4")}),
                  0);
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("mousemove_relative"), QStringLiteral("1"), QStringLiteral("1")}),
                  0);
        EXPECT_TRUE(ProcessEventsUntil([&] { return tray.Hint() != shortHint; }));
        EXPECT_EQ(tray.Hint().toStdString(), std::string(c.full).substr(0, 63));
        settings::Config.DetailedTrayHint = 0;
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    }
    // The last window has four processors: its text was cut inside the line break.
    EXPECT_TRUE(m_main->TrayIcons.Tray.Hint().endsWith(QLatin1Char('\r')));
    m_main->PopupMenu_Main->Find(QStringLiteral("X4_Off"))->Click();
    EXPECT_EQ(m_main->TrayIcons.Tray.Hint(), QStringLiteral("Core 0,1"));
}

} // namespace
