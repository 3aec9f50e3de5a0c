// The form kit's promises that the program builds on.
#include "platform/Forms.h"
#include "platform/Dialogs.h"
#include "platform/Form.h"
#include "platform/Menus.h"
#include "platform/StatusBarPro.h"
#include "platform/SysTray.h"

#include "tests/platform/FormsTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <functional>
#include <stdexcept>

namespace {

using ui_test::ProcessEventsFor;
using ui_test::RecordingDialogs;

// The recording dialogs take the place of real message boxes: what Guarded and the timer would
// show lands in m_dialogs.messages, and no box waits for a click.
class FormsTest : public testing::Test {
protected:
    void SetUp() override { platform::SetDialogs(&m_dialogs); }
    // TearDown runs before m_dialogs is destroyed with the fixture, so the platform layer is not
    // left pointing at a dead object.
    void TearDown() override { platform::SetDialogs(nullptr); }
    RecordingDialogs m_dialogs;
};

TEST_F(FormsTest, TrayHintIsCutTo63Characters) {
    platform::TSysTray tray(QStringLiteral("Core 0,1"));
    EXPECT_EQ(tray.Hint(), QStringLiteral("Core 0,1"));
    const QString longHint(80, QLatin1Char('x'));
    tray.SetHint(longHint);
    EXPECT_EQ(tray.Hint(), longHint.left(63));
    EXPECT_EQ(tray.ShownHint(), longHint.left(63));
}

TEST_F(FormsTest, MaskIsExactlyTheMaskColour) {
    platform::TBitmap bitmap(16, 16, common::clFuchsia);
    // Colours are laid out as 0x00BBGGRR: 0x00FF00FE is blue FF, green 00, red FE, hence
    // qRgba(0xFE, 0x00, 0xFF, 255) below. A mask test with any tolerance would make this pixel
    // transparent.
    bitmap.SetPixel(1, 1, 0x00FF00FEu); // one bit away from the mask colour
    bitmap.SetPixel(2, 2, common::clAqua);
    bitmap.SetPixel(3, 3, common::clBlack);
    platform::TImageList list;
    EXPECT_EQ(list.AddMasked(bitmap, common::clFuchsia), 0);
    const QImage icon = list.Icon(0);
    EXPECT_EQ(icon.pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(icon.pixel(1, 1), qRgba(0xFE, 0x00, 0xFF, 255));
    EXPECT_EQ(icon.pixel(2, 2), qRgba(0x00, 0xFF, 0xFF, 255));
    EXPECT_EQ(icon.pixel(3, 3), qRgba(0, 0, 0, 255));
    EXPECT_TRUE(list.Icon(1).isNull());
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(FormsTest, BitmapReadsBackWhatWasWritten) {
    platform::TBitmap bitmap(4, 3);
    // (3, 2) is the last pixel of a 4 by 3 bitmap and x = 4 is one past the edge. A write outside
    // is dropped, a read outside gives NoColor.
    bitmap.SetPixel(3, 2, 0x00123456u);
    bitmap.SetPixel(4, 0, common::clWhite); // outside: ignored
    EXPECT_EQ(bitmap.GetPixel(3, 2), 0x00123456u);
    EXPECT_EQ(bitmap.GetPixel(0, 0), common::clBlack);
    EXPECT_EQ(bitmap.GetPixel(-1, 0), common::NoColor);
}

// A handler that throws shows one box with the message; the timer keeps
// running and the next tick tries again.
TEST_F(FormsTest, TimerHandlerExceptionIsShownAndTheTimerGoesOn) {
    int ticks = 0;
    platform::TTimer timer(20, [&] {
        ++ticks;
        throw std::runtime_error("tick failed");
    });
    timer.SetEnabled(true);
    // 150 ms leave room for about seven ticks of 20 ms; only two are asked for, so a slow machine
    // does not fail the test.
    ProcessEventsFor(150);
    timer.SetEnabled(false);
    EXPECT_GE(ticks, 2);
    ASSERT_EQ(m_dialogs.messages.size(), static_cast<std::size_t>(ticks));
    EXPECT_EQ(m_dialogs.messages[0], "tick failed");
}

// While an error box is open, another failure does not stack a second box.
TEST_F(FormsTest, OnlyOneErrorBoxAtATime) {
    // The nested failure strikes while the first box counts as open, so "second" is dropped rather
    // than queued, and one message remains.
    m_dialogs.whileOpen = [] { platform::Guarded([] { throw std::runtime_error("second"); }); };
    platform::Guarded([] { throw std::runtime_error("first"); });
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0], "first");
    // Cleared so the third failure comes alone; that it is recorded shows the block on further
    // boxes lifts when the first one closes.
    m_dialogs.whileOpen = nullptr;
    platform::Guarded([] { throw std::runtime_error("third"); });
    EXPECT_EQ(m_dialogs.messages.back(), "third");
}

TEST_F(FormsTest, MenuClickRunsAfterTheMenuAndMayFreeIt) {
    auto menu = std::make_unique<platform::TPopupMenu>();
    auto item = std::make_unique<platform::TMenuItem>(QStringLiteral("Exit1"), QStringLiteral("Exit"));
    int clicks = 0;
    item->SetOnClick([&](platform::TMenuItem& clicked) {
        EXPECT_EQ(clicked.Name(), QStringLiteral("Exit1"));
        ++clicks;
        // Frees the menu and with it the item that `clicked` refers to, so nothing in the handler
        // may touch the item after this.
        menu.reset();
    });
    menu->Add(std::move(item));
    ASSERT_NE(menu->Find(QStringLiteral("Exit1")), nullptr);
    menu->Find(QStringLiteral("Exit1"))->Action()->trigger();
    EXPECT_EQ(clicks, 0); // queued behind the menu's own work
    ProcessEventsFor(50);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(menu, nullptr);
}

TEST_F(FormsTest, RadioItemsOfOneGroupExcludeEachOther) {
    platform::TMenuItem parent(QStringLiteral("Transparency"), QStringLiteral("Transparency"));
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<platform::TMenuItem>(QStringLiteral("T%1").arg(i), QStringLiteral("%1 %").arg(i));
        item->RadioItem = true;
        item->GroupIndex = 5;
        item->Tag = 255 - i;
        parent.Add(std::move(item));
    }
    auto other = std::make_unique<platform::TMenuItem>(QStringLiteral("Other"), QStringLiteral("Other"));
    other->RadioItem = true;
    other->GroupIndex = 6;
    // Has the same parent but group 6; checked first, it must survive the changes in group 5.
    platform::TMenuItem& otherGroup = parent.Add(std::move(other));
    otherGroup.SetChecked(true);
    parent.Items()[0]->SetChecked(true);
    // Checking item 2 unchecks item 0, since both are in group 5. The Tag of item 2 is 255 - 2 =
    // 253.
    parent.Items()[2]->SetChecked(true);
    EXPECT_FALSE(parent.Items()[0]->Checked());
    EXPECT_FALSE(parent.Items()[1]->Checked());
    EXPECT_TRUE(parent.Items()[2]->Checked());
    EXPECT_EQ(parent.Items()[2]->Tag, 253);
    EXPECT_TRUE(otherGroup.Checked());
}

TEST_F(FormsTest, StatusPanelsKeepTheirOwnLook) {
    platform::TStatusBarPro bar(nullptr, 0x00E8C49F,
                                {{81, {}, {}, common::clBlack, platform::ParentColor, QStringLiteral("a")},
                                 {270, {}, {}, common::clBlack, platform::ParentColor, {}}});
    bar.SetText(1, QStringLiteral("2400.00 MHz"));
    bar.SetColor(0, 0x000000FF);
    bar.SetFontColor(0, common::clGrayText);
    EXPECT_EQ(bar.Panel(1).Text, QStringLiteral("2400.00 MHz"));
    EXPECT_EQ(bar.Panel(0).Color, 0x000000FFu);
    EXPECT_EQ(bar.Panel(0).FontColor, common::clGrayText);
    // Widths 81 and 270 put panel 0 at x 0 to 80 and panel 1 at 81 to 350; 351 is past the last
    // panel and gives -1.
    EXPECT_EQ(bar.PanelAt(0), 0);
    EXPECT_EQ(bar.PanelAt(80), 0);
    EXPECT_EQ(bar.PanelAt(81), 1);
    EXPECT_EQ(bar.PanelAt(351), -1);
}

// A change to one panel repaints that panel's box only, and the bar on the
// screen is then the bar painted whole.
TEST_F(FormsTest, APanelChangeRepaintsOnlyItsPanel) {
    class Paints : public QObject {
    public:
        QRegion Painted;

    protected:
        // Gathers the region of each paint and returns false, so the event still reaches the bar
        // and it paints as usual.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                Painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } paints;
    QFont font;
    font.setPixelSize(11);
    // Widths 60 + 80 + 60 fill the 200-pixel window exactly, so no area is left outside the
    // panels.
    platform::TStatusBarPro bar(nullptr, 0x00E8C49F,
                                {{60, QStringLiteral("7 %"), font, common::clBlack, platform::ParentColor, {}},
                                 {80, QStringLiteral("12 %"), font, common::clBlack, platform::ParentColor, {}},
                                 {60, QStringLiteral("0 %"), font, common::clBlack, 0x00FFFFFF, {}}});
    bar.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    bar.setGeometry(30, 30, 200, 19);
    bar.installEventFilter(&paints);
    bar.show();
    // onScreen reads the pixels that the paints so far have left on the screen, while painted
    // renders the whole bar afresh. Both are turned into the same format so that comparing the
    // images compares their pixels.
    const auto onScreen = [&] {
        return QGuiApplication::primaryScreen()->grabWindow(0, 30, 30, 200, 19).toImage().convertToFormat(
            QImage::Format_RGB32);
    };
    const auto painted = [&] { return bar.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    QElapsedTimer timer;
    timer.start();
    // The first exposure and paint arrive through the event loop, so the match is waited for, at
    // most 5 seconds, before anything is changed.
    while (onScreen() != painted() && timer.elapsed() < 5000)
        ProcessEventsFor(10);
    ASSERT_EQ(onScreen(), painted());

    const struct {
        const char* name;
        std::function<void()> change;
        int panel;
    } changes[] = {
        {"text", [&] { bar.SetText(1, QStringLiteral("100 %")); }, 1},
        {"colour", [&] { bar.SetColor(0, 0x0000FFFF); }, 0},
        {"font colour", [&] { bar.SetFontColor(2, common::clRed); }, 2},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        // The grab() calls above also send paint events through the filter, so the region has to
        // start empty for each change.
        paints.Painted = QRegion();
        change.change();
        timer.restart();
        while (paints.Painted.isEmpty() && timer.elapsed() < 5000)
            ProcessEventsFor(10);
        // Taken before grab(), which paints the whole bar off the screen.
        const QRect repainted = paints.Painted.boundingRect();
        // Panel 0 covers x 0 to 59, panel 1 60 to 139 and panel 2 140 to 199, each over the full
        // height of 19.
        const QRect box(change.panel == 0 ? 0 : change.panel == 1 ? 60 : 140, 0, change.panel == 1 ? 80 : 60, 19);
        EXPECT_FALSE(repainted.isEmpty());
        EXPECT_TRUE(box.contains(repainted)) << repainted.x() << " wide " << repainted.width();
        while (onScreen() != painted() && timer.elapsed() < 5000)
            ProcessEventsFor(10);
        EXPECT_EQ(onScreen(), painted());
    }
}

// A form that counts what its close requests ran.
class CountingForm : public platform::TForm {
public:
    CountingForm() : TForm(QStringLiteral("Form")) { setGeometry(40, 50, 120, 80); }
    int refused = 0;
    int closed = 0;

protected:
    // Counts, then runs the form's own handling, so the tests see what a refused close really
    // does.
    void CloseRefused() override {
        ++refused;
        TForm::CloseRefused();
    }
    void FormClose() override { ++closed; }
};

bool Exposed(QWidget& widget) {
    // The window handle is fetched anew on each try: it is null until the window exists, and
    // SetStayOnTop may have replaced the window.
    return platform_test::WaitFor([&] { return widget.windowHandle() && widget.windowHandle()->isExposed(); });
}

// The toolkit re-creates the window to change the flag and leaves it hidden:
// a shown form comes back in its place, a hidden one stays hidden.
TEST_F(FormsTest, StayOnTopKeepsAShownFormShownInItsPlace) {
    CountingForm form;
    form.show();
    ASSERT_TRUE(Exposed(form));
    const QPoint place = form.pos();
    for (const bool on : {true, false}) {
        form.SetStayOnTop(on);
        EXPECT_EQ(form.StayOnTop(), on);
        EXPECT_TRUE(form.isVisible()) << on;
        EXPECT_TRUE(Exposed(form)) << on;
        EXPECT_EQ(form.pos(), place) << on;
    }

    form.hide();
    form.SetStayOnTop(true);
    EXPECT_TRUE(form.StayOnTop());
    EXPECT_FALSE(form.isVisible());
}

// Until an exit is requested a close hides the form and goes no further;
// then it closes, once.
TEST_F(FormsTest, CloseHidesUntilAnExitIsRequested) {
    CountingForm form;
    form.show();
    ASSERT_TRUE(Exposed(form));
    // close() returns false because the close was refused, though the form is hidden all the same.
    EXPECT_FALSE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.refused, 1);
    EXPECT_EQ(form.closed, 0);

    // Shown again, so that the hidden state checked below comes from the accepted close and not
    // from the refused one.
    form.show();
    form.ExitRequested = true;
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.refused, 1);
    EXPECT_EQ(form.closed, 1);
}

// Every alpha value reads back as set (the toolkit keeps 8 bits of it), and
// 255 is no blending at all.
TEST_F(FormsTest, AlphaBlendValueReadsBackAsSet) {
    CountingForm form;
    // The counter is an int, since a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int value = 0; value <= 255; ++value) {
        form.SetAlphaBlendValue(static_cast<std::uint8_t>(value));
        ASSERT_EQ(form.AlphaBlendValue(), value);
    }
    // The loop ended on 255, so this is the opacity at full alpha.
    EXPECT_EQ(form.windowOpacity(), 1.0);
    form.SetAlphaBlendValue(0);
    EXPECT_EQ(form.windowOpacity(), 0.0);
}

} // namespace
