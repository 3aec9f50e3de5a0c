#pragma once
// Short texts of figures and times ("12.3 %", "    0,5 %", "0:00:24") drawn
// centred in a box from glyphs and positions worked out once per font, so a
// paint does not lay the text out again. The pixels are those of
// QPainter::drawText(box, Qt::AlignCenter, text) with the same font and pen;
// a text with any other character, or a font the glyphs cannot be taken
// from, is drawn by drawText itself.
#include <QFont>
#include <QGlyphRun>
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
    // Whether Draw lays the glyphs itself rather than calling drawText.
    bool Covers(const QString& text, const QRect& box) const;
    // In the painter's pen. The painter's font is set to Font() only when
    // drawText draws the text.
    void Draw(QPainter& painter, const QRect& box, const QString& text);

    // The characters drawn without the text layout, in the order of the tables.
    static constexpr char16_t Chars[] = u"0123456789.,% :-";
    static constexpr int CharCount = static_cast<int>(std::size(Chars)) - 1;
    // Longer texts go to drawText.
    static constexpr int MaxLength = 24;

private:
    // The index of a character in Chars, or -1.
    static int CharIndex(char16_t c);
    // Fills m_indexes and the text's width; false when drawText must draw it.
    bool Measure(const QString& text, const QRect& box, qreal& width) const;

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
    mutable std::array<std::int8_t, MaxLength> m_indexes{};
    std::array<quint32, MaxLength> m_runGlyphs{};
    std::array<QPointF, MaxLength> m_runPositions{};
    QGlyphRun m_run;
};

} // namespace platform
