// The yardstick for the tray's running cost: one tray entry whose 16 x 16
// icon is replaced every 500 ms, and nothing else. Each tick paints a new
// image (no icon is cached), alternating between two pictures so that every
// tick really changes what the desktop shows. scripts/tray_soak.py runs it
// beside the program and compares CPU time, memory and files left behind.
//   tray_minimal [TICK_MS]   TICK_MS 1..60000 replaces the 500 ms, so that a
//                            short run can replay hours of icon changes
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

#include <charconv>
#include <cstring>

namespace {

constexpr int IconSize = 16;
constexpr int DefaultTickMs = 500;

// A black frame with two bars: the left one tall and the right one short on
// even ticks, the other way round on odd ticks. Bars fill columns 1..6 and
// 9..14, rows counted from the bottom row 14 up to row 1; the rest of the
// bar areas is transparent.
QImage MakePicture(bool odd) {
    QImage image(IconSize, IconSize, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 255));
    const int tall = 14;
    const int low = 4;
    const int heights[2] = {odd ? low : tall, odd ? tall : low};
    const int lefts[2] = {1, 9};
    for (int bar = 0; bar < 2; ++bar) {
        for (int y = 1; y <= 14; ++y) {
            const bool filled = y > 14 - heights[bar];
            for (int x = lefts[bar]; x < lefts[bar] + 6; ++x)
                image.setPixel(x, y, filled ? qRgba(0, 255, 255, 255) : qRgba(0, 0, 0, 0));
        }
    }
    return image;
}

// The tick from the first argument; the default when it is absent or not a
// whole number of milliseconds in 1..60000.
int TickMs(int argc, char* argv[]) {
    int tick = 0;
    if (argc < 2)
        return DefaultTickMs;
    const char* end = argv[1] + std::strlen(argv[1]);
    const auto [rest, error] = std::from_chars(argv[1], end, tick);
    if (error != std::errc{} || rest != end || tick < 1 || tick > 60000)
        return DefaultTickMs;
    return tick;
}

} // namespace

int main(int argc, char* argv[]) {
    const int tickMs = TickMs(argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QSystemTrayIcon tray;
    bool odd = false;
    tray.setIcon(QIcon(QPixmap::fromImage(MakePicture(odd))));
    tray.show();

    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &tray, [&tray, &odd] {
        odd = !odd;
        tray.setIcon(QIcon(QPixmap::fromImage(MakePicture(odd))));
    });
    timer.start(tickMs);
    return QApplication::exec();
}
