#pragma once
// Short texts drawn centred in a box without laying them out on every paint,
// with the pixels of QPainter::drawText(box, Qt::AlignCenter, text) in the
// same font and pen. Figures, times and clock rates ("12.3 %", "    0,5 %",
// "0:00:24", "2400.00 MHz") are put together from glyphs and advances taken once per font; any other
// text that is drawn again unchanged (a label whose background changes) is
// laid out once and its glyphs kept. The rest goes to drawText.
#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

class QPainter;

namespace platform {

class TFigurePainter {
public:
    explicit TFigurePainter(const QFont& font);

    const QFont& Font() const { return m_font; }
    // In the painter's pen. The painter's font is set to Font() only when
    // drawText draws the text.
    void Draw(QPainter& painter, const QRect& box, const QString& text);

    // Test seam: how the last Draw drew its text.
    enum class TWay { Glyphs, LaidOut, DrawText };
    TWay LastWay() const { return m_lastWay; }

    // The characters put together from glyphs, in the order of the tables.
    static constexpr char16_t Chars[] = u"0123456789.,% :-MHz";
    static constexpr int CharCount = static_cast<int>(std::size(Chars)) - 1;
    // Longer texts are not put together.
    static constexpr int MaxLength = 24;

private:
    // The index of a character in Chars, or -1.
    static int CharIndex(char16_t c);
    // Fills m_indexes and the text's width; false when the text is not put
    // together from glyphs.
    bool Measure(const QString& text, const QRect& box, qreal& width);
    // Lays the text out once for boxes of this size; false when drawText
    // must draw it.
    bool LayOut(const QString& text, QSize size);
    void DrawGlyphs(QPainter& painter, const QRect& box, int length, qreal width);

    QFont m_font;
    QRawFont m_raw;
    bool m_valid = false;
    // Pixels, all whole multiples of 1/64 as the layout keeps them.
    qreal m_ascent = 0;
    qreal m_height = 0; // ascent + descent: the height of one line
    std::array<std::uint32_t, CharCount> m_glyphs{};
    std::array<qreal, CharCount> m_advance{};
    // m_step[a][b]: from the origin of a to that of b when b follows a,
    // that is a's advance with the kerning of the pair.
    std::array<std::array<qreal, CharCount>, CharCount> m_step{};

    // Per draw, kept here so that drawing allocates nothing.
    std::array<std::int8_t, MaxLength> m_indexes{};
    std::array<quint32, MaxLength> m_runGlyphs{};
    std::array<QPointF, MaxLength> m_runPositions{};
    QGlyphRun m_run;

    // Another text: the last one drawn (laid out when drawn again), and the
    // glyphs of the one laid out, placed in its box from the box's corner.
    QString m_lastText;
    QSize m_lastSize;
    QString m_laidText;
    QSize m_laidSize;
    QList<QGlyphRun> m_laidRuns;
    QPointF m_laidOffset;

    TWay m_lastWay = TWay::DrawText;
};

} // namespace platform
