// Figures and times put together from cached glyphs, and labels laid out
// once, must give exactly the pixels of drawText(box, Qt::AlignCenter, text):
// every figure the panels can show, with either decimal point, in the
// panels' fonts and boxes, on the image formats widgets paint into; and the
// status bar and time panel that draw them.
#include "platform/FigurePainter.h"
#include "platform/Bitmap.h"
#include "platform/Forms.h"
#include "platform/StatusBarPro.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using TWay = platform::TFigurePainter::TWay;

// The window's panel font: 11 pixels, plain or bold.
QFont PanelFont(bool bold) {
    return platform::MakeFont({"Microsoft Sans Serif"}, 11, bold);
}

QString Figure(int tenths, QChar point, const char* prefix = "") {
    char text[32];
    std::snprintf(text, sizeof text, "%s%d.%d %%", prefix, tenths / 10, tenths % 10);
    QString figure = QString::fromLatin1(text);
    figure.replace(QLatin1Char('.'), point);
    return figure;
}

QString Time(int hours, int minutes, int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%.2d:%.2d", hours, minutes, seconds);
    return QString::fromLatin1(text);
}

// Opaque windows paint into RGB32 on this desktop, the translucent main
// window into premultiplied ARGB.
const QImage::Format Formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied};
// A widget's painter goes left to right; one on an image takes the
// direction from the text.
const Qt::LayoutDirection Directions[] = {Qt::LeftToRight, Qt::LayoutDirectionAuto};

// Draws a text both ways into one image pair and compares them: the box sits
// where it sits in its bar, on a background that is not the text colour.
class Compare {
public:
    Compare(const QFont& font, QRect box, QImage::Format format, Qt::LayoutDirection direction = Qt::LeftToRight)
        : m_font(font), m_box(box), m_figures(font), m_expected(box.right() + 3, box.bottom() + 3, format),
          m_actual(m_expected.size(), format), m_direction(direction) {}

    // Whether the layout finds the text no wider than the box.
    bool Fits(const QString& text) const { return QFontMetricsF(m_font).horizontalAdvance(text) <= m_box.width(); }

    // True when both give the same pixels and the painter drew the text the
    // way expected: by default a figure that fits is put together from
    // glyphs, so that a sweep cannot pass by falling back everywhere.
    ::testing::AssertionResult Same(const QString& text, std::optional<TWay> way = std::nullopt) {
        const TWay expected = way ? *way : Fits(text) ? TWay::Glyphs : TWay::DrawText;
        Paint(m_expected, text, false);
        Paint(m_actual, text, true);
        if (m_expected != m_actual)
            return ::testing::AssertionFailure()
                   << '"' << text.toStdString() << "\" differs in box " << m_box.width() << 'x' << m_box.height()
                   << " at x " << m_box.x() << (m_font.bold() ? ", bold" : "") << ", format " << m_expected.format();
        if (m_figures.LastWay() != expected)
            return ::testing::AssertionFailure()
                   << '"' << text.toStdString() << "\" drawn the way " << static_cast<int>(m_figures.LastWay())
                   << ", not " << static_cast<int>(expected);
        return ::testing::AssertionSuccess();
    }

private:
    void Paint(QImage& image, const QString& text, bool glyphs) {
        image.fill(QColor(0xE1, 0xB4, 0x86));
        QPainter painter(&image);
        painter.setLayoutDirection(m_direction);
        painter.setFont(m_font);
        painter.setPen(QColor(0, 0, 0));
        if (glyphs)
            m_figures.Draw(painter, m_box, text);
        else
            painter.drawText(m_box, Qt::AlignCenter, text);
    }

    QFont m_font;
    QRect m_box;
    platform::TFigurePainter m_figures;
    QImage m_expected;
    QImage m_actual;
    Qt::LayoutDirection m_direction;
};

// The boxes the figures are drawn in: a processor's panel (the fourth of its
// bar), the global figures' outer panels, the time panel and the bold middle
// panel of the last bar.
struct Box {
    QRect rect;
    bool bold;
};
const Box FigureBoxes[] = {
    {{162, 0, 54, 19}, false}, {{0, 0, 81, 19}, false},  {{351, 0, 81, 19}, false},
    {{81, 0, 270, 19}, true},  {{162, 0, 54, 19}, true}, {{0, 0, 70, 15}, false},
};
const Box TimeBoxes[] = {{{0, 0, 70, 15}, false}, {{0, 0, 70, 15}, true}, {{81, 0, 270, 19}, true}};

// "0.0 %" .. "100.0 %" with both points, and the global current figure of
// three processors with its four leading spaces.
TEST(FigurePainterTest, EveryFigureEqualsDrawText) {
    for (const Qt::LayoutDirection direction : Directions) {
        for (const QImage::Format format : Formats) {
            for (const Box& box : FigureBoxes) {
                Compare compare(PanelFont(box.bold), box.rect, format, direction);
                for (const QChar point : {QLatin1Char('.'), QLatin1Char(',')}) {
                    for (int tenths = 0; tenths <= 1000; ++tenths) {
                        ASSERT_TRUE(compare.Same(Figure(tenths, point)));
                        ASSERT_TRUE(compare.Same(Figure(tenths, point, "    ")));
                    }
                }
            }
        }
    }
}

// "0:00:00" .. "0:59:59", then every hour up to three digits at a few
// minutes and seconds.
TEST(FigurePainterTest, EveryTimeEqualsDrawText) {
    for (const Qt::LayoutDirection direction : Directions) {
        for (const QImage::Format format : Formats) {
            for (const Box& box : TimeBoxes) {
                Compare compare(PanelFont(box.bold), box.rect, format, direction);
                for (int s = 0; s < 3600; ++s)
                    ASSERT_TRUE(compare.Same(Time(0, s / 60, s % 60)));
                for (int hours = 1; hours < 1000; ++hours) {
                    for (const int s : {0, 11 * 60 + 11, 3599})
                        ASSERT_TRUE(compare.Same(Time(hours, s / 60, s % 60)));
                }
            }
        }
    }
}

// The clock panel's texts from "0.00 MHz" to "99999.99 MHz" in steps of
// 99.73 MHz (every digit comes in every place), with both points.
TEST(FigurePainterTest, EveryClockRateEqualsDrawText) {
    for (const Qt::LayoutDirection direction : Directions) {
        for (const QImage::Format format : Formats) {
            Compare compare(PanelFont(true), QRect(81, 0, 270, 19), format, direction);
            for (const QChar point : {QLatin1Char('.'), QLatin1Char(',')}) {
                for (long hundredths = 0; hundredths < 10'000'000; hundredths += 9973) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%ld.%.2ld MHz", hundredths / 100, hundredths % 100);
                    QString rate = QString::fromLatin1(text);
                    rate.replace(QLatin1Char('.'), point);
                    ASSERT_TRUE(compare.Same(rate));
                }
            }
        }
    }
}

qreal PointMinusKerning(const QFont& font) {
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QStringLiteral(".-")) - metrics.horizontalAdvance(QStringLiteral(".")) -
           metrics.horizontalAdvance(QStringLiteral("-"));
}

// Where the figures may be drawn in another face: the first installed one
// that kerns a point before a minus (its advances are not whole pixels
// either, here).
TEST(FigurePainterTest, KernedFaceEqualsDrawText) {
    QFont font;
    font.setPixelSize(11);
    const QStringList families = QFontDatabase::families();
    const auto kerned = std::find_if(families.begin(), families.end(), [&](const QString& family) {
        font.setFamily(family);
        return PointMinusKerning(font) != 0;
    });
    if (kerned == families.end())
        GTEST_SKIP() << "no installed face kerns \".-\" (Debian's fonts-urw-base35 has some)";
    for (const bool bold : {false, true}) {
        font.setBold(bold);
        for (const QImage::Format format : Formats) {
            Compare compare(font, {162, 0, 54, 19}, format);
            for (const char* text : {"1.-5 %", "-,-.-", "0.-:-,-", "0:00:24"})
                ASSERT_TRUE(compare.Same(QString::fromLatin1(text))) << font.family().toStdString();
            for (int tenths = 0; tenths <= 1000; ++tenths)
                ASSERT_TRUE(compare.Same(Figure(tenths, QLatin1Char(',')))) << font.family().toStdString();
        }
    }
}

// Texts the glyphs do not take: a text drawn again unchanged is laid out
// once and its glyphs kept, anything else is drawn by drawText (a text
// wider than its box, which drawText clips; a right-to-left painter, or a
// text that starts right to left under a painter that goes by the text,
// which drawText orders otherwise; a tab). The cached characters in odd
// company still match.
TEST(FigurePainterTest, OtherTextsEqualDrawText) {
    const char16_t* figures[] = {
        u"0:00:24 ", // a trailing space counts in the centring
        u"-0.5 %",
        u" :,-.%", // every punctuation in one text
    };
    struct Other {
        const char16_t* text;
        bool rightToLeft; // starts with a right-to-left letter
    };
    const Other others[] = {
        {u"Core 0  ", false},
        {u"  Core 3", false},
        {u"12\u066B3 %", false},          // an Arabic decimal point
        {u"12.3 \u2030", false},          // per mille
        {u"\u00E9t\u00E9 \u4E2D", false}, // from a fallback face
        {u"\u05D0\u05D1 12 %", true},     // Hebrew letters
    };
    for (const Qt::LayoutDirection direction : Directions) {
        for (const QImage::Format format : Formats) {
            for (const bool bold : {false, true}) {
                Compare compare(PanelFont(bold), {162, 0, 54, 19}, format, direction);
                for (const char16_t* text : figures)
                    EXPECT_TRUE(compare.Same(QString::fromUtf16(text)));
                for (const Other& other : others) {
                    const QString text = QString::fromUtf16(other.text);
                    const bool kept = !(other.rightToLeft && direction == Qt::LayoutDirectionAuto);
                    EXPECT_TRUE(compare.Same(text, TWay::DrawText));
                    EXPECT_TRUE(compare.Same(text, kept ? TWay::LaidOut : TWay::DrawText));
                    EXPECT_TRUE(compare.Same(text, kept ? TWay::LaidOut : TWay::DrawText));
                }
                // The widest figure that fits the 54-pixel panel, and one
                // digit more, which drawText clips to the box, also when
                // drawn again.
                QString wide = QStringLiteral("8.8 %");
                while (compare.Fits(wide))
                    wide.prepend(QLatin1Char('8'));
                EXPECT_TRUE(compare.Same(wide.mid(1)));
                EXPECT_TRUE(compare.Same(wide, TWay::DrawText));
                EXPECT_TRUE(compare.Same(wide, TWay::DrawText));
                EXPECT_TRUE(compare.Same(QStringLiteral("Core\t0"), TWay::DrawText));
                EXPECT_TRUE(compare.Same(QStringLiteral("Core\t0"), TWay::DrawText));
            }
        }
    }
    Compare rightToLeft(PanelFont(false), {162, 0, 54, 19}, QImage::Format_RGB32, Qt::RightToLeft);
    for (const char* text : {"12.3 %", "    0,5 %", "Core 1  ", "Core 1  "})
        EXPECT_TRUE(rightToLeft.Same(QString::fromLatin1(text), TWay::DrawText));
}

// The bar as the window shows it: each panel's text over its background and
// sunken edge, as if drawn there by drawText.
TEST(StatusBarProTest, ShowsWhatDrawTextWould) {
    QWidget parent;
    std::vector<platform::TStatusPanel> panels(4);
    const char* texts[] = {"12.3 %", "100,0 %", "Core 2  ", "    0.5 %"};
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i].Width = i == 3 ? 81 : 54;
        panels[i].Font = PanelFont(i == 1);
        panels[i].FontColor = i == 2 ? common::clWhite : common::clBlack;
        panels[i].Color = i == 2 ? common::clRed : platform::ParentColor;
    }
    auto* bar = new platform::TStatusBarPro(&parent, 0x00E1B486, panels);
    bar->setGeometry(0, 0, 243, 19);
    const QImage empty = bar->grab().toImage();
    for (int i = 0; i < 4; ++i)
        bar->SetText(i, QString::fromLatin1(texts[i]));
    // Painted again unchanged, the label's glyphs are kept.
    const QImage shown = bar->grab().toImage();
    const QImage again = bar->grab().toImage();

    QImage expected = empty;
    QPainter painter(&expected);
    int left = 0;
    for (int i = 0; i < 4; ++i) {
        const platform::TStatusPanel& panel = bar->Panel(i);
        painter.setFont(panel.Font);
        painter.setPen(platform::ToQColor(panel.FontColor));
        painter.drawText(QRect(left, 0, panel.Width, 19), Qt::AlignCenter, panel.Text);
        left += panel.Width;
    }
    painter.end();
    EXPECT_NE(shown, empty);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(again, expected);
}

// Each panel of a bar without texts: its colour inside a sunken edge, grey
// (160, 160, 160) along the top and left, white along the bottom and right,
// the bottom and right winning where they meet; the bar's colour inside a
// panel in the bar's colour.
TEST(StatusBarProTest, EdgesArePixelExact) {
    QWidget parent;
    const QRgb barColor = qRgb(0x86, 0xB4, 0xE1);
    std::vector<platform::TStatusPanel> panels(3);
    panels[0].Width = 5;
    panels[1].Width = 7;
    panels[1].Color = common::clRed;
    panels[2].Width = 3;
    auto* bar = new platform::TStatusBarPro(&parent, 0x00E1B486, panels);
    bar->setGeometry(0, 0, 17, 6); // two pixels of bar beyond the panels
    const QImage shown = bar->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(17, 6));
    const int lefts[] = {0, 5, 12, 15};
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 17; ++x) {
            QRgb expected = barColor;
            for (int p = 0; p < 3; ++p) {
                const int left = lefts[p];
                const int right = lefts[p + 1] - 1;
                if (x < left || x > right)
                    continue;
                if (x == right || y == 5)
                    expected = qRgb(255, 255, 255);
                else if (y == 0 || x == left)
                    expected = qRgb(160, 160, 160);
                else if (p == 1)
                    expected = qRgb(255, 0, 0);
            }
            EXPECT_EQ(shown.pixel(x, y), expected) << x << ", " << y;
        }
    }
}

// A bevel's edge: the top row and left column in the first colour, the
// bottom row and right column in the second, which also takes the corners
// they share with the first.
TEST(BevelTest, EdgesArePixelExact) {
    const QRgb light = qRgb(255, 255, 255);
    const QRgb shadow = qRgb(160, 160, 160);
    for (const bool raised : {true, false}) {
        SCOPED_TRACE(raised ? "raised" : "lowered");
        QWidget parent;
        auto* bevel = new platform::TBevel(&parent, {0, 0, 6, 4},
                                           raised ? platform::TBevelCut::Raised : platform::TBevelCut::Lowered);
        const QImage shown = bevel->grab().toImage();
        ASSERT_EQ(shown.size(), QSize(6, 4));
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 6; ++x) {
                if (x == 5 || y == 3) {
                    EXPECT_EQ(shown.pixel(x, y), raised ? shadow : light) << x << ", " << y;
                } else if (x == 0 || y == 0) {
                    EXPECT_EQ(shown.pixel(x, y), raised ? light : shadow) << x << ", " << y;
                }
            }
        }
    }
}

// The time panel's caption, in the font the panel has now: a new font
// takes new glyphs.
TEST(PanelTest, TimeShowsWhatDrawTextWould) {
    QWidget parent;
    auto* panel = new platform::TPanel(&parent, {145, 2, 70, 15}, 0x00DBA46C, platform::TBevelCut::Lowered);
    const QImage empty = panel->grab().toImage();
    for (const bool bold : {false, true}) {
        panel->setFont(PanelFont(bold));
        for (const char* caption : {"0:00:24", "12:34:56", "0:00:24 s"}) {
            panel->SetCaption(QString::fromLatin1(caption));
            const QImage shown = panel->grab().toImage();
            QImage expected = empty;
            QPainter painter(&expected);
            painter.setFont(PanelFont(bold));
            painter.setPen(panel->palette().color(QPalette::WindowText));
            painter.drawText(panel->rect(), Qt::AlignCenter, panel->Caption());
            painter.end();
            EXPECT_NE(shown, empty) << caption;
            EXPECT_EQ(shown, expected) << caption << (bold ? ", bold" : "");
        }
    }
}

} // namespace
