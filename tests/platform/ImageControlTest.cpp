// Image controls and speed buttons on the test desktop: what they show and
// what they report.
#include "platform/Forms.h"

#include "tests/platform/FormsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QToolTip>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform_test::WaitFor;

using common::TColor;
using platform::TImage;

// What the X server shows at a point of a widget.
TColor OnScreen(const QWidget& widget, QPoint at) {
    const QPoint global = widget.mapToGlobal(at);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return platform::FromQRgb(shot.pixel(0, 0));
}

class ImageControlTest : public testing::Test {
protected:
    void SetUp() override {
        m_window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_window.setGeometry(40, 60, 60, 40);
        m_window.setAutoFillBackground(true);
        QPalette pal = m_window.palette();
        pal.setColor(QPalette::Window, platform::ToQColor(Back));
        m_window.setPalette(pal);
    }

    void ShowWindow() {
        m_window.show();
        ASSERT_TRUE(WaitFor([&] { return OnScreen(m_window, {59, 39}) == Back; }));
    }

    static constexpr TColor Back = 0x00204060;
    QWidget m_window;
};

// Drawing through the canvas reaches the screen without any further call;
// a write to the bitmap itself does after Changed(). Changes made while the
// control was hidden show when it is shown again, and later changes too.
TEST_F(ImageControlTest, ChangesReachTheScreen) {
    auto* image = new TImage(&m_window, QRect(5, 5, 20, 10), false);
    image->Bitmap().SetSize(20, 10, common::clBlack);
    image->Changed();
    ShowWindow();
    ASSERT_TRUE(WaitFor([&] { return OnScreen(*image, {0, 0}) == common::clBlack; }));

    image->Canvas().SetPenColor(common::clRed);
    image->Canvas().MoveTo(2, 5);
    image->Canvas().LineTo(12, 5);
    EXPECT_TRUE(WaitFor([&] { return OnScreen(*image, {11, 5}) == common::clRed; }));
    EXPECT_EQ(OnScreen(*image, {12, 5}), common::clBlack);

    image->Bitmap().SetPixel(15, 2, common::clBlue);
    image->Changed();
    EXPECT_TRUE(WaitFor([&] { return OnScreen(*image, {15, 2}) == common::clBlue; }));

    m_window.hide();
    image->Canvas().SetPixel(3, 3, common::clLime);
    QApplication::processEvents(); // the change is taken in while hidden
    m_window.show();
    EXPECT_TRUE(WaitFor([&] { return OnScreen(*image, {3, 3}) == common::clLime; }));
    image->Canvas().SetPixel(4, 3, common::clAqua);
    EXPECT_TRUE(WaitFor([&] { return OnScreen(*image, {4, 3}) == common::clAqua; }));
}

// A picture given as an image is stretched over the control or shown at 1:1,
// and its see-through pixels show what lies below.
TEST_F(ImageControlTest, PicturesStretchedOrNotAndSeeThrough) {
    QImage halves(2, 1, QImage::Format_RGB32);
    halves.setPixel(0, 0, qRgb(255, 0, 0));
    halves.setPixel(1, 0, qRgb(0, 0, 255));
    auto* stretched = new TImage(&m_window, QRect(0, 0, 40, 20), true);
    stretched->SetPicture(halves);
    QImage glyph(2, 1, QImage::Format_ARGB32);
    glyph.setPixel(0, 0, qRgba(0, 0, 0, 0));
    glyph.setPixel(1, 0, qRgba(0, 255, 0, 255));
    auto* seeThrough = new TImage(&m_window, QRect(50, 30, 4, 4), false);
    seeThrough->SetPicture(glyph);
    auto* small = new TImage(&m_window, QRect(50, 20, 4, 4), false);
    small->SetPicture(halves);

    const QImage shown = m_window.grab().toImage();
    EXPECT_EQ(platform::FromQRgb(shown.pixel(5, 10)), common::clRed);
    EXPECT_EQ(platform::FromQRgb(shown.pixel(35, 10)), common::clBlue);
    EXPECT_EQ(platform::FromQRgb(shown.pixel(50, 30)), Back);
    EXPECT_EQ(platform::FromQRgb(shown.pixel(51, 30)), common::clLime);
    EXPECT_EQ(platform::FromQRgb(shown.pixel(52, 30)), Back); // beyond the 2 x 1 picture
    EXPECT_EQ(platform::FromQRgb(shown.pixel(51, 20)), common::clBlue);
    EXPECT_EQ(platform::FromQRgb(shown.pixel(52, 20)), Back);
    // Only a control its picture covers with opaque pixels paints nothing
    // beneath it.
    EXPECT_TRUE(stretched->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(seeThrough->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(small->testAttribute(Qt::WA_OpaquePaintEvent));
}

// A strip that shows only its first columns: past them the screen shows
// what lies beneath, hints and presses go to the parent, and growing or
// shrinking repaints just the columns between.
TEST_F(ImageControlTest, ShownWidthShowsOnlyTheFirstColumns) {
    class Parent : public QWidget {
    public:
        std::optional<QPoint> pressedAt;
        std::optional<QPoint> hintAt;

    protected:
        void mousePressEvent(QMouseEvent* event) override { pressedAt = event->position().toPoint(); }
        bool event(QEvent* event) override {
            if (event->type() == QEvent::ToolTip)
                hintAt = static_cast<QHelpEvent*>(event)->pos();
            return QWidget::event(event);
        }
    };
    auto* parent = new Parent;
    parent->setParent(&m_window);
    parent->setGeometry(0, 0, 60, 40);
    auto* strip = new TImage(parent, QRect(10, 10, 30, 6), false);
    strip->Bitmap().SetSize(30, 6, common::clRed);
    strip->Changed();
    strip->setToolTip(QStringLiteral("strip"));
    ShowWindow();
    ASSERT_TRUE(WaitFor([&] { return OnScreen(*strip, {29, 5}) == common::clRed; }));
    EXPECT_TRUE(strip->testAttribute(Qt::WA_OpaquePaintEvent));

    for (const int shown : {12, 0, 30, 5}) {
        strip->SetShownWidth(shown);
        EXPECT_EQ(strip->ShownWidth(), shown);
        EXPECT_EQ(strip->width(), 30);
        EXPECT_EQ(strip->testAttribute(Qt::WA_OpaquePaintEvent), shown == 30);
        ASSERT_TRUE(WaitFor([&] {
            for (int x = 0; x < 30; ++x) {
                if (OnScreen(*strip, {x, 3}) != (x < shown ? common::clRed : Back))
                    return false;
            }
            return true;
        })) << shown;
    }
    strip->SetShownWidth(64); // no wider than the control
    EXPECT_EQ(strip->ShownWidth(), 30);
    strip->SetShownWidth(12);

    // Within the shown columns the strip takes a hint and lets a press
    // through (it has no handler); past them both go to the parent.
    QHelpEvent inside(QEvent::ToolTip, QPoint(11, 2), strip->mapToGlobal(QPoint(11, 2)));
    QApplication::sendEvent(strip, &inside);
    EXPECT_FALSE(parent->hintAt.has_value());
    QHelpEvent past(QEvent::ToolTip, QPoint(12, 2), strip->mapToGlobal(QPoint(12, 2)));
    QApplication::sendEvent(strip, &past);
    ASSERT_TRUE(parent->hintAt.has_value());
    EXPECT_EQ(*parent->hintAt, QPoint(22, 12));
    int presses = 0;
    strip->SetOnMouseDown([&](platform::TMouseButton, int, int) { ++presses; });
    for (const int x : {11, 12}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, 2), QPointF(x, 2), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(strip, &press);
    }
    EXPECT_EQ(presses, 1);
    ASSERT_TRUE(parent->pressedAt.has_value());
    EXPECT_EQ(*parent->pressedAt, QPoint(22, 12));
    QToolTip::hideText();
}

// What the X server shows of the whole control against its bitmap: empty
// when they agree pixel for pixel, else the first pixel that differs.
std::string ScreenMismatch(const TImage& image) {
    const QPoint global = image.mapToGlobal(QPoint(0, 0));
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), image.width(), image.height()).toImage();
    const platform::TBitmap& bitmap = image.Bitmap();
    if (shot.width() != bitmap.Width() || shot.height() != bitmap.Height())
        return "grabbed " + std::to_string(shot.width()) + " x " + std::to_string(shot.height());
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            if (platform::FromQRgb(shot.pixel(x, y)) != bitmap.GetPixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

// A graph-like control: 40 x 12 at 1:1 over a stretched background, every
// pixel a colour of its own, so a column shown one place off is seen.
class ScrollingImageTest : public ImageControlTest {
protected:
    static constexpr int Width = 40;
    static constexpr int Height = 12;

    void SetUp() override {
        ImageControlTest::SetUp();
        QImage halves(1, 2, QImage::Format_RGB32);
        halves.setPixel(0, 0, qRgb(255, 0, 0));
        halves.setPixel(0, 1, qRgb(0, 0, 255));
        auto* background = new TImage(&m_window, QRect(0, 0, 50, 30), true);
        background->SetPicture(halves);
        m_image = new TImage(&m_window, QRect(5, 5, Width, Height), false);
        m_image->Bitmap().SetSize(Width, Height);
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                m_image->Bitmap().SetPixel(x, y, NextColour());
        m_image->installEventFilter(&m_paints);
    }

    TColor NextColour() { return 0x00100000u + static_cast<TColor>(m_colours++) * 0x0103u; }

    // One tick as the graphs draw it: columns 2..39 move one to the left
    // (column 0 stays, like a scale strip), column 39 gets a new column and a
    // line runs into it from column 38; one pixel is written to the bitmap.
    void Tick() {
        platform::TCanvas& canvas = m_image->Canvas();
        canvas.CopyRect({1, 0}, m_image->Bitmap(), {2, 0, Width, Height});
        platform::TBitmap column(1, Height);
        for (int y = 0; y < Height; ++y)
            column.SetPixel(0, y, NextColour());
        canvas.CopyRect({Width - 1, 0}, column, {0, 0, 1, Height});
        canvas.SetPenColor(NextColour());
        canvas.MoveTo(Width - 2, m_colours % Height);
        canvas.LineTo(Width - 1, (m_colours / 3) % Height);
        m_image->Bitmap().SetPixel(Width - 1, m_colours % Height, NextColour());
    }

    bool ScreenShowsBitmap() {
        return WaitFor([&] { return ScreenMismatch(*m_image).empty(); });
    }

    // Records the region of every paint of the control.
    class Paints : public QObject {
    public:
        QRegion Painted;
        int Count = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                Painted += static_cast<QPaintEvent*>(event)->region();
                ++Count;
            }
            return false;
        }
    } m_paints;
    TImage* m_image = nullptr;
    unsigned m_colours = 1;
};

// Ticks that scroll the bitmap reach the screen pixel for pixel: one at a
// time, several between two repaints, and with a whole repaint asked for in
// between.
TEST_F(ScrollingImageTest, ScrollsAndNewColumnsShowExactly) {
    ShowWindow();
    ASSERT_TRUE(ScreenShowsBitmap()) << ScreenMismatch(*m_image);
    for (const int ticks : {1, 1, 3, 7}) {
        SCOPED_TRACE(ticks);
        for (int i = 0; i < ticks; ++i)
            Tick();
        EXPECT_TRUE(ScreenShowsBitmap()) << ScreenMismatch(*m_image);
    }
    Tick();
    for (int x = 0; x < Width; ++x)
        m_image->Bitmap().Row(4)[x] = qRgb(9, 8, x);
    m_image->Changed();
    Tick();
    Tick();
    EXPECT_TRUE(ScreenShowsBitmap()) << ScreenMismatch(*m_image);
}

// After a tick only the columns it drew are painted again, not the whole
// control; a hidden control paints nothing, and shows every tick it missed
// when it is shown again.
TEST_F(ScrollingImageTest, ATickRepaintsOnlyItsColumns) {
    ShowWindow();
    ASSERT_TRUE(ScreenShowsBitmap()) << ScreenMismatch(*m_image);
    QApplication::processEvents();
    m_paints.Painted = QRegion();
    m_paints.Count = 0;
    Tick();
    ASSERT_TRUE(ScreenShowsBitmap()) << ScreenMismatch(*m_image);
    EXPECT_GT(m_paints.Count, 0);
    EXPECT_TRUE(QRect(Width - 2, 0, 2, Height).contains(m_paints.Painted.boundingRect()))
        << m_paints.Painted.boundingRect().x() << " wide " << m_paints.Painted.boundingRect().width();

    m_window.hide();
    m_paints.Count = 0;
    for (int i = 0; i < 3; ++i)
        Tick();
    QApplication::processEvents();
    EXPECT_EQ(m_paints.Count, 0);
    m_window.show();
    EXPECT_TRUE(ScreenShowsBitmap()) << ScreenMismatch(*m_image);
}

TEST_F(ImageControlTest, MouseDownReportsButtonAndPlace) {
    struct Press {
        platform::TMouseButton button;
        int x, y;
    };
    std::vector<Press> presses;
    auto* image = new TImage(&m_window, QRect(10, 10, 30, 20), false);
    image->SetOnMouseDown([&](platform::TMouseButton button, int x, int y) { presses.push_back({button, x, y}); });
    const std::pair<Qt::MouseButton, platform::TMouseButton> buttons[] = {
        {Qt::LeftButton, platform::TMouseButton::Left},
        {Qt::RightButton, platform::TMouseButton::Right},
        {Qt::MiddleButton, platform::TMouseButton::Middle},
    };
    for (const auto& [qtButton, expected] : buttons) {
        presses.clear();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(53, 74), qtButton, qtButton, Qt::NoModifier);
        QApplication::sendEvent(image, &press);
        ASSERT_EQ(presses.size(), 1u);
        EXPECT_EQ(presses[0].button, expected);
        EXPECT_EQ(presses[0].x, 3);
        EXPECT_EQ(presses[0].y, 4);
    }
}

// Without a handler the press goes on to the parent (which may move the
// window, for example).
TEST_F(ImageControlTest, MouseDownWithoutHandlerReachesTheParent) {
    class Parent : public QWidget {
    public:
        std::optional<QPoint> pressedAt;

    protected:
        void mousePressEvent(QMouseEvent* event) override { pressedAt = event->position().toPoint(); }
    } parent;
    auto* image = new TImage(&parent, QRect(10, 10, 30, 20), false);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(image, &press);
    ASSERT_TRUE(parent.pressedAt.has_value());
    EXPECT_EQ(*parent.pressedAt, QPoint(13, 14));
}

// The About button's kind: a 4 x 10 glyph on fuchsia, its transparent colour.
TEST_F(ImageControlTest, SpeedButtonGlyphWithTransparentColour) {
    const TColor ink = common::RGB(0, 0, 153);
    platform::TBitmap glyph(4, 10, common::clFuchsia);
    int inkPixels = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 1; x < 3; ++x, ++inkPixels)
            glyph.SetPixel(x, y, ink);
    auto* button = new platform::TSpeedButton(&m_window, QRect(0, 0, 8, 15), QString(), QFont(), common::clNavy);
    button->SetGlyph(glyph, common::clFuchsia);
    int clicks = 0;
    button->SetOnClick([&] { ++clicks; });

    const QImage shown = button->grab().toImage();
    int inkShown = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const TColor c = platform::FromQRgb(shown.pixel(x, y));
            EXPECT_NE(c, common::clFuchsia) << x << "," << y;
            inkShown += c == ink;
        }
    EXPECT_EQ(inkShown, inkPixels);
    button->click();
    EXPECT_EQ(clicks, 1);
}

} // namespace
