// Bitmaps and their canvas, pixel for pixel.
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using common::TColor;
using platform::TBitmap;
using platform::TCanvas;
using platform::TPoint;
using platform::TRect;

constexpr TColor Ink = 0x00123456;
constexpr TColor Paper = 0x00FEDCBA;

// The bitmap as text, one line per row: '#' for Ink, '.' for Paper, '?' else.
std::string Picture(const TBitmap& bitmap) {
    std::string text;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.GetPixel(x, y);
            text += c == Ink ? '#' : c == Paper ? '.' : '?';
        }
        text += '\n';
    }
    return text;
}

// A bitmap where every pixel has a colour of its own: x + 16 y.
TBitmap Numbered(int width, int height) {
    TBitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y, static_cast<TColor>(x + 16 * y));
    return bitmap;
}

// The pixels a line from p to q covers by definition, independent of how the
// canvas walks it: along the longer axis one pixel per step i = 0 .. n-1 (the
// end point is step n and is left out), the shorter axis at round(i * m / n)
// with an exact half rounded towards the start.
std::set<std::pair<int, int>> ReferenceLine(TPoint p, TPoint q) {
    std::set<std::pair<int, int>> pixels;
    const long long dx = q.X - p.X;
    const long long dy = q.Y - p.Y;
    const long long n = std::max(std::llabs(dx), std::llabs(dy));
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long m = std::llabs(xMajor ? dy : dx);
    for (long long i = 0; i < n; ++i) {
        // k: the whole number nearest to i*m/n, an exact half going down.
        long long k = 0;
        while (2 * (k + 1) * n - n < 2 * i * m)
            ++k;
        const long long major = i * (xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1));
        const long long minor = k * (xMajor ? (dy > 0 ? 1 : dy < 0 ? -1 : 0) : (dx > 0 ? 1 : dx < 0 ? -1 : 0));
        const long long x = p.X + (xMajor ? major : minor);
        const long long y = p.Y + (xMajor ? minor : major);
        pixels.insert({static_cast<int>(x), static_cast<int>(y)});
    }
    return pixels;
}

TEST(Canvas, LinesMatchTheReferenceInEveryDirectionAndAcrossTheEdges) {
    // Every line between points of a 13 x 13 grid that reaches 2 pixels past
    // each edge of a 9 x 9 bitmap: all eight octants, the axes, the diagonals,
    // zero length, ends outside the bitmap.
    const int size = 9;
    for (int x0 = -2; x0 <= size + 1; ++x0)
        for (int y0 = -2; y0 <= size + 1; ++y0)
            for (int x1 = -2; x1 <= size + 1; ++x1)
                for (int y1 = -2; y1 <= size + 1; ++y1) {
                    TBitmap bitmap(size, size, Paper);
                    TCanvas canvas(bitmap);
                    canvas.SetPenColor(Ink);
                    canvas.MoveTo(x0, y0);
                    canvas.LineTo(x1, y1);
                    ASSERT_EQ(canvas.PenPos(), (TPoint{x1, y1}));
                    const auto expected = ReferenceLine({x0, y0}, {x1, y1});
                    for (int y = 0; y < size; ++y)
                        for (int x = 0; x < size; ++x)
                            ASSERT_EQ(bitmap.GetPixel(x, y), expected.count({x, y}) ? Ink : Paper)
                                << "line (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") at (" << x << ","
                                << y << ")";
                }
}

// The rule drawn out: the start is in, the end is out, and a step exactly
// half-way keeps to the start's side, so a line and its reverse differ.
TEST(Canvas, LinePicturesByHand) {
    struct Case {
        TPoint from, to;
        const char* picture;
    };
    const Case cases[] = {
        {{0, 0}, {4, 2}, "##...\n..##.\n.....\n"},
        {{4, 2}, {0, 0}, ".....\n.##..\n...##\n"},
        {{0, 0}, {4, 0}, "####.\n.....\n.....\n"},
        {{4, 2}, {4, 0}, ".....\n....#\n....#\n"},
        {{1, 2}, {3, 0}, ".....\n..#..\n.#...\n"},
        {{2, 1}, {2, 1}, ".....\n.....\n.....\n"},
        // A graph's line from row 50, below a 3-row bitmap: only what lies
        // inside, and the end in row 0 stays out.
        {{0, 50}, {1, 0}, ".....\n.#...\n.#...\n"},
    };
    for (const Case& c : cases) {
        TBitmap bitmap(5, 3, Paper);
        TCanvas canvas(bitmap);
        canvas.SetPenColor(Ink);
        canvas.MoveTo(c.from.X, c.from.Y);
        canvas.LineTo(c.to.X, c.to.Y);
        EXPECT_EQ(Picture(bitmap), c.picture) << c.from.X << "," << c.from.Y << " to " << c.to.X << "," << c.to.Y;
    }
}

// Lines billions of pixels long are walked only where they cross the bitmap
// (and their arithmetic must not overflow).
TEST(Canvas, HugeLinesAreClipped) {
    TBitmap bitmap(5, 5, Paper);
    TCanvas canvas(bitmap);
    canvas.SetPenColor(Ink);
    canvas.MoveTo(INT_MIN, INT_MIN);
    canvas.LineTo(INT_MAX, INT_MAX);
    canvas.MoveTo(INT_MAX, 4);
    canvas.LineTo(INT_MIN, 4);
    EXPECT_EQ(Picture(bitmap), "#....\n.#...\n..#..\n...#.\n#####\n");
}

TEST(Canvas, RectanglesLeaveOutTheirRightColumnAndBottomRow) {
    struct Case {
        TRect rect;
        const char* fill;
        const char* frame;
    };
    const Case cases[] = {
        {{1, 1, 4, 4}, "......\n.###..\n.###..\n.###..\n......\n", "......\n.###..\n.#.#..\n.###..\n......\n"},
        {{2, 1, 3, 4}, "......\n..#...\n..#...\n..#...\n......\n", "......\n..#...\n..#...\n..#...\n......\n"},
        {{-3, 3, 9, 9}, "......\n......\n......\n######\n######\n", "......\n......\n......\n######\n......\n"},
        {{3, 1, 3, 4}, "......\n......\n......\n......\n......\n", "......\n......\n......\n......\n......\n"},
        {{4, 1, 2, 4}, "......\n......\n......\n......\n......\n", "......\n......\n......\n......\n......\n"},
        {{1, 3, 4, 1}, "......\n......\n......\n......\n......\n", "......\n......\n......\n......\n......\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << ","
                                        << c.rect.Bottom);
        TBitmap filled(6, 5, Paper);
        TCanvas fill(filled);
        fill.SetBrushColor(Ink);
        fill.FillRect(c.rect);
        EXPECT_EQ(Picture(filled), c.fill);

        TBitmap framed(6, 5, Paper);
        TCanvas frame(framed);
        frame.SetBrushColor(Ink);
        frame.FrameRect(c.rect);
        EXPECT_EQ(Picture(framed), c.frame);

        // The outline in the pen colour: with a clear brush the inside stays.
        TBitmap outlined(6, 5, Paper);
        TCanvas outline(outlined);
        outline.SetPenColor(Ink);
        outline.SetBrushColor(0x00000001);
        outline.SetBrushStyle(platform::TBrushStyle::Clear);
        outline.Rectangle(c.rect);
        EXPECT_EQ(Picture(outlined), c.frame);
    }
}

TEST(Canvas, SolidRectangleFillsItsInsideWithTheBrush) {
    TBitmap bitmap(5, 5, Paper);
    TCanvas canvas(bitmap);
    canvas.SetPenColor(Ink);
    canvas.SetBrushColor(common::clRed);
    canvas.Rectangle({0, 0, 4, 5});
    EXPECT_EQ(Picture(bitmap), "####.\n#??#.\n#??#.\n#??#.\n####.\n");
    EXPECT_EQ(bitmap.GetPixel(1, 1), common::clRed);
}

// A block copied onto its own bitmap, overlapping its old place, must come
// out as the block was before the copy, whichever way it moves.
TEST(Canvas, CopyOntoItselfWithOverlapInEveryDirection) {
    const TRect block{1, 1, 5, 4}; // 4 x 3
    const TPoint moves[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}, {0, 0}, {2, 2}};
    for (const TPoint move : moves) {
        SCOPED_TRACE(testing::Message() << "move " << move.X << "," << move.Y);
        const TBitmap before = Numbered(7, 6);
        TBitmap bitmap = before;
        TCanvas canvas(bitmap);
        const TPoint to{block.Left + move.X, block.Top + move.Y};
        canvas.CopyRect(to, bitmap, block);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) {
                const bool inTarget = x >= to.X && x < to.X + 4 && y >= to.Y && y < to.Y + 3;
                const TColor expected = inTarget ? before.GetPixel(x - move.X, y - move.Y) : before.GetPixel(x, y);
                ASSERT_EQ(bitmap.GetPixel(x, y), expected) << x << "," << y;
            }
        // The copy changed this bitmap only, not the one it was copied from.
        EXPECT_EQ(before.Image(), Numbered(7, 6).Image());
    }
}

// The graph's scroll: all but the first column one to the left.
TEST(Canvas, ScrollOneColumnLeft) {
    const TBitmap before = Numbered(8, 3);
    TBitmap bitmap = before;
    TCanvas(bitmap).CopyRect({0, 0}, bitmap, {1, 0, 8, 3});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(bitmap.GetPixel(x, y), before.GetPixel(x == 7 ? 7 : x + 1, y));
}

TEST(Canvas, CopyFromAnotherBitmapIsClippedOnBothSides) {
    const TBitmap source = Numbered(4, 4);
    struct Case {
        TPoint to;
        TRect from;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0, 4, 4}},    // whole
        {{3, 3}, {0, 0, 4, 4}},    // hangs over the target's right and bottom
        {{-2, -1}, {0, 0, 4, 4}},  // starts left of and above the target
        {{1, 1}, {-2, -2, 2, 2}},  // starts outside the source
        {{0, 0}, {2, 2, 9, 9}},    // ends outside the source
        {{0, 0}, {3, 0, 1, 4}},    // no pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to.X << "," << c.to.Y);
        TBitmap target(5, 5, Paper);
        TCanvas(target).CopyRect(c.to, source, c.from);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                const int sx = x - c.to.X + c.from.Left;
                const int sy = y - c.to.Y + c.from.Top;
                const bool inFrom = sx >= c.from.Left && sx < c.from.Right && sy >= c.from.Top && sy < c.from.Bottom;
                const TColor fromSource = source.GetPixel(sx, sy);
                const TColor expected = inFrom && fromSource != common::NoColor ? fromSource : Paper;
                ASSERT_EQ(target.GetPixel(x, y), expected) << x << "," << y;
            }
    }
}

// A copy of a bitmap shares its pixels until one of them is written.
TEST(Canvas, CopyFromACopyOfItself) {
    TBitmap bitmap = Numbered(4, 1);
    const TBitmap copy = bitmap;
    TCanvas(bitmap).CopyRect({1, 0}, copy, {0, 0, 3, 1});
    EXPECT_EQ(bitmap.GetPixel(0, 0), 0u);
    EXPECT_EQ(bitmap.GetPixel(1, 0), 0u);
    EXPECT_EQ(bitmap.GetPixel(2, 0), 1u);
    EXPECT_EQ(bitmap.GetPixel(3, 0), 2u);
    EXPECT_EQ(copy.GetPixel(3, 0), 3u);
}

// Reads outside give "no colour", which no written pixel ever equals; a
// comparison with black would take them for black pixels.
TEST(Canvas, ReadsOutsideTheBitmapGiveNoColour) {
    TBitmap bitmap(4, 3, common::clBlack);
    TCanvas canvas(bitmap);
    for (const TPoint p : {TPoint{-1, 0}, TPoint{0, -1}, TPoint{4, 0}, TPoint{0, 3}, TPoint{INT_MIN, INT_MAX}}) {
        EXPECT_EQ(bitmap.GetPixel(p.X, p.Y), common::NoColor) << p.X << "," << p.Y;
        EXPECT_EQ(canvas.Pixel(p.X, p.Y), common::NoColor) << p.X << "," << p.Y;
    }
    EXPECT_EQ(TBitmap().GetPixel(0, 0), common::NoColor);
    canvas.SetPixel(3, 2, 0xFFFFFFFF);
    EXPECT_EQ(canvas.Pixel(3, 2), 0x00FFFFFFu);
    canvas.SetPixel(4, 0, Ink); // outside: ignored
    EXPECT_EQ(canvas.Pixel(0, 0), common::clBlack);
}

// A system colour lands as its palette value whichever call writes it, and
// reads back as that value, never as the system-colour constant.
TEST(Canvas, SystemColoursLandTheSameWayThroughEveryCall) {
    for (const TColor system : {common::clBtnFace, common::clGrayText}) {
        const TColor rgb = platform::ColorToRGB(system);
        SCOPED_TRACE(testing::Message() << std::hex << system << " -> " << rgb);
        EXPECT_EQ(rgb & 0xFF000000u, 0u);
        EXPECT_NE(rgb, system & 0x00FFFFFFu); // the index is not a colour
        TBitmap bitmap(4, 1, system);
        TCanvas canvas(bitmap);
        canvas.SetPixel(1, 0, Ink);
        canvas.SetPixel(1, 0, system);
        canvas.SetPenColor(system);
        canvas.SetBrushColor(Ink);
        canvas.FillRect({2, 0, 4, 1});
        canvas.MoveTo(2, 0);
        canvas.LineTo(3, 0);
        canvas.SetBrushColor(system);
        canvas.FillRect({3, 0, 4, 1});
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(bitmap.GetPixel(x, 0), rgb) << x;
        const QColor shown = platform::ToQColor(system);
        EXPECT_EQ(common::RGB(static_cast<std::uint8_t>(shown.red()), static_cast<std::uint8_t>(shown.green()),
                              static_cast<std::uint8_t>(shown.blue())),
                  rgb);
    }
    // Other high bytes are not system colours: the low three bytes are the colour.
    EXPECT_EQ(platform::ColorToRGB(0x12345678), 0x00345678u);
    EXPECT_EQ(platform::ColorToRGB(common::clNone), 0x00FFFFFFu);
}

TEST(Canvas, ResizeKeepsTheTopLeftAndFillsWhatIsNew) {
    TBitmap bitmap = Numbered(3, 2);
    bitmap.SetSize(5, 3, common::clRed);
    ASSERT_EQ(bitmap.Width(), 5);
    ASSERT_EQ(bitmap.Height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(bitmap.GetPixel(x, y), x < 3 && y < 2 ? static_cast<TColor>(x + 16 * y) : common::clRed);
    bitmap.SetSize(2, 1);
    EXPECT_EQ(Picture(bitmap), "??\n");
    EXPECT_EQ(bitmap.GetPixel(1, 0), 1u);
}

// Width first, from nothing: the bitmap is 784 x 0 in between, which must
// not lose the width.
TEST(Canvas, ResizeWidthFirstFromAnEmptyBitmap) {
    TBitmap bitmap;
    bitmap.SetWidth(784);
    EXPECT_EQ(bitmap.Width(), 784);
    EXPECT_EQ(bitmap.Height(), 0);
    bitmap.SetHeight(348);
    EXPECT_EQ(bitmap.Width(), 784);
    EXPECT_EQ(bitmap.Height(), 348);
    EXPECT_EQ(bitmap.GetPixel(783, 347), common::clWhite);
    bitmap.SetHeight(-5);
    EXPECT_EQ(bitmap.Height(), 0);
    EXPECT_EQ(bitmap.GetPixel(0, 0), common::NoColor);
}

TEST(Canvas, APictureWithSeeThroughPartsKeepsThem) {
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(0x56, 0x34, 0x12, 255));
    TBitmap bitmap;
    bitmap.Assign(picture);
    EXPECT_EQ(bitmap.Image().pixel(0, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(bitmap.GetPixel(1, 0), Ink);
    bitmap.SetPixel(0, 0, Ink); // writes are opaque
    EXPECT_EQ(bitmap.Image().pixel(0, 0), qRgba(0x56, 0x34, 0x12, 255));
    // Copied into an opaque bitmap, the see-through pixel becomes opaque.
    bitmap.Assign(picture);
    TBitmap opaque(2, 1, Paper);
    TCanvas(opaque).CopyRect({0, 0}, bitmap, {0, 0, 2, 1});
    EXPECT_EQ(qAlpha(opaque.Image().pixel(0, 0)), 255);
    EXPECT_EQ(opaque.GetPixel(0, 0), common::clBlack);
}

TEST(Canvas, EveryDrawingCallReportsAChange) {
    TBitmap bitmap(4, 4);
    TCanvas canvas(bitmap);
    int changes = 0;
    canvas.SetOnChange([&] { ++changes; });
    canvas.MoveTo(0, 0); // moves, draws nothing
    EXPECT_EQ(changes, 0);
    canvas.LineTo(3, 3);
    canvas.FillRect({0, 0, 1, 1});
    canvas.FrameRect({0, 0, 2, 2});
    canvas.Rectangle({0, 0, 2, 2});
    canvas.CopyRect({1, 1}, bitmap, {0, 0, 2, 2});
    canvas.SetPixel(0, 0, Ink);
    EXPECT_EQ(changes, 6);
}

namespace watching {

using platform::TBitmapWatcher;

struct Report {
    enum Kind { Touched, Scrolled, Replaced } kind;
    TRect rect;
    int dx = 0;
};

std::string Text(const Report& r) {
    if (r.kind == Report::Replaced)
        return "replaced";
    std::string text = r.kind == Report::Touched ? "touched " : "scrolled ";
    text += std::to_string(r.rect.Left) + "," + std::to_string(r.rect.Top) + "-" + std::to_string(r.rect.Right) + "," +
            std::to_string(r.rect.Bottom);
    if (r.kind == Report::Scrolled)
        text += " by " + std::to_string(r.dx);
    return text;
}

// Keeps what a viewer of the bitmap would show if it acted on each report
// the moment it comes: a touched or replaced pixel is marked for repainting,
// a scroll moves the shown pixels and their marks within its rectangle and
// marks the columns it leaves behind. Repainting the marked pixels from the
// bitmap must then show the bitmap exactly.
class Viewer final : public TBitmapWatcher {
public:
    explicit Viewer(const TBitmap& bitmap)
        : m_width(bitmap.Width()), m_height(bitmap.Height()), m_dirty(Size(), false) {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                m_shown.push_back(bitmap.GetPixel(x, y));
    }

    std::vector<Report> Heard;

    void Touched(const TRect& rect) override {
        Heard.push_back({Report::Touched, rect});
        Mark(rect);
    }
    void Scrolled(const TRect& rect, int dx) override {
        Heard.push_back({Report::Scrolled, rect, dx});
        EXPECT_TRUE(dx != 0 && std::abs(dx) < rect.Width()) << Text(Heard.back());
        for (int y = rect.Top; y < rect.Bottom; ++y) {
            std::vector<TColor> shown(m_shown.begin() + At(rect.Left, y), m_shown.begin() + At(rect.Right, y));
            std::vector<bool> dirty(m_dirty.begin() + At(rect.Left, y), m_dirty.begin() + At(rect.Right, y));
            for (int x = rect.Left; x < rect.Right; ++x) {
                const int from = x - dx - rect.Left;
                if (from >= 0 && from < rect.Width()) {
                    m_shown[At(x, y)] = shown[static_cast<std::size_t>(from)];
                    m_dirty[At(x, y)] = dirty[static_cast<std::size_t>(from)];
                } else {
                    m_dirty[At(x, y)] = true;
                }
            }
        }
    }
    void Replaced() override {
        Heard.push_back({Report::Replaced, {}});
        m_replaced = true;
    }

    // The first pixel where the repainted view differs from the bitmap.
    std::string Mismatch(const TBitmap& bitmap) const {
        if (m_replaced)
            return {};
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (!m_dirty[At(x, y)] && m_shown[At(x, y)] != bitmap.GetPixel(x, y))
                    return "stale pixel at " + std::to_string(x) + "," + std::to_string(y);
        return {};
    }

    std::vector<std::string> HeardText() const {
        std::vector<std::string> text;
        for (const Report& r : Heard)
            text.push_back(Text(r));
        return text;
    }

private:
    std::size_t Size() const { return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height); }
    std::size_t At(int x, int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x); }
    void Mark(const TRect& r) {
        ASSERT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= m_width && r.Bottom <= m_height && r.Width() > 0 &&
                    r.Height() > 0)
            << Text(Heard.back());
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                m_dirty[At(x, y)] = true;
    }

    int m_width;
    int m_height;
    std::vector<TColor> m_shown;
    std::vector<bool> m_dirty;
    bool m_replaced = false;
};

// Each change is told to the bitmap's watcher as narrowly as it can be said,
// and a viewer that repaints only what it was told ends up showing the bitmap.
TEST(BitmapWatcher, EveryChangeIsReportedNarrowlyAndEnoughToShowTheBitmap) {
    TBitmap column(1, 5, Ink);
    struct Case {
        const char* name;
        std::function<void(TCanvas&, TBitmap&)> change;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"scroll one column left, first column kept",
         [](TCanvas& c, TBitmap& b) { c.CopyRect({1, 0}, b, {2, 0, 20, 5}); },
         {"scrolled 1,0-20,5 by -1"}},
        {"scroll right, clipped at the right edge",
         [](TCanvas& c, TBitmap& b) { c.CopyRect({5, 1}, b, {2, 1, 20, 3}); },
         {"scrolled 2,1-20,3 by 3"}},
        {"shift down within itself",
         [](TCanvas& c, TBitmap& b) { c.CopyRect({0, 1}, b, {0, 0, 4, 4}); },
         {"touched 0,1-4,5"}},
        {"shift sideways by the whole width: no overlap",
         [](TCanvas& c, TBitmap& b) { c.CopyRect({10, 0}, b, {0, 0, 10, 5}); },
         {"touched 10,0-20,5"}},
        {"a block onto itself", [](TCanvas& c, TBitmap& b) { c.CopyRect({3, 1}, b, {3, 1, 9, 4}); }, {}},
        {"a column from another bitmap, partly below",
         [&](TCanvas& c, TBitmap&) { c.CopyRect({19, 2}, column, {0, 0, 1, 5}); },
         {"touched 19,2-20,5"}},
        {"a line across the left edge, upwards",
         [](TCanvas& c, TBitmap&) {
             c.MoveTo(-3, 4);
             c.LineTo(6, 1);
         },
         {"touched 0,1-7,5"}},
        {"a line to the pen position, a fill outside",
         [](TCanvas& c, TBitmap&) {
             c.MoveTo(2, 2);
             c.LineTo(2, 2);
             c.FillRect({20, 0, 30, 5});
         },
         {}},
        {"an outline: its four sides",
         [](TCanvas& c, TBitmap&) { c.FrameRect({1, 1, 4, 4}); },
         {"touched 1,1-4,2", "touched 1,3-4,4", "touched 1,1-2,4", "touched 3,1-4,4"}},
        {"pixels through the canvas and the bitmap, one outside",
         [](TCanvas& c, TBitmap& b) {
             c.SetPixel(4, 4, Ink);
             b.SetPixel(5, 0, Ink);
             b.SetPixel(20, 0, Ink);
         },
         {"touched 4,4-5,5", "touched 5,0-6,1"}},
        {"a row written by hand", [](TCanvas&, TBitmap& b) { b.Row(3)[7] = qRgb(1, 2, 3); }, {"touched 0,3-20,4"}},
        {"a graph's tick: scroll, new column, a line into it, recoloured pixels",
         [&](TCanvas& c, TBitmap& b) {
             c.CopyRect({1, 0}, b, {2, 0, 20, 5});
             c.CopyRect({19, 0}, column, {0, 0, 1, 5});
             c.MoveTo(18, 1);
             c.LineTo(19, 3);
             b.SetPixel(19, 4, Paper);
         },
         {"scrolled 1,0-20,5 by -1", "touched 19,0-20,5", "touched 18,1-20,4", "touched 19,4-20,5"}},
        {"several ticks",
         [&](TCanvas& c, TBitmap& b) {
             for (int i = 0; i < 3; ++i) {
                 c.CopyRect({1, 0}, b, {2, 0, 20, 5});
                 c.CopyRect({19, 0}, column, {0, 0, 1, 5});
             }
         },
         {"scrolled 1,0-20,5 by -1", "touched 19,0-20,5", "scrolled 1,0-20,5 by -1", "touched 19,0-20,5",
          "scrolled 1,0-20,5 by -1", "touched 19,0-20,5"}},
        {"fill, resize, assignment, a picture: replaced",
         [](TCanvas&, TBitmap& b) {
             b.Fill(Ink);
             b.SetSize(21, 5);
             b = TBitmap(3, 3);
             b.Assign(QImage());
         },
         {"replaced", "replaced", "replaced", "replaced"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TBitmap bitmap = Numbered(20, 5);
        Viewer viewer(bitmap);
        bitmap.SetWatcher(&viewer);
        const std::int64_t key = bitmap.ContentKey();
        TCanvas canvas(bitmap);
        test.change(canvas, bitmap);
        EXPECT_EQ(viewer.HeardText(), test.heard);
        EXPECT_EQ(viewer.Mismatch(bitmap), "");
        // The content key moves with every change, watched or not, and only
        // then: the tray skips a bitmap whose key stood still.
        EXPECT_EQ(bitmap.ContentKey() != key, !test.heard.empty());
        TBitmap unwatched = Numbered(20, 5);
        const std::int64_t unwatchedKey = unwatched.ContentKey();
        TCanvas unwatchedCanvas(unwatched);
        test.change(unwatchedCanvas, unwatched);
        EXPECT_EQ(unwatched.ContentKey() != unwatchedKey, !test.heard.empty());
    }
}

// Equal keys mean equal pixels, across copies too: a copy keeps its
// original's key until either changes, and assigning a bitmap gives its key.
TEST(BitmapWatcher, ContentKeysFollowCopies) {
    TBitmap original = Numbered(4, 4);
    const std::int64_t first = original.ContentKey();
    TBitmap copy = original;
    EXPECT_EQ(copy.ContentKey(), first);
    copy.SetPixel(0, 0, copy.GetPixel(0, 0)); // the same colour still counts as a write
    EXPECT_NE(copy.ContentKey(), first);
    EXPECT_EQ(original.ContentKey(), first);
    original.SetPixel(1, 1, Ink);
    EXPECT_NE(original.ContentKey(), copy.ContentKey());
    EXPECT_NE(original.ContentKey(), first);
    original = copy;
    EXPECT_EQ(original.ContentKey(), copy.ContentKey());
    TBitmap moved = std::move(copy);
    EXPECT_EQ(moved.ContentKey(), original.ContentKey());
    EXPECT_NE(TBitmap(4, 4).ContentKey(), TBitmap(4, 4).ContentKey()) << "each new bitmap has a key of its own";
}

// A copy of a watched bitmap is not watched; a bitmap assigned to stays
// watched.
TEST(BitmapWatcher, CopiesDoNotTakeTheWatcher) {
    TBitmap watched = Numbered(4, 4);
    Viewer viewer(watched);
    watched.SetWatcher(&viewer);
    TBitmap copy = watched;
    copy.SetPixel(0, 0, Ink);
    TCanvas(copy).FillRect({0, 0, 2, 2});
    EXPECT_TRUE(viewer.Heard.empty());
    watched = copy;
    watched.SetPixel(1, 1, Paper);
    EXPECT_EQ(viewer.HeardText(), (std::vector<std::string>{"replaced", "touched 1,1-2,2"}));
    watched.SetWatcher(nullptr);
    watched.SetPixel(2, 2, Paper);
    EXPECT_EQ(viewer.Heard.size(), 2u);
}

} // namespace watching

} // namespace
