// A half-opaque window over a known background, as the X server shows it:
// blended where a compositor runs, opaque where none does. The test runs on
// both test desktops; QUELLIX_EXPECT_COMPOSITOR says which one this is.
#include "platform/Bitmap.h"
#include "platform/Desktop.h"

#include "tests/platform/FormsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using platform_test::WaitFor;

QWidget* PlainWindow(QRect geometry, QColor color, Qt::WindowFlags extra = {}) {
    auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | extra);
    window->setGeometry(geometry);
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, color);
    window->setPalette(pal);
    return window;
}

QRgb OnScreen(QPoint global) {
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixel(0, 0);
}

bool Near(int value, int expected) {
    return std::abs(value - expected) <= 2;
}

TEST(Compositor, HalfOpaqueWindowBlendsOnlyUnderACompositor) {
    const char* expect = std::getenv("QUELLIX_EXPECT_COMPOSITOR");
    if (!expect)
        GTEST_SKIP() << "QUELLIX_EXPECT_COMPOSITOR names the desktop's kind";
    const bool composited = std::string(expect) == "1";
    ASSERT_EQ(platform::CompositorRunning(), composited);

    std::unique_ptr<QWidget> back(PlainWindow(QRect(100, 100, 400, 300), QColor(0, 0, 255)));
    back->show();
    std::unique_ptr<QWidget> front(
        PlainWindow(QRect(200, 150, 120, 100), QColor(255, 0, 0), Qt::WindowStaysOnTopHint));
    front->setWindowOpacity(0.5);
    front->show();
    front->raise();
    ASSERT_TRUE(WaitFor([&] { return back->isVisible() && front->isVisible(); }));
    // Wherever the window manager put them, a point inside both.
    const QPoint centre = front->mapToGlobal(QPoint(60, 50));
    ASSERT_TRUE(back->geometry().contains(centre)) << "the windows do not overlap";

    // Red over blue at half opacity is (128, 0, 127) or so; without a
    // compositor the red window shows as it is.
    const auto shown = [&] {
        const QRgb pixel = OnScreen(centre);
        return composited ? Near(qRed(pixel), 128) && qGreen(pixel) == 0 && Near(qBlue(pixel), 127)
                          : pixel == qRgb(255, 0, 0);
    };
    const bool arrived = WaitFor(shown);
    const QRgb pixel = OnScreen(centre);
    EXPECT_TRUE(arrived) << "shown: " << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel);
}

} // namespace
