#include "platform/Bitmap.h"

namespace platform {
namespace {

// The desktop palette's values for the system colours the program uses.
QColor SystemColor(TColor color) {
    switch (color & 0xFF) {
    case 0x0F: return QColor(240, 240, 240); // button face
    case 0x11: return QColor(109, 109, 109); // grey (disabled) text
    case 0x12: return QColor(0, 0, 0);       // button text
    case 0x05: return QColor(255, 255, 255); // window
    default: return QColor(0, 0, 0);
    }
}

} // namespace

QColor ToQColor(TColor color) {
    if ((color & 0xFF000000u) == 0x80000000u)
        return SystemColor(color);
    return QColor(common::RedOf(color), common::GreenOf(color), common::BlueOf(color));
}

TColor FromQRgb(QRgb rgb) {
    return common::RGB(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                       static_cast<std::uint8_t>(qBlue(rgb)));
}

TBitmap::TBitmap(int width, int height, TColor fill) : m_image(width, height, QImage::Format_RGB32) {
    Fill(fill);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return;
    auto* line = reinterpret_cast<QRgb*>(m_image.scanLine(y));
    line[x] = qRgb(common::RedOf(color), common::GreenOf(color), common::BlueOf(color));
}

TColor TBitmap::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return common::clBlack;
    const auto* line = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
    return FromQRgb(line[x]);
}

void TBitmap::Fill(TColor color) {
    m_image.fill(ToQColor(color));
}

} // namespace platform
