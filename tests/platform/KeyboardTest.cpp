// The state of keys right now, as a window's key handler asks for it.
#include "platform/Keyboard.h"

#include "tests/platform/FormsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

namespace {

using platform_test::WaitFor;

using platform::KeyDown;

// A window whose key handler notes, at each key press, whether Ctrl and R
// are both down.
class Probe : public QWidget {
public:
    std::vector<bool> ctrlR;

protected:
    void keyPressEvent(QKeyEvent*) override { ctrlR.push_back(KeyDown(Qt::Key_Control) && KeyDown(Qt::Key_R)); }
};

void Send(QWidget& to, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false) {
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&to, &event);
}

class KeyboardTest : public testing::Test {
protected:
    void TearDown() override {
        // Nothing stays down for the next test.
        Send(m_probe, QEvent::KeyRelease, Qt::Key_R, Qt::NoModifier);
        Send(m_probe, QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    }
    Probe m_probe;
};

TEST_F(KeyboardTest, CtrlAndRInEitherOrder) {
    // Ctrl first: its own press carries no Ctrl modifier yet on X11.
    Send(m_probe, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    Send(m_probe, QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(m_probe.ctrlR, (std::vector<bool>{false, true}));
    Send(m_probe, QEvent::KeyRelease, Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(KeyDown(Qt::Key_R));
    EXPECT_TRUE(KeyDown(Qt::Key_Control));
    Send(m_probe, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(KeyDown(Qt::Key_Control));

    // R first.
    m_probe.ctrlR.clear();
    Send(m_probe, QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
    Send(m_probe, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(m_probe.ctrlR, (std::vector<bool>{false, true}));
    Send(m_probe, QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(KeyDown(Qt::Key_R));
    EXPECT_FALSE(KeyDown(Qt::Key_Control));
}

// A held key repeats as release + press pairs: it is down at every repeated
// press and in between.
TEST_F(KeyboardTest, RepeatKeepsTheKeyDown) {
    Send(m_probe, QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    Send(m_probe, QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) {
        Send(m_probe, QEvent::KeyRelease, Qt::Key_R, Qt::ControlModifier, true);
        EXPECT_TRUE(KeyDown(Qt::Key_R));
        Send(m_probe, QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier, true);
    }
    EXPECT_EQ(m_probe.ctrlR, (std::vector<bool>{false, true, true, true, true}));
}

// Ctrl pressed while another window had the focus shows only in the
// modifiers of the keys that follow, and so does its release.
TEST_F(KeyboardTest, ModifiersHeldElsewhereCount) {
    Send(m_probe, QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(m_probe.ctrlR, std::vector<bool>{true});
    EXPECT_FALSE(KeyDown(Qt::Key_T));
    Send(m_probe, QEvent::KeyPress, Qt::Key_T, Qt::NoModifier);
    EXPECT_FALSE(KeyDown(Qt::Key_Control));
    EXPECT_TRUE(KeyDown(Qt::Key_T));
    Send(m_probe, QEvent::KeyRelease, Qt::Key_T, Qt::NoModifier);
}

// Releases made while another program has the focus never arrive: losing
// the focus forgets every key.
TEST_F(KeyboardTest, LosingTheFocusForgetsTheKeys) {
    Send(m_probe, QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(KeyDown(Qt::Key_R));
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QApplication::sendEvent(qApp, &inactive);
    EXPECT_FALSE(KeyDown(Qt::Key_R));
    EXPECT_FALSE(KeyDown(Qt::Key_Control));
}

// The window hears of every key press before the control with the focus,
// once per press however far the press goes on up, repeats included, with
// the key already down; presses to another window pass it by.
TEST_F(KeyboardTest, PreviewRunsBeforeTheFocusedControl) {
    struct Child : QWidget {
        using QWidget::QWidget;
        std::vector<std::string>* log = nullptr;
        void keyPressEvent(QKeyEvent* event) override {
            log->push_back("child");
            event->ignore(); // on to the window
        }
    };
    std::vector<std::string> log;
    QWidget window;
    auto* child = new Child(&window);
    child->log = &log;
    child->setFocusPolicy(Qt::StrongFocus);
    child->setFocus();
    window.winId();
    QWidget other;
    other.winId();
    platform::SetKeyPreview(window, [&] { log.push_back(KeyDown(Qt::Key_T) ? "preview T" : "preview"); });

    const auto press = [](QWidget& to, Qt::Key key, bool autoRepeat) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(to.windowHandle(), &event);
    };
    press(window, Qt::Key_T, false);
    press(window, Qt::Key_T, true);
    press(other, Qt::Key_T, false);
    EXPECT_EQ(log, (std::vector<std::string>{"preview T", "child", "preview T", "child"}));
    Send(m_probe, QEvent::KeyRelease, Qt::Key_T, Qt::NoModifier);
}

// Scripted key states answer instead of the keyboard until they are taken back.
TEST_F(KeyboardTest, ScriptedStates) {
    Send(m_probe, QEvent::KeyPress, Qt::Key_R, Qt::NoModifier);
    platform::SetKeyStates([](Qt::Key key) { return key == Qt::Key_T; });
    EXPECT_FALSE(KeyDown(Qt::Key_R));
    EXPECT_TRUE(KeyDown(Qt::Key_T));
    platform::SetKeyStates({});
    EXPECT_TRUE(KeyDown(Qt::Key_R));
    EXPECT_FALSE(KeyDown(Qt::Key_T));
}

// Keys held at the X server count even when no event reached the program.
TEST(KeyboardServer, KeysHeldAtTheServer) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "needs xdotool";
    struct Release {
        QString tool;
        ~Release() { QProcess::execute(tool, {QStringLiteral("keyup"), QStringLiteral("ctrl+r")}); }
    } release{xdotool};
    ASSERT_FALSE(KeyDown(Qt::Key_R));
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("keydown"), QStringLiteral("ctrl+r")}), 0);
    EXPECT_TRUE(WaitFor([] { return KeyDown(Qt::Key_Control) && KeyDown(Qt::Key_R); }));
    EXPECT_FALSE(KeyDown(Qt::Key_T));
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("keyup"), QStringLiteral("ctrl+r")}), 0);
    EXPECT_TRUE(WaitFor([] { return !KeyDown(Qt::Key_Control) && !KeyDown(Qt::Key_R); }));
}

} // namespace
