#pragma once
// Off-screen bitmaps addressed pixel by pixel with $00BBGGRR colours, and
// the conversion of those colours (system colours included) for Qt.
#include "common/Colors.h"

#include <QColor>
#include <QImage>

namespace platform {

using common::TColor;

// A colour with the high byte $80 names a system colour of the desktop
// palette; anything else is $00BBGGRR.
QColor ToQColor(TColor color);
TColor FromQRgb(QRgb rgb);

// A bitmap of 32 bits per pixel: a colour written is read back exactly.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TColor fill = common::clBlack);

    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    // Pixels outside the bitmap are ignored on writing and read as black.
    void SetPixel(int x, int y, TColor color);
    TColor GetPixel(int x, int y) const;
    void Fill(TColor color);

    const QImage& Image() const { return m_image; }
    QImage& Image() { return m_image; }

private:
    QImage m_image;
};

} // namespace platform
