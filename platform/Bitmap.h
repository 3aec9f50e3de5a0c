#pragma once
// Off-screen bitmaps addressed pixel by pixel with $00BBGGRR colours, the
// canvas that draws on them, and the conversion of colours (system colours
// included) for Qt.
#include "common/Colors.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <functional>
#include <utility>

namespace platform {

using common::TColor;

// The one mapping of a colour to the $00BBGGRR value that lands in a pixel:
// a system colour (high byte $80) becomes its value in the desktop palette,
// any other colour keeps its low three bytes. Pen, brush, fills and pixel
// writes all go through it.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);
TColor FromQRgb(QRgb rgb);

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle of pixels: columns Left..Right-1, rows Top..Bottom-1. A rectangle
// with Right <= Left or Bottom <= Top holds no pixel.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// Told of every change to one bitmap's pixels the moment it is made, so that
// whatever shows the bitmap can take in just that part.
class TBitmapWatcher {
public:
    // The pixels of `rect` (within the bitmap, not empty) may have changed.
    virtual void Touched(const TRect& rect) = 0;
    // The pixels of `rect` (within the bitmap) moved `dx` columns (dx < 0: to
    // the left, 0 < |dx| < rect.Width()) within it; the |dx| columns they moved
    // away from kept their pixels.
    virtual void Scrolled(const TRect& rect, int dx) = 0;
    // Size, alpha or any pixel may have changed.
    virtual void Replaced() = 0;

protected:
    ~TBitmapWatcher() = default;
};

// A bitmap of 32 bits per pixel: a colour written is read back exactly (as
// $00BBGGRR; a system colour reads back as its palette value).
// Copies take size and pixels, never the watcher.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TColor fill = common::clBlack);
    TBitmap(const TBitmap& other)
        : m_width(other.m_width), m_height(other.m_height), m_image(other.m_image), m_key(other.m_key) {}
    TBitmap(TBitmap&& other) noexcept
        : m_width(other.m_width), m_height(other.m_height), m_image(std::move(other.m_image)), m_key(other.m_key) {}
    TBitmap& operator=(const TBitmap& other);
    TBitmap& operator=(TBitmap&& other) noexcept;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Writes outside the bitmap are ignored; reads there give common::NoColor.
    void SetPixel(int x, int y, TColor color);
    TColor GetPixel(int x, int y) const;
    void Fill(TColor color);

    // New size; the pixels that stay keep their place from the top-left
    // corner, pixels that are added take `grown`. Negative sizes count as 0.
    void SetSize(int width, int height, TColor grown = common::clWhite);
    void SetWidth(int width, TColor grown = common::clWhite) { SetSize(width, Height(), grown); }
    void SetHeight(int height, TColor grown = common::clWhite) { SetSize(Width(), height, grown); }

    // Takes a picture over: its size and pixels, and its alpha channel when it
    // has one (so a picture with see-through parts shows them in an image
    // control). Pixels written later are opaque.
    void Assign(const QImage& picture);

    // The pixels for showing and comparing; a null image while either side is 0.
    const QImage& Image() const { return m_image; }
    // Identifies the pixels as they are now: every write (even of the colour
    // a pixel has), resize or assignment gives a new key, so an unchanged key
    // means unchanged pixels. Costs no pixel read. A copy has the key of its
    // original until one of them changes.
    std::int64_t ContentKey() const { return m_key; }
    // Row y's pixels for writing (QRgb, alpha 255); y must lie in the bitmap.
    // The watcher hears that the whole row changed.
    QRgb* Row(int y);

    // At most one; nullptr for none. It must outlive the bitmap or be removed.
    void SetWatcher(TBitmapWatcher* watcher) { m_watcher = watcher; }

private:
    friend class TCanvas;
    QRgb* PixelRow(int y) { return reinterpret_cast<QRgb*>(m_image.scanLine(y)); }
    // Clipped to the bitmap first; an empty result is not reported.
    void ReportTouched(long long left, long long top, long long right, long long bottom);
    void ReportScrolled(const TRect& rect, int dx);
    void ReportReplaced();
    // A key no bitmap had before; every change of pixels or size takes one.
    static std::int64_t NewKey();

    int m_width = 0;
    int m_height = 0;
    QImage m_image;
    std::int64_t m_key = 0; // 0: the empty bitmap's
    TBitmapWatcher* m_watcher = nullptr;
};

enum class TBrushStyle { Solid, Clear };

// Draws on a bitmap the way the program's graphs and icons expect, pixel for
// pixel (no anti-aliasing, no Qt painter):
// - lines run from the pen position to the given point and colour the start
//   pixel and every pixel up to, but not including, the end pixel; the pixels
//   in between are the ones of an integer Bresenham walk along the longer axis,
//   where a step that lies exactly half-way keeps to the start's side;
// - rectangles exclude their right column and bottom row;
// - pixels outside the bitmap are skipped.
// Every drawing call tells the bitmap's watcher what it touched (a copy within
// the bitmap that shifts a block sideways over itself, as a scroll), then runs
// the change handler, if one is set.
class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : m_bitmap(&bitmap) {}

    TBitmap& Bitmap() const { return *m_bitmap; }

    TColor PenColor() const { return m_penColor; }
    void SetPenColor(TColor color) { m_penColor = color; }
    void SetBrushColor(TColor color) { m_brushColor = color; }
    void SetBrushStyle(TBrushStyle style) { m_brushStyle = style; }

    TPoint PenPos() const { return m_penPos; }
    void MoveTo(int x, int y) { m_penPos = {x, y}; }
    // Line in the pen colour from the pen position to (x, y), which becomes the
    // pen position. A line to the pen position itself draws nothing.
    void LineTo(int x, int y);

    // Fills the rectangle with the brush colour (whatever the brush style).
    void FillRect(const TRect& rect);
    // A one-pixel outline of the rectangle in the brush colour.
    void FrameRect(const TRect& rect);
    // A one-pixel outline in the pen colour, the inside filled with the brush
    // unless the brush style is Clear.
    void Rectangle(const TRect& rect);

    // Copies the pixels of `from` in `source` so that its top-left corner lands
    // on `to`. The source may be this canvas's own bitmap, with the two areas
    // overlapping in any direction: the result is as if the source had been
    // read whole before the first write. Parts outside either bitmap are
    // skipped.
    void CopyRect(TPoint to, const TBitmap& source, const TRect& from);

    TColor Pixel(int x, int y) const { return m_bitmap->GetPixel(x, y); }
    void SetPixel(int x, int y, TColor color);

    // Test seam: runs after every drawing call (lines, fills, copies, pixel
    // writes). The controls hear of changes through SetWatcher.
    void SetOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    void Changed() const;
    void Line(TPoint from, TPoint to, TColor rgb);
    void Fill(TRect rect, TColor rgb);
    void ReportCopy(bool sameImage, const TRect& to, long long fromX, long long fromY);

    TBitmap* m_bitmap;
    TColor m_penColor = common::clBlack;
    TColor m_brushColor = common::clWhite;
    TBrushStyle m_brushStyle = TBrushStyle::Solid;
    TPoint m_penPos;
    std::function<void()> m_onChange;
};

} // namespace platform
