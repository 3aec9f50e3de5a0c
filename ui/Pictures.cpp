#include "ui/Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {
namespace {

int Lerp(int from, int to, int step, int steps) {
    return from + (to - from) * step / steps;
}

} // namespace

QImage VerticalGradient(common::TColor top, common::TColor bottom) {
    QImage image(1, 256, QImage::Format_RGB32);
    for (int y = 0; y < 256; ++y)
        image.setPixel(0, y,
                       qRgb(Lerp(common::RedOf(top), common::RedOf(bottom), y, 255),
                            Lerp(common::GreenOf(top), common::GreenOf(bottom), y, 255),
                            Lerp(common::BlueOf(top), common::BlueOf(bottom), y, 255)));
    return image;
}

QImage RainbowRamp() {
    QImage image(300, 6, QImage::Format_RGB32);
    for (int x = 0; x < 300; ++x) {
        const int red = x <= 149 ? Lerp(0x40, 0xFF, x, 149) : 0xFF;
        const int green = x <= 149 ? 0xFF : Lerp(0xFF, 0x61, x - 149, 150);
        for (int y = 0; y < 6; ++y)
            image.setPixel(x, y, qRgb(red, green, 0x60));
    }
    return image;
}

QImage Logo() {
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 48, 120), 2));
    painter.setBrush(QColor(0, 96, 191));
    painter.drawRoundedRect(QRectF(2, 2, 44, 44), 8, 8);
    // Four bars of rising load.
    const int heights[] = {12, 22, 30, 18};
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(QColor(0, 255, 255));
        painter.drawRect(QRectF(9 + i * 8, 39 - heights[i], 6, heights[i]));
    }
    return image;
}

QImage AboutGlyph() {
    QImage image(4, 10, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb ink = qRgb(0, 0, 153);
    image.setPixel(1, 0, ink);
    image.setPixel(2, 0, ink);
    for (int y = 3; y < 9; ++y) {
        image.setPixel(1, y, ink);
        image.setPixel(2, y, ink);
    }
    image.setPixel(0, 3, ink);
    for (int x = 0; x < 4; ++x)
        image.setPixel(x, 9, ink);
    return image;
}

} // namespace ui
