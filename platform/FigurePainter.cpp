#include "platform/FigurePainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace platform {

namespace {

// One line as drawText lays it out for a centred text: left aligned in a
// line of unbounded width (the centring is done afterwards), trailing spaces
// counted in its advance.
QTextLine LayOutLine(QTextLayout& layout) {
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(0x01000000);
    layout.endLayout();
    return line;
}

} // namespace

// What drawText does with one line centred in a box, taken apart: the text
// is shaped (advances rounded to whole pixels by a hinted font, kerning
// applied between neighbours), the line is ascent + descent high and starts
// at the box's top plus half the room left over, and it starts across at
// the box's left plus half the room left by the whole advance (trailing
// spaces included). Here the advances come from shaping each character and
// each pair once; the glyphs from laying out all characters once.
TFigurePainter::TFigurePainter(const QFont& font) : m_font(font) {
    QTextLayout layout(QString::fromUtf16(Chars, CharCount), font);
    const QTextLine line = LayOutLine(layout);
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
            m_step[a][b] = metrics.horizontalAdvance(pair) - m_advance[b];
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

bool TFigurePainter::Measure(const QString& text, const QRect& box, qreal& width) {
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
        width += m_step[m_indexes[i]][m_indexes[i + 1]];
    // drawText clips a text that does not fit to the box; only drawText
    // draws that.
    return width <= box.width() && m_height <= box.height();
}

void TFigurePainter::DrawGlyphs(QPainter& painter, const QRect& box, int length, qreal width) {
    qreal x = box.x() + (box.width() - width) / 2;
    const qreal baseline = box.y() + (box.height() - m_height) / 2 + m_ascent;
    for (int i = 0; i < length; ++i) {
        const int index = m_indexes[i];
        m_runGlyphs[i] = m_glyphs[index];
        m_runPositions[i] = QPointF(x, baseline);
        if (i + 1 < length)
            x += m_step[index][m_indexes[i + 1]];
    }
    m_run.setRawData(m_runGlyphs.data(), m_runPositions.data(), length);
    painter.drawGlyphRun(QPointF(0, 0), m_run);
}

bool TFigurePainter::LayOut(const QString& text, QSize size) {
    m_laidText = text;
    m_laidSize = size;
    m_laidRuns.clear();
    if (text.isEmpty())
        return false;
    // Tabs, line breaks and the like are drawText's.
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    QTextLayout layout(text, m_font);
    const QTextLine line = LayOutLine(layout);
    if (!line.isValid() || line.naturalTextWidth() > size.width() || line.height() > size.height())
        return false;
    m_laidRuns = layout.glyphRuns();
    m_laidOffset = QPointF((size.width() - line.horizontalAdvance()) / 2, (size.height() - line.height()) / 2);
    return true;
}

void TFigurePainter::Draw(QPainter& painter, const QRect& box, const QString& text) {
    qreal width = 0;
    // Right to left, drawText orders the characters otherwise. The figures'
    // characters have no direction of their own, so a painter that takes the
    // direction from the text (one on an image) puts them left to right.
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (direction == Qt::RightToLeft) {
        m_lastWay = TWay::DrawText;
    } else if (Measure(text, box, width)) {
        m_lastWay = TWay::Glyphs;
        DrawGlyphs(painter, box, static_cast<int>(text.size()), width);
        return;
    } else if (direction == Qt::LayoutDirectionAuto && text.isRightToLeft()) {
        m_lastWay = TWay::DrawText;
    } else if (text == m_laidText && box.size() == m_laidSize) {
        m_lastWay = m_laidRuns.isEmpty() ? TWay::DrawText : TWay::LaidOut;
    } else if (text == m_lastText && box.size() == m_lastSize) {
        // Drawn again unchanged: worth laying out once. A text that changes
        // on every paint is left to drawText.
        m_lastWay = LayOut(text, box.size()) ? TWay::LaidOut : TWay::DrawText;
    } else {
        m_lastWay = TWay::DrawText;
    }
    m_lastText = text;
    m_lastSize = box.size();
    if (m_lastWay == TWay::LaidOut) {
        for (const QGlyphRun& run : m_laidRuns)
            painter.drawGlyphRun(box.topLeft() + m_laidOffset, run);
        return;
    }
    painter.setFont(m_font);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace platform
