/*
 * Draws the window's gradients, logo, About glyph and menu icons in code instead of loading them.
 * Each function paints a new QImage and returns it, with no state kept between calls. The
 * gradients are computed pixel by pixel in whole numbers; the logo and menu icons are painted with
 * QPainter on a transparent ground. The two list functions at the end fix the order that the menu
 * tables' image numbers rely on.
 */
#include "ui/Pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {
namespace {

// Exact at both ends, as it multiplies before it divides: 64 to 255 at step 74 of 149 gives 64 +
// 14134 / 149 = 158, the fraction dropped. `steps` must not be 0.
int Lerp(int from, int to, int step, int steps) {
    return from + (to - from) * step / steps;
}

} // namespace

QImage VerticalGradient(common::TColor top, common::TColor bottom) {
    QImage image(1, 256, QImage::Format_RGB32);
    // 255 steps span the 256 rows, so row 0 is exactly `top` and row 255 exactly `bottom`.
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
        // Red and green are both 255 at column 149, so the halves meet without a jump. Green then
        // falls over 150 steps to 0x61 at column 299.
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
        // The bars share the foot line y = 39: bar 2 is 30 high, so its corner is at 25, 9.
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

namespace {

// Only the switch uses these values; in the tray list Show is image 0, not 9.
enum Glyph { TrayColour, Gradient, Presets, DrawingStyle, QuadIcon, Transparency, Save, Load, Delete, Show, Exit };

QImage MenuIcon(Glyph glyph, QColor ink, QColor tile) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (tile.alpha() != 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(tile);
        p.drawRoundedRect(QRectF(0, 0, 16, 16), 3, 3);
    }
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case TrayColour:
        p.drawRect(2, 2, 11, 11);
        p.fillRect(4, 8, 3, 5, QColor(0, 255, 255));
        p.fillRect(9, 5, 3, 8, QColor(0, 255, 255));
        break;
    case Gradient:
        // Green drops 21 per column, from 255 at x = 2 to 255 - 11 * 21 = 24 at x = 13, so it
        // cannot go below 0.
        for (int x = 2; x < 14; ++x)
            p.fillRect(x, 4, 1, 8, QColor(255, 255 - (x - 2) * 21, 0));
        p.drawRect(1, 3, 13, 9);
        break;
    case Presets:
        for (int i = 0; i < 3; ++i)
            p.drawRect(2 + 2 * i, 2 + 4 * i, 8, 3);
        break;
    case DrawingStyle: p.drawPolyline(QPolygon({{1, 12}, {4, 7}, {7, 10}, {10, 3}, {14, 8}})); break;
    case QuadIcon:
        p.drawRect(1, 1, 13, 13);
        p.fillRect(3, 3, 4, 4, ink);
        p.fillRect(9, 3, 4, 4, ink);
        p.fillRect(3, 9, 4, 4, ink);
        p.fillRect(9, 9, 4, 4, ink);
        break;
    case Transparency:
        // y / 3 is 0, 1, 2, 3 for the four rows, so every second row starts at x = 5 instead of 2,
        // which makes the chequered pattern.
        for (int y = 2; y < 14; y += 3)
            for (int x = 2 + (y / 3) % 2 * 3; x < 14; x += 6)
                p.fillRect(x, y, 3, 3, ink);
        p.drawRect(1, 1, 13, 13);
        break;
    case Save:
        p.drawRect(2, 2, 11, 11);
        p.fillRect(5, 2, 6, 4, ink);
        break;
    case Load: p.drawPolyline(QPolygon({{1, 13}, {1, 4}, {6, 4}, {7, 6}, {14, 6}, {14, 13}, {1, 13}})); break;
    case Delete:
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
        break;
    case Show:
        p.drawRect(1, 3, 13, 10);
        p.fillRect(2, 4, 12, 2, ink);
        break;
    case Exit:
        p.drawRect(3, 1, 8, 13);
        p.drawLine(8, 7, 14, 7);
        p.drawLine(12, 5, 14, 7);
        p.drawLine(12, 9, 14, 7);
        break;
    }
    return image;
}

} // namespace

std::vector<QImage> MainMenuIcons(bool standard) {
    const QColor ink = standard ? QColor(0, 0, 128) : QColor(255, 255, 255);
    const QColor tile = standard ? QColor(Qt::transparent) : QColor(0, 64, 160);
    std::vector<QImage> icons;
    // The place in this list is the image number in the menu tables: Save must stay at 6.
    for (Glyph glyph : {TrayColour, Gradient, Presets, DrawingStyle, QuadIcon, Transparency, Save, Load, Delete})
        icons.push_back(MenuIcon(glyph, ink, tile));
    return icons;
}

std::vector<QImage> TrayMenuIcons() {
    return {MenuIcon(Show, QColor(0, 0, 128), Qt::transparent), MenuIcon(Exit, QColor(128, 0, 0), Qt::transparent)};
}

} // namespace ui
