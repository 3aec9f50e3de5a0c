#include "platform/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace platform {
namespace {

// The desktop palette's values for the system colours the program uses.
TColor SystemColor(TColor color) {
    switch (color & 0xFF) {
    case 0x0F: return common::RGB(240, 240, 240); // button face
    case 0x11: return common::RGB(109, 109, 109); // grey (disabled) text
    case 0x12: return common::RGB(0, 0, 0);       // button text
    case 0x05: return common::RGB(255, 255, 255); // window
    default: return common::clBlack;
    }
}

QRgb ToQRgb(TColor rgb) {
    return qRgb(common::RedOf(rgb), common::GreenOf(rgb), common::BlueOf(rgb));
}

QImage::Format FormatFor(const QImage& picture) {
    return picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

// A span [start, start + length) clipped to [0, size): how far its start moves
// in, and the length left (0 or less when nothing is left).
struct Clip {
    long long shift;
    long long length;
};

Clip ClipSpan(long long start, long long length, long long size) {
    const long long shift = start < 0 ? -start : 0;
    const long long end = std::min(start + length, size);
    return {shift, end - (start + shift)};
}

} // namespace

TColor ColorToRGB(TColor color) {
    return common::IsSystemColor(color) ? SystemColor(color) : color & 0x00FFFFFFu;
}

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(common::RedOf(rgb), common::GreenOf(rgb), common::BlueOf(rgb));
}

TColor FromQRgb(QRgb rgb) {
    return common::RGB(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                       static_cast<std::uint8_t>(qBlue(rgb)));
}

TBitmap::TBitmap(int width, int height, TColor fill) {
    SetSize(width, height, fill);
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
    m_width = other.m_width;
    m_height = other.m_height;
    m_image = other.m_image;
    ReportReplaced();
    m_key = other.m_key;
    return *this;
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
    m_width = other.m_width;
    m_height = other.m_height;
    m_image = std::move(other.m_image);
    ReportReplaced();
    m_key = other.m_key;
    return *this;
}

// Bitmaps are drawn on by both threads (tray icons on the sampler thread,
// graphs on the interface thread), so the keys come from one atomic count.
std::int64_t TBitmap::NewKey() {
    static std::atomic<std::int64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Every change of pixels passes through one of the three reports below, so
// they are also where the content key moves on.
void TBitmap::ReportTouched(long long left, long long top, long long right, long long bottom) {
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min(right, static_cast<long long>(m_width));
    bottom = std::min(bottom, static_cast<long long>(m_height));
    if (right <= left || bottom <= top)
        return;
    m_key = NewKey();
    if (m_watcher)
        m_watcher->Touched({static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                            static_cast<int>(bottom)});
}

void TBitmap::ReportScrolled(const TRect& rect, int dx) {
    m_key = NewKey();
    if (m_watcher)
        m_watcher->Scrolled(rect, dx);
}

void TBitmap::ReportReplaced() {
    m_key = NewKey();
    if (m_watcher)
        m_watcher->Replaced();
}

QRgb* TBitmap::Row(int y) {
    ReportTouched(0, y, m_width, y + 1LL);
    return PixelRow(y);
}

void TBitmap::SetPixel(int x, int y, TColor color) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    PixelRow(y)[x] = ToQRgb(ColorToRGB(color));
    ReportTouched(x, y, x + 1LL, y + 1LL);
}

TColor TBitmap::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return common::NoColor;
    return FromQRgb(reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]);
}

void TBitmap::Fill(TColor color) {
    if (m_image.isNull())
        return;
    m_image.fill(ToQRgb(ColorToRGB(color)));
    ReportReplaced();
}

void TBitmap::SetSize(int width, int height, TColor grown) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == m_width && height == m_height)
        return;
    // The size is kept apart from the image: Qt has no image with one side 0,
    // and a bitmap sized width first passes through such a size.
    m_width = width;
    m_height = height;
    if (width == 0 || height == 0) {
        m_image = QImage();
        ReportReplaced();
        return;
    }
    QImage resized(width, height, m_image.isNull() ? QImage::Format_RGB32 : m_image.format());
    resized.fill(ToQRgb(ColorToRGB(grown)));
    const int keptWidth = std::min(width, m_image.width());
    const int keptHeight = std::min(height, m_image.height());
    for (int y = 0; y < keptHeight; ++y)
        std::memcpy(resized.scanLine(y), m_image.constScanLine(y), static_cast<std::size_t>(keptWidth) * 4);
    m_image = std::move(resized);
    ReportReplaced();
}

void TBitmap::Assign(const QImage& picture) {
    if (picture.isNull()) {
        *this = TBitmap(); // reports
        return;
    }
    m_image = picture.convertToFormat(FormatFor(picture));
    m_width = m_image.width();
    m_height = m_image.height();
    ReportReplaced();
}

void TCanvas::Changed() const {
    if (m_onChange)
        m_onChange();
}

void TCanvas::LineTo(int x, int y) {
    const TPoint from = m_penPos;
    Line(from, {x, y}, ColorToRGB(m_penColor));
    m_penPos = {x, y};
    if (from != m_penPos) // the box of both ends: the end pixel is not drawn, but the box is cheap and safe
        m_bitmap->ReportTouched(std::min(from.X, x), std::min(from.Y, y), std::max(from.X, x) + 1LL,
                                std::max(from.Y, y) + 1LL);
    Changed();
}

void TCanvas::Line(TPoint from, TPoint to, TColor rgb) {
    const long long dx = static_cast<long long>(to.X) - from.X;
    const long long dy = static_cast<long long>(to.Y) - from.Y;
    if (dx == 0 && dy == 0)
        return;
    // Walk the longer axis ("major") one pixel per step; the shorter axis
    // ("minor") advances by round(i * a / b) at step i, an exact half rounding
    // towards the start, which is what Bresenham's integer error gives.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long majorDelta = xMajor ? dx : dy;
    const long long minorDelta = xMajor ? dy : dx;
    const long long b = std::llabs(majorDelta);
    const long long a = std::llabs(minorDelta);
    const long long majorStep = majorDelta > 0 ? 1 : -1;
    const long long minorStep = minorDelta > 0 ? 1 : minorDelta < 0 ? -1 : 0;
    const long long major0 = xMajor ? from.X : from.Y;
    const long long minor0 = xMajor ? from.Y : from.X;
    const long long majorSize = xMajor ? m_bitmap->Width() : m_bitmap->Height();
    const long long minorSize = xMajor ? m_bitmap->Height() : m_bitmap->Width();

    // Steps 0..b-1 (the end pixel is step b); only those whose major
    // coordinate lies in the bitmap are walked.
    long long first = 0;
    long long last = b; // one past
    if (majorStep > 0) {
        first = std::max(first, -major0);
        last = std::min(last, majorSize - major0);
    } else {
        first = std::max(first, major0 - (majorSize - 1));
        last = std::min(last, major0 + 1);
    }
    if (first >= last)
        return;

    // offset(i) = floor((2ia + b - 1) / 2b), kept as quotient and remainder.
    // The start needs more than 64 bits when the line is billions of pixels long.
    __extension__ using Wide = __int128;
    const Wide numerator = Wide(2) * first * a + b - 1;
    long long offset = static_cast<long long>(numerator / (2 * b));
    long long remainder = static_cast<long long>(numerator % (2 * b));
    const QRgb pixel = ToQRgb(rgb);
    for (long long i = first; i < last; ++i) {
        const long long minor = minor0 + minorStep * offset;
        if (minor >= 0 && minor < minorSize) {
            const long long major = major0 + majorStep * i;
            const int x = static_cast<int>(xMajor ? major : minor);
            const int y = static_cast<int>(xMajor ? minor : major);
            m_bitmap->PixelRow(y)[x] = pixel;
        } else if ((minorStep > 0 && minor >= minorSize) || (minorStep < 0 && minor < 0)) {
            break; // left the bitmap for good
        }
        remainder += 2 * a;
        if (remainder >= 2 * b) {
            remainder -= 2 * b;
            ++offset;
        }
    }
}

void TCanvas::Fill(TRect rect, TColor rgb) {
    const Clip cx = ClipSpan(rect.Left, static_cast<long long>(rect.Right) - rect.Left, m_bitmap->Width());
    const Clip cy = ClipSpan(rect.Top, static_cast<long long>(rect.Bottom) - rect.Top, m_bitmap->Height());
    if (cx.length <= 0 || cy.length <= 0)
        return;
    const QRgb pixel = ToQRgb(rgb);
    const int left = static_cast<int>(rect.Left + cx.shift);
    const int top = static_cast<int>(rect.Top + cy.shift);
    for (int y = top; y < top + cy.length; ++y)
        std::fill_n(m_bitmap->PixelRow(y) + left, cx.length, pixel);
    m_bitmap->ReportTouched(left, top, left + cx.length, top + cy.length);
}

void TCanvas::FillRect(const TRect& rect) {
    Fill(rect, ColorToRGB(m_brushColor));
    Changed();
}

namespace {

// The four one-pixel sides of a rectangle that holds pixels; they overlap at
// the corners, which does no harm with one colour.
template <typename FillSide>
void Outline(const TRect& r, FillSide fill) {
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    fill(TRect{r.Left, r.Top, r.Right, r.Top + 1});
    fill(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom});
    fill(TRect{r.Left, r.Top, r.Left + 1, r.Bottom});
    fill(TRect{r.Right - 1, r.Top, r.Right, r.Bottom});
}

} // namespace

void TCanvas::FrameRect(const TRect& rect) {
    const TColor rgb = ColorToRGB(m_brushColor);
    Outline(rect, [&](TRect side) { Fill(side, rgb); });
    Changed();
}

void TCanvas::Rectangle(const TRect& rect) {
    const bool holdsPixels = rect.Right > rect.Left && rect.Bottom > rect.Top;
    if (holdsPixels && m_brushStyle == TBrushStyle::Solid)
        Fill({rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1}, ColorToRGB(m_brushColor));
    const TColor rgb = ColorToRGB(m_penColor);
    Outline(rect, [&](TRect side) { Fill(side, rgb); });
    Changed();
}

void TCanvas::CopyRect(TPoint to, const TBitmap& source, const TRect& from) {
    long long sx = from.Left;
    long long sy = from.Top;
    long long dx = to.X;
    long long dy = to.Y;
    long long width = static_cast<long long>(from.Right) - from.Left;
    long long height = static_cast<long long>(from.Bottom) - from.Top;
    // Clip to the source, then to the destination, moving both corners alike.
    for (const auto& [start, other, length, size] :
         {std::tuple{&sx, &dx, &width, static_cast<long long>(source.Width())},
          std::tuple{&sy, &dy, &height, static_cast<long long>(source.Height())},
          std::tuple{&dx, &sx, &width, static_cast<long long>(m_bitmap->Width())},
          std::tuple{&dy, &sy, &height, static_cast<long long>(m_bitmap->Height())}}) {
        const Clip clip = ClipSpan(*start, *length, size);
        *start += clip.shift;
        *other += clip.shift;
        *length = clip.length;
    }
    if (width > 0 && height > 0) {
        // Destination rows first: taking them may copy a shared image, after
        // which the source rows are read from wherever the source now lives.
        const bool sameImage = &source == m_bitmap;
        const bool opaqueTarget = m_bitmap->Image().format() == QImage::Format_RGB32;
        const bool fixAlpha = opaqueTarget && source.Image().format() != QImage::Format_RGB32;
        // Within a row memmove copes with any overlap; across rows, a copy
        // downwards within one bitmap goes from the bottom row up.
        const bool upwards = sameImage && dy > sy;
        for (long long k = 0; k < height; ++k) {
            const long long row = upwards ? height - 1 - k : k;
            QRgb* target = m_bitmap->PixelRow(static_cast<int>(dy + row)) + dx;
            const QRgb* origin = reinterpret_cast<const QRgb*>(source.Image().constScanLine(static_cast<int>(sy + row))) + sx;
            std::memmove(target, origin, static_cast<std::size_t>(width) * sizeof(QRgb));
            if (fixAlpha)
                for (long long x = 0; x < width; ++x)
                    target[x] |= 0xFF000000u;
        }
        ReportCopy(sameImage,
                   {static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dx + width), static_cast<int>(dy + height)},
                   sx - dx, sy - dy);
    }
    Changed();
}

// `to` is the destination, within the bitmap; the source lay (fromX, fromY)
// away from it. A copy within the bitmap that shifts a block sideways over
// itself is a scroll of the rectangle the two cover together.
void TCanvas::ReportCopy(bool sameImage, const TRect& to, long long fromX, long long fromY) {
    if (sameImage && fromY == 0 && fromX == 0)
        return; // every pixel onto itself
    if (sameImage && fromY == 0 && std::llabs(fromX) < to.Width()) {
        const int shift = static_cast<int>(-fromX);
        m_bitmap->ReportScrolled({std::min(to.Left, to.Left - shift), to.Top, std::max(to.Right, to.Right - shift), to.Bottom},
                                 shift);
        return;
    }
    m_bitmap->ReportTouched(to.Left, to.Top, to.Right, to.Bottom);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    m_bitmap->SetPixel(x, y, color);
    Changed();
}

} // namespace platform
