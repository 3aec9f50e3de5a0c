#include "platform/FigurePainter.h"

#include <QFontMetricsF>
#include <QList>
#include <QPainter>
#include <QTextLayout>

namespace platform {

// What drawText does with one line centred in a box, taken apart: the text
// is shaped (advances rounded to whole pixels by the hinted font, kerning
// applied between neighbours), the line is ascent + descent high and starts
// at the box's top plus half the room left over, and it starts across at
// the box's left plus half the room left by the whole advance (trailing
// spaces included). Here the advances come from shaping each character and
// each pair once; the glyphs from laying out all characters once.
TFigurePainter::TFigurePainter(const QFont& font) : m_font(font) {
    const QString all = QString::fromUtf16(Chars, CharCount);
    QTextLayout layout(all, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // One run from one font, a glyph per character: no fallback font for
    // any of them and no ligature.
    if (runs.size() != 1 || runs[0].glyphIndexes().size() != CharCount)
        return;
    const QList<quint32> glyphs = runs[0].glyphIndexes();
    for (int i = 0; i < CharCount; ++i) {
        if (glyphs[i] == 0) // the font's "missing" glyph
            return;
        m_glyphs[i] = glyphs[i];
    }
    m_raw = runs[0].rawFont();
    m_ascent = line.ascent();
    m_height = line.ascent() + line.descent();

    const QFontMetricsF metrics(font);
    for (int a = 0; a < CharCount; ++a)
        m_advance[a] = metrics.horizontalAdvance(QString(QChar(Chars[a])));
    QString pair(2, QChar());
    for (int a = 0; a < CharCount; ++a) {
        for (int b = 0; b < CharCount; ++b) {
            pair[0] = QChar(Chars[a]);
            pair[1] = QChar(Chars[b]);
            m_step[a][b] =
                metrics.horizontalAdvance(pair) - m_advance[b];
        }
    }
    m_run.setRawFont(m_raw);
    m_valid = m_raw.isValid();
}

int TFigurePainter::CharIndex(char16_t c) {
    for (int i = 0; i < CharCount; ++i) {
        if (Chars[i] == c)
            return i;
    }
    return -1;
}

bool TFigurePainter::Measure(const QString& text, const QRect& box, qreal& width) const {
    const qsizetype length = text.size();
    if (!m_valid || length == 0 || length > MaxLength)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const int index = CharIndex(text[i].unicode());
        if (index < 0)
            return false;
        m_indexes[i] = static_cast<std::int8_t>(index);
    }
    width = m_advance[m_indexes[length - 1]];
    for (qsizetype i = 0; i + 1 < length; ++i)
        width += m_step[m_indexes[i]]
                       [m_indexes[i + 1]];
    // drawText clips a text that does not fit to the box; only drawText
    // draws that.
    return width <= box.width() && m_height <= box.height();
}

bool TFigurePainter::Covers(const QString& text, const QRect& box) const {
    qreal width = 0;
    return Measure(text, box, width);
}

void TFigurePainter::Draw(QPainter& painter, const QRect& box, const QString& text) {
    qreal width = 0;
    // Right to left, the characters of a figure are reordered.
    if (painter.layoutDirection() != Qt::LeftToRight || !Measure(text, box, width)) {
        painter.setFont(m_font);
        painter.drawText(box, Qt::AlignCenter, text);
        return;
    }
    const int length = static_cast<int>(text.size());
    qreal x = box.x() + (box.width() - width) / 2;
    const qreal baseline = box.y() + (box.height() - m_height) / 2 + m_ascent;
    for (int i = 0; i < length; ++i) {
        const auto index = m_indexes[i];
        m_runGlyphs[i] = m_glyphs[index];
        m_runPositions[i] = QPointF(x, baseline);
        if (i + 1 < length)
            x += m_step[index][m_indexes[i + 1]];
    }
    m_run.setRawData(m_runGlyphs.data(), m_runPositions.data(), length);
    painter.drawGlyphRun(QPointF(0, 0), m_run);
}

} // namespace platform
