// A figure drawn on every tick takes nothing from the heap once its font's
// glyphs are taken and cached; drawText, which it replaces, lays the text
// out anew each time.
#include "platform/FigurePainter.h"
#include "platform/Forms.h"

#include "tests/support/AllocationCount.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

TEST(FigureAllocationTest, DrawingAFigureAllocatesNothing) {
    const QFont font = platform::MakeFont({"Microsoft Sans Serif"}, 11, false);
    platform::TFigurePainter figures(font);
    QImage image(54, 19, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    const QRect box(0, 0, 54, 19);
    const QString texts[] = {QStringLiteral("0.0 %"), QStringLiteral("12,3 %"), QStringLiteral("100.0 %"),
                             QStringLiteral("0:00:24")};
    // The first draws fill the glyph cache.
    for (const QString& text : texts) {
        figures.Draw(painter, box, text);
        painter.drawText(box, Qt::AlignCenter, text);
    }
    for (const QString& text : texts) {
        long before = test_support::Allocations();
        figures.Draw(painter, box, text);
        EXPECT_EQ(test_support::Allocations() - before, 0) << text.toStdString();
        EXPECT_EQ(figures.LastWay(), platform::TFigurePainter::TWay::Glyphs);
        // What the count would see otherwise.
        before = test_support::Allocations();
        painter.drawText(box, Qt::AlignCenter, text);
        EXPECT_GT(test_support::Allocations() - before, 0) << text.toStdString();
    }
}

} // namespace
